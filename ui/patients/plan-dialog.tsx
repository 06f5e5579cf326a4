import { useState } from "react";

import { apiClient } from "../cloud/client";
import { directoryChoices } from "../cloud/directory-choices";
import { PlanEditor } from "../plans/plan-editor";
import { type CoverageRecords, storedPlanCoverage } from "../coverage/coverage-load";
import { CoverageLine } from "../coverage/coverage-line";
import { invokeCommand } from "../host/bridge";
import { storedAfterConflict } from "../host/edit-base";
import type { Patient, PlanSession, TreatmentPlan } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import type { ReferenceKind } from "../knowledge/reference-lookup";
import { localDateText } from "../shell/dates";
import { ConflictDialog } from "../shell/conflict-dialog";
import { Dialog } from "../shell/dialog";
import { NumberField, Select, TextArea } from "../shell/form-kit";
import { useEditSave } from "../shell/use-edit-save";
import { useLoad } from "../shell/use-load";
import { insurerLabel, planLabel } from "./insurer-options";
import {
  type PlanDialogValues,
  insuranceEdit,
  planDraft,
  planEdit,
  planValueText,
  takeSavedPlanField,
} from "./plan-update";
import "./patient-detail.css";

export interface PlanDialogProps {
  patient: Patient;
  plan: TreatmentPlan;
  sessions: readonly PlanSession[];
  onReference: (kind: ReferenceKind, name: string) => void;
  /** The patient's treatments for the yearly count under the insurance plan chosen here. */
  coverage: CoverageRecords;
  /** Called once the plan and the patient's insurance are stored. */
  onSaved: () => void;
  onClose: () => void;
}

const cadences = [1, 2, 3, 4, 5];
const herbIntervals = [5, 7, 10, 14];

/**
 * "Modify Plan": the plan's schedule, the patient's insurance, the formula and points in the plan
 * editor, and notes. Saving moves the open acupuncture sessions from today on to the new time and
 * length; a failure is logged and the dialog stays open. A field another seat saved meanwhile is
 * taken into the dialog, or asked about when it was changed here too.
 */
