import { type KeyboardEvent, type ReactNode, useEffect, useRef, useState } from "react";

import acupointIcon from "../assets/knowledge-acupoint.svg";
import classicsIcon from "../assets/knowledge-classics.svg";
import formulaIcon from "../assets/knowledge-formula.svg";
import herbIcon from "../assets/knowledge-herb.svg";
import { apiClient } from "../cloud/client";
import type { Acupoint, ClassicPassage, Formula, Herb } from "../cloud/types";
import type { DictionaryKey } from "../i18n/keys";
import { useI18n } from "../i18n/use-i18n";
import { errorText } from "../lib/error-text";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { Card } from "../shell/card";
import { clipText, normaliseExcerpt } from "./classic-passages";
import "./knowledge.css";
import { PassageDialog } from "./passage-dialog";
import { CardNames } from "./reference-parts";
import { ReferenceDetailDialog } from "./reference-detail-dialog";
import {
  HUB_HIT_LIMIT,
  HUB_TABS,
  type HubSearch,
  type HubTab,
  hubExamples,
  hubMeridiansShown,
  planHubSearch,
} from "./reference-filters";
import type { ReferenceKind } from "./reference-lookup";
import { bookTitle, cardVariant, displayNames } from "./reference-text";

const TAB_LOOK: Record<HubTab, { icon: string; label: DictionaryKey }> = {
  acupoints: { icon: acupointIcon, label: "knowledge.tabAcupoints" },
  herbs: { icon: herbIcon, label: "knowledge.tabHerbs" },
  formulas: { icon: formulaIcon, label: "knowledge.tabFormulas" },
  classics: { icon: classicsIcon, label: "knowledge.tabClassics" },
};

interface HubResults {
  acupoints?: Acupoint[];
  herbs?: Herb[];
  formulas?: Formula[];
  classics?: ClassicPassage[];
}

function request(plan: HubSearch): Promise<HubResults> {
  const first = <T,>(items: T[]) => (Array.isArray(items) ? items.slice(0, HUB_HIT_LIMIT) : []);
  switch (plan.tab) {
    case "herbs":
      return apiClient.searchHerbs(plan.filter).then((items) => ({ herbs: first(items) }));
    case "formulas":
      return apiClient.searchFormulas(plan.filter).then((items) => ({ formulas: first(items) }));
    case "acupoints":
      return apiClient.searchAcupoints(plan.filter).then((items) => ({ acupoints: first(items) }));
    case "classics":
      return apiClient
        .searchClassics(plan.text, 10)
        .then((items) => ({ classics: Array.isArray(items) ? items : [] }));
  }
}

export function KnowledgeHubScreen() {
  const { locale, t } = useI18n();
  useSetBreadcrumb([{ label: t("knowledge.title") }]);
  const [tab, setTab] = useState<HubTab>("acupoints");
  const [text, setText] = useState("");
  const [meridian, setMeridian] = useState("");
  const [meridians, setMeridians] = useState<string[]>([]);
  const [results, setResults] = useState<HubResults>({});
  const [searched, setSearched] = useState(false);
  const [pending, setPending] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [detail, setDetail] = useState<{ kind: ReferenceKind; name: string } | null>(null);
  const [passage, setPassage] = useState<ClassicPassage | null>(null);
  // Answers to searches made before the last change of tab belong to a page the user left.
  const session = useRef(0);

  const needMeridians = hubMeridiansShown(tab) && meridians.length === 0;
  useEffect(() => {
    if (!needMeridians) return;
    apiClient.getMeridians().then(
      (names) => setMeridians(Array.isArray(names) ? names : []),
      () => {},
    );
  }, [tab, needMeridians]);

  const selectTab = (next: HubTab) => {
    session.current += 1;
    setTab(next);
    setText("");
    setMeridian("");
    setResults({});
    setError(null);
    setSearched(false);
    setPending(0);
  };

  const search = (query: string, chosenMeridian: string) => {
    const plan = planHubSearch(tab, query, chosenMeridian);
    if (!plan) return;
    const mine = session.current;
    setError(null);
    setSearched(true);
    setPending((count) => count + 1);
    request(plan)
      .then(
        (answer) => mine === session.current && setResults((current) => ({ ...current, ...answer })),
        (failure: unknown) =>
          mine === session.current && setError(errorText(failure)),
      )
      .finally(() => mine === session.current && setPending((count) => count - 1));
  };

  const tryExample = (example: string) => {
    setText(example);
    setMeridian("");
    search(example, "");
  };

  const open = (kind: ReferenceKind, name: string) => setDetail({ kind, name });

  return (
    <div className="kn-screen kn-hub">
      <div className="kn-hub__tabs" role="tablist">
        {HUB_TABS.map((key) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={key === tab}
            className={key === tab ? "kn-hub__tab kn-hub__tab--active" : "kn-hub__tab"}
            onClick={() => selectTab(key)}
          >
            <img src={TAB_LOOK[key].icon} alt="" width={28} height={28} />
            {t(TAB_LOOK[key].label)}
          </button>
        ))}
      </div>

      <form
        className="kn-search"
        onSubmit={(event) => {
          event.preventDefault();
          search(text, meridian);
        }}
      >
        <input
          type="search"
          className="kn-search__text"
          value={text}
          placeholder={t("knowledge.search")}
          onChange={(event) => setText(event.target.value)}
          autoFocus
        />
        {hubMeridiansShown(tab) && meridians.length > 0 && (
          <select
            className="kn-search__meridian kn-hub__meridian"
            aria-label={t("knowledge.meridianFilter")}
            value={meridian}
            onChange={(event) => setMeridian(event.target.value)}
          >
            <option value="">{t("knowledge.allMeridians")}</option>
            {meridians.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        )}
        <button type="submit" className="btn btn--seal">
          {t("knowledge.search")}
        </button>
      </form>

      {error !== null && <div className="error-box kn-hub__error">{error}</div>}

      {!searched ? (
        <Card padding="tight">
          <div className="kn-examples">
            <span className="kn-examples__prefix">{t("knowledge.examplePrefix")}</span>
            {hubExamples(tab, locale).map((example) => (
              <button key={example} type="button" className="kn-chip kn-chip--button" onClick={() => tryExample(example)}>
                {example}
              </button>
            ))}
          </div>
        </Card>
      ) : pending > 0 ? (
        <p className="kn-status">{t("common.loading")}</p>
      ) : (
        <HubHits tab={tab} results={results} onOpen={open} onPassage={setPassage} />
      )}

      {detail && <ReferenceDetailDialog kind={detail.kind} name={detail.name} onClose={() => setDetail(null)} />}
      {passage && <PassageDialog passage={passage} onClose={() => setPassage(null)} />}
    </div>
  );
}

