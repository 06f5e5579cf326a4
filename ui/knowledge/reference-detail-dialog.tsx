import { useState } from "react";

import type { Acupoint } from "../cloud/types";
import { useI18n } from "../i18n/use-i18n";
import { type DetailRow, detailTabs } from "./detail-tabs";
import { ModalCard } from "./modal-card";
import type { AnyReferenceRecord, ReferenceKind } from "./reference-lookup";
import { displayNames } from "./reference-text";
import { type RecordLookup, useReferenceRecord } from "./use-reference-record";
import "./knowledge.css";

export interface ReferenceDetailDialogProps {
  kind: ReferenceKind;
  /** The name as the caller shows it, e.g. "Zusanli (足三里)"; a bracketed part is looked up. */
  name: string;
  onClose: () => void;
}

/** Looks one herb, formula or acupoint up by name and shows it in tabs. */
export function ReferenceDetailDialog({ kind, name, onClose }: ReferenceDetailDialogProps) {
  const lookup = useReferenceRecord(kind, name);
  const record = lookup.state === "found" ? lookup.record : null;
  return (
    <ModalCard
      label={name}
      onClose={onClose}
      className="kn-detail"
      header={record ? <RecordHeader kind={kind} record={record} /> : <h2 className="kn-detail__name">{name}</h2>}
    >
      {lookup.state === "found" ? (
        // A new record starts again on the first tab.
        <DetailTabs key={`${kind}\n${name}`} kind={kind} record={lookup.record} />
      ) : (
        <LookupState lookup={lookup} />
      )}
    </ModalCard>
  );
}

function RecordHeader({ kind, record }: { kind: ReferenceKind; record: AnyReferenceRecord }) {
  const { locale } = useI18n();
  const { main, secondary } = displayNames(record, locale);
  const code = kind === "acupoint" ? (record as Acupoint).code : undefined;
  return (
    <>
      <h2 className={locale === "zh" ? "kn-detail__name kn-serif" : "kn-detail__name"}>{main}</h2>
      <p className="kn-detail__sub">
        {record.pinyin && <span>{record.pinyin}</span>}
        {secondary && <span> · {secondary}</span>}
        {code && <span className="kn-pill kn-pill--seal">{code}</span>}
      </p>
    </>
  );
}

function LookupState({ lookup }: { lookup: Exclude<RecordLookup, { state: "found" }> }) {
  const { t } = useI18n();
  switch (lookup.state) {
    case "loading":
      return <p className="muted">{t("detail.loading")}</p>;
    case "notFound":
      return <p className="kn-warning">{t("detail.notFound", { name: lookup.lookup })}</p>;
    case "failed":
      return <p className="error-box">{lookup.message || t("detail.loadError")}</p>;
  }
}

function DetailTabs({ kind, record }: { kind: ReferenceKind; record: AnyReferenceRecord }) {
  const { locale, t } = useI18n();
  const tabs = detailTabs(kind, record, locale);
  const [active, setActive] = useState(0);
  return (
    <>
      <div className="kn-detail__tabs" role="tablist">
        {tabs.map((tab, index) => (
          <button
            key={tab.label}
            type="button"
            role="tab"
            aria-selected={index === active}
            className={index === active ? "kn-detail__tab kn-detail__tab--active" : "kn-detail__tab"}
            onClick={() => setActive(index)}
          >
            {t(tab.label)}
          </button>
        ))}
      </div>
      <div className="kn-detail__rows" role="tabpanel">
        {tabs[active].rows.map((row) => (
          <DetailRowView key={row.label} row={row} />
        ))}
      </div>
    </>
  );
}

function DetailRowView({ row }: { row: DetailRow }) {
  const { t } = useI18n();
  return (
    <div className="kn-detail__row">
      <div className="kn-detail__label">{t(row.label)}</div>
      {"text" in row && <div className="kn-detail__text">{row.text}</div>}
      {"chips" in row && (
        <div className="kn-chips">
          {row.chips.map((chip, index) => (
            <span key={index} className="kn-pill">
              {chip}
            </span>
          ))}
        </div>
      )}
      {"lines" in row &&
        row.lines.map(([condition, change]) => (
          <div key={condition} className="kn-detail__text">
            <span className="kn-seal">{condition}:</span> {change}
          </div>
        ))}
    </div>
  );
}