export function PlanDialog({ patient, plan, sessions, onReference, coverage, onSaved, onClose }: PlanDialogProps) {
  const { t } = useI18n();
  const [draft, setDraft] = useState(() => planDraft(plan, sessions));
  const [insurer, setInsurer] = useState(patient.insurance_id ?? "");
  // The stored plan is chosen once its insurer's plans have come; another insurer starts with none.
  const [insurancePlan, setInsurancePlan] = useState(patient.insurance_plan_id ?? "");
  const edit = useEditSave<PlanDialogValues, { plan: TreatmentPlan; patient: Patient }>({
    loaded: { plan, patient },
    write: async (values, loaded) => {
      await invokeCommand("update_treatment_plan", planEdit(loaded.plan, sessions, values.draft));
      const insurance = insuranceEdit(loaded.patient, values.insurer, values.insurancePlan);
      await invokeCommand("update_patient", { id: patient.id, ...insurance });
    },
    afterConflict: (loaded, conflict) =>
      conflict.kind === "patient"
        ? { ...loaded, patient: storedAfterConflict(loaded.patient, conflict) }
        : { ...loaded, plan: storedAfterConflict(loaded.plan, conflict) },
    take: takeSavedPlanField,
    setValues: (values) => {
      setDraft(values.draft);
      setInsurer(values.insurer);
      setInsurancePlan(values.insurancePlan);
    },
    onSaved,
    onFailed: (error) => console.error("Failed to update plan:", error),
  });
  const insurers = useLoad(() => apiClient.getInsurers(), []);
  const plans = useLoad(() => (insurer ? apiClient.getPlans(insurer) : Promise.resolve([])), [insurer]);
  // A stored plan that its insurer's answered list lacks is dropped; while there is no list
  // (offline), the stored insurer and plan are offered as they are, and kept.
  const planList = plans.status === "ready" ? plans.value : null;
  const chosenPlan = !planList || planList.some((p) => p.id === insurancePlan) ? insurancePlan : "";
  const insurerChoices = directoryChoices(insurers.status === "ready" ? insurers.value : null, insurer, insurerLabel);
  const planChoices = directoryChoices(planList, chosenPlan, planLabel);
  const chosenRecord = chosenPlan === coverage.plan?.id ? coverage.plan : (planList?.find((p) => p.id === chosenPlan) ?? null);
  const count = storedPlanCoverage(coverage, chosenRecord, { planId: plan.id, sessions }, localDateText(new Date()));

  const set = <K extends keyof typeof draft>(key: K) => (value: (typeof draft)[K]) =>
    setDraft((current) => ({ ...current, [key]: value }));

  return (
    <Dialog label={t("detail.editPlanTitle")} onClose={onClose} className="dialog plan-dialog">
      <h2 className="plan-dialog__title">{t("detail.editPlanTitle")}</h2>

      <div className="plan-dialog__strip">
        <span className="plan-dialog__strip-label">{t("detail.editSchedule")}</span>
        <label>
          {t("consult.schedule.time")}
          <input type="time" value={draft.sessionTime} onChange={(event) => set("sessionTime")(event.target.value)} />
        </label>
        <label>
          {t("consult.schedule.duration")}
          <NumberField
            className="plan-dialog__minutes"
            value={draft.sessionLength}
            onChange={set("sessionLength")}
            min={15}
            max={180}
            step={15}
            whenNotANumber={60}
          />
          {t("consult.schedule.minutes")}
        </label>
        <label>
          {t("detail.acuCadence")}
          <Select
            value={String(draft.acupunctureCadence)}
            onChange={(value) => set("acupunctureCadence")(Number(value))}
            options={cadences.map((n) => ({ value: String(n), label: `${n}×/${t("detail.week")}` }))}
          />
        </label>
        {draft.formula && (
          <label>
            {t("detail.herbCadence")}
            <Select
              value={String(draft.herbCadenceDays)}
              onChange={(value) => set("herbCadenceDays")(Number(value))}
              options={herbIntervals.map((n) => ({ value: String(n), label: `${n} ${t("detail.days")}` }))}
            />
          </label>
        )}
      </div>

      {insurerChoices.length > 0 && (
        <div className="plan-dialog__strip">
          <span className="plan-dialog__strip-label">{t("billing.insurer")}</span>
          <Select
            aria-label={t("billing.insurer")}
            value={insurer}
            onChange={(value) => {
              setInsurer(value);
              setInsurancePlan("");
            }}
            blank={t("billing.noInsurer")}
            options={insurerChoices}
          />
          {planChoices.length > 0 && (
            <label>
              {t("billing.selectPlan")}
              <Select
                value={chosenPlan}
                onChange={setInsurancePlan}
                blank="—"
                options={planChoices}
              />
            </label>
          )}
        </div>
      )}

      <CoverageLine coverage={count} />

      <PlanEditor
        formula={draft.formula}
        acupoints={draft.acupoints}
        onFormulaChange={set("formula")}
        onAcupointsChange={set("acupoints")}
        onDetail={onReference}
      />

      <label className="plan-dialog__notes">
        <span className="plan-dialog__strip-label">{t("detail.planNotes")}</span>
        <TextArea value={draft.notes} onChange={set("notes")} placeholder={t("detail.planNotesPlaceholder")} />
      </label>

      <div className="dialog__actions">
        <button type="button" className="btn" onClick={onClose}>
          {t("common.cancel")}
        </button>
        <button
          type="button"
          className="btn btn--seal"
          disabled={edit.busy}
          onClick={() => edit.save({ draft, insurer, insurancePlan: chosenPlan })}
        >
          {edit.busy ? t("common.loading") : t("common.save")}
        </button>
      </div>
      {edit.conflict && (
        <ConflictDialog conflict={edit.conflict} show={planValueText} onResolve={edit.resolve} onClose={edit.dismiss} />
      )}
    </Dialog>
  );
}