interface HubHitsProps {
  tab: HubTab;
  results: HubResults;
  onOpen: (kind: ReferenceKind, name: string) => void;
  onPassage: (passage: ClassicPassage) => void;
}

function HubHits({ tab, results, onOpen, onPassage }: HubHitsProps) {
  const { locale, t } = useI18n();
  const hits = results[tab];
  if (!hits) return null;
  if (hits.length === 0) return <Card padding="tight">{t("knowledge.noResults")}</Card>;

  const names = (record: { name_cn?: string; name_en?: string }) => {
    const { main, secondary } = displayNames(record, locale);
    // The Chinese name leads in the serif face.
    return { main, secondary, serif: main === record.name_cn ? "kn-serif" : undefined };
  };

  switch (tab) {
    case "herbs":
      return (
        <div className="kn-list">
          {(hits as Herb[]).map((herb) => {
            const { main, secondary, serif } = names(herb);
            return (
              <HitCard key={herb.id} onOpen={() => onOpen("herb", herb.name_cn)}>
                <div className="kn-card__head">
                  <CardNames main={main} secondary={secondary} pinyin={herb.pinyin} mainClass={serif} />
                  {herb.meridians && <span className="kn-chip">{herb.meridians}</span>}
                </div>
                {herb.properties && <p className="kn-hit__line kn-clamp">{herb.properties}</p>}
                {herb.functions && <p className="kn-hit__line kn-clamp">{herb.functions}</p>}
              </HitCard>
            );
          })}
        </div>
      );
    case "formulas":
      return (
        <div className="kn-list">
          {(hits as Formula[]).map((formula) => {
            const { main, secondary, serif } = names(formula);
            return (
              <HitCard key={formula.id} onOpen={() => onOpen("formula", formula.name_cn)}>
                <div className="kn-card__head">
                  <CardNames main={main} secondary={secondary} mainClass={serif} />
                  {formula.source && <span className="kn-chip">{formula.source}</span>}
                </div>
                {formula.pattern && <p className="kn-hit__line">{formula.pattern}</p>}
              </HitCard>
            );
          })}
        </div>
      );
    case "acupoints":
      return (
        <div className="kn-list">
          {(hits as Acupoint[]).map((point) => {
            const { main, secondary, serif } = names(point);
            const meridian = cardVariant(point.meridian, point.meridian_en, locale);
            return (
              <HitCard key={point.id} onOpen={() => onOpen("acupoint", point.name_cn)}>
                <div className="kn-card__head">
                  <CardNames main={main} secondary={secondary} code={point.code} codeClass="kn-seal" mainClass={serif} />
                  {meridian && <span className="kn-chip">{meridian}</span>}
                </div>
              </HitCard>
            );
          })}
        </div>
      );
    case "classics":
      return (
        <div className="kn-list">
          {(hits as ClassicPassage[]).map((passage, index) => {
            const interpretation = cardVariant(
              passage.modern_interpretation,
              passage.modern_interpretation_en,
              locale,
            );
            return (
              <HitCard key={index} onOpen={() => onPassage(passage)}>
                <div className="kn-hit__title">
                  <span className="kn-serif">{bookTitle(passage.source_name)}</span>
                  {passage.chapter && <span className="kn-card__secondary"> · {passage.chapter}</span>}
                </div>
                <p className="kn-hit__excerpt kn-clamp">"{clipText(normaliseExcerpt(passage.text_excerpt ?? ""))}"</p>
                {interpretation && <p className="kn-hit__line muted">{interpretation}</p>}
              </HitCard>
            );
          })}
        </div>
      );
  }
}

function HitCard({ onOpen, children }: { onOpen: () => void; children: ReactNode }) {
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    onOpen();
  };
  return (
    <article className="kn-card kn-hit" role="button" tabIndex={0} onClick={onOpen} onKeyDown={onKeyDown}>
      {children}
    </article>
  );
}
