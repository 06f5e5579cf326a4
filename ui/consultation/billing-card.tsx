// The billing-code confirmation inside the diagnosis result panel: the suggested codes ticked,
// CPT units and fees editable with a running total, and "Confirmed ✓" storing the ticked rows
// on the visit.

import { useState } from "react";

import type { DiagnosisResult } from "../cloud/types";
import { invokeCommand } from "../host/bridge";
import { loadedBase, storedAfterConflict } from "../host/edit-base";
import { useI18n } from "../i18n/use-i18n";
import { Card } from "../shell/card";
import { ConflictDialog } from "../shell/conflict-dialog";
import { NumberField } from "../shell/form-kit";
import { useEditSave } from "../shell/use-edit-save";
import { useLoad } from "../shell/use-load";
import {
  type BillingRows,
  type CptCodeEntry,
  billingRows,
  changeRow,
  codeListText,
  confirmedCodes,
  cptTotal,
  money,
  rowsWithSaved,
} from "./billing-codes";
import "./consultation.css";

export interface BillingCardProps {
  codes: NonNullable<DiagnosisResult["insurance_codes"]>;
  /** The clinic's default CPT list (empty when it could not be read). */
  defaults: readonly CptCodeEntry[];
  /** The visit the codes are stored on; without one nothing is stored. */
  visitId: string | null;
  onConfirmed: () => void;
}

const billedFields = ["icd10_codes", "cpt_codes"] as const;
type BilledCodes = Record<(typeof billedFields)[number], string | null>;

const noCodes: BilledCodes = { icd10_codes: null, cpt_codes: null };

/** The card once the visit's stored codes are known: the confirmation is checked against them. */
export function BillingCard(props: BillingCardProps) {
  const { visitId } = props;
  const visit = useLoad(
    () => (visitId === null ? Promise.resolve(null) : invokeCommand("get_visit", { id: visitId }).catch(() => null)),
    [visitId],
  );
  if (visit.status !== "ready") return null;
  const stored = visit.value ? { icd10_codes: visit.value.icd10_codes, cpt_codes: visit.value.cpt_codes } : noCodes;
  return <CodesCard {...props} stored={stored} />;
}

function CodesCard({ codes, defaults, visitId, onConfirmed, stored }: BillingCardProps & { stored: BilledCodes }) {
  const { t } = useI18n();
  const [rows, setRows] = useState(() => billingRows(codes, defaults));
  const edit = useEditSave<BillingRows, BilledCodes>({
    loaded: stored,
    write: async (ticked, loaded) => {
      if (visitId === null) return;
      const { icd10, cpt } = confirmedCodes(ticked);
      await invokeCommand("update_visit_billing", {
        visitId,
        data: { icd10_codes: JSON.stringify(icd10), cpt_codes: JSON.stringify(cpt) },
        base: loadedBase(billedFields, loaded),
      });
    },
    afterConflict: storedAfterConflict,
    take: (held, { field, saved }) => rowsWithSaved(held, field, saved),
    setValues: setRows,
    onSaved: onConfirmed,
    // The card stays as it was; the practitioner can confirm again.
    onFailed: () => undefined,
  });

  return (
    <Card accent="gold" padding="tight" title={t("billing.codes")} className="billing-card">
      <h4 className="billing-card__head">
        {t("billing.icd10")} <span className="cs-chip cs-chip--gold">{t("billing.suggested")}</span>
      </h4>
      {rows.icd10.length === 0 && <p className="muted">{t("billing.noIcd10")}</p>}
      {rows.icd10.map((row, index) => (
        <label className="billing-row" key={index}>
          <input
            type="checkbox"
            checked={row.ticked}
            onChange={(event) => setRows(changeRow(rows, "icd10", index, (held) => ({ ...held, ticked: event.target.checked })))}
          />
          <code>{row.entry.code}</code>
          <span>{row.entry.description}</span>
        </label>
      ))}

      <h4 className="billing-card__head">{t("billing.cpt")}</h4>
      {rows.cpt.length === 0 && <p className="muted">{t("billing.noCpt")}</p>}
      {rows.cpt.map((row, index) => {
        const setEntry = (change: Partial<CptCodeEntry>) =>
          setRows((held) => changeRow(held, "cpt", index, (cptRow) => ({ ...cptRow, entry: { ...cptRow.entry, ...change } })));
        return (
          <div className="billing-row billing-row--cpt" key={index} data-testid="cpt-row">
            <label className="billing-row__name">
              <input
                type="checkbox"
                checked={row.ticked}
                onChange={(event) => setRows(changeRow(rows, "cpt", index, (held) => ({ ...held, ticked: event.target.checked })))}
              />
              <code>{row.entry.code}</code>
              <span>{row.entry.description}</span>
            </label>
            <span className="billing-row__amounts">
              <label>
                {t("billing.unitsLabel")}
                <NumberField
                  className="billing-row__units"
                  value={row.entry.units}
                  min={1}
                  whenNotANumber={1}
                  wholeNumber
                  zeroIsNotANumber
                  onChange={(units) => setEntry({ units })}
                />
              </label>
              <label>
                $
                <NumberField
                  className="billing-row__fee"
                  aria-label={t("billing.fee")}
                  value={row.entry.fee}
                  min={0}
                  step={0.01}
                  whenNotANumber={0}
                  zeroIsNotANumber
                  onChange={(fee) => setEntry({ fee })}
                />
              </label>
            </span>
          </div>
        );
      })}
      <p className="billing-card__total" data-testid="billing-total">
        {t("billing.total")}: {money(cptTotal(rows.cpt))}
      </p>
      <button type="button" className="btn btn--seal billing-card__confirm" disabled={edit.busy} onClick={() => edit.save(rows)}>
        {t("billing.confirmed")} ✓
      </button>
      {edit.conflict && (
        <ConflictDialog
          conflict={edit.conflict}
          show={(_, value) => codeListText(value)}
          onResolve={edit.resolve}
          onClose={edit.dismiss}
        />
      )}
    </Card>
  );
}
