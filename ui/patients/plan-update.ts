// The "Modify Plan" dialog's working copy of a stored plan, and what saving it sends.

import { type PlanAcupoints, type PlanFormula, draftText, readPlanAcupoints, readPlanFormula } from "../plans/plan-drafts";
import type { EditBase, FieldConflict } from "../host/conflict";
import { changedFields, loadedBase } from "../host/edit-base";
import type { Patient, PatientUpdate, PlanSession, TreatmentPlan, TreatmentPlanUpdate } from "../host/records";

export interface PlanDraft {
  /** Copies of the stored formula and points for the plan editor, or null when absent or unreadable. */
  formula: PlanFormula | null;
  acupoints: PlanAcupoints | null;
  acupunctureCadence: number;
  herbCadenceDays: number;
  notes: string;
  /** The slot given to the open acupuncture sessions from today on. */
  sessionTime: string;
  sessionLength: number;
}

/** The working copy as the dialog opens: the slot is taken from the first open acupuncture session. */
export function planDraft(plan: TreatmentPlan, sessions: readonly PlanSession[]): PlanDraft {
  const next = sessions.find((s) => s.kind === "acupuncture" && !s.completed_at);
  return {
    // Parsing the stored text again gives a copy the dialog may change freely.
    formula: readPlanFormula(plan.formula_json),
    acupoints: readPlanAcupoints(plan.acupoints_json),
    acupunctureCadence: plan.acupuncture_cadence,
    herbCadenceDays: plan.herb_cadence_days,
    notes: plan.notes ?? "",
    sessionTime: next?.scheduled_time ?? "09:00",
    sessionLength: next?.duration_min ?? 60,
  };
}

/** The update of the plan: a removed formula, points or notes is left out, which clears it. */
export function planUpdate(planId: string, draft: PlanDraft): TreatmentPlanUpdate {
  const formula = draftText(draft.formula);
  const acupoints = draftText(draft.acupoints);
  return {
    id: planId,
    ...(formula !== undefined ? { formula_json: formula } : {}),
    ...(acupoints !== undefined ? { acupoints_json: acupoints } : {}),
    acupuncture_cadence: draft.acupunctureCadence,
    herb_cadence_days: draft.herbCadenceDays,
    ...(draft.notes ? { notes: draft.notes } : {}),
    session_time: draft.sessionTime,
    session_duration_min: draft.sessionLength,
  };
}

/**
 * The patient's insurance as chosen in the dialog; "None" sends no key, so the stored insurer
 * and plan stay as they were.
 */
export function insuranceUpdate(insurerId: string, planId: string): PatientUpdate {
  return {
    ...(insurerId ? { insurance_id: insurerId } : {}),
    ...(planId ? { insurance_plan_id: planId } : {}),
  };
}

// The plan's own fields the update writes, whether changed or not.
const planFields = ["formula_json", "acupoints_json", "notes", "acupuncture_cadence", "herb_cadence_days"] as const;

/**
 * The update of a loaded plan: the fields the dialog changed as in `planUpdate`, the others as
 * they were loaded (a stored text the editor cannot show stays as it is), and each loaded value
 * as the base, since the host writes them all.
 */
export function planEdit(
  plan: TreatmentPlan,
  sessions: readonly PlanSession[],
  draft: PlanDraft,
): { data: TreatmentPlanUpdate; base: EditBase } {
  const mine = planUpdate(plan.id, draft);
  const { data: changed } = changedFields(planFields, plan, planUpdate(plan.id, planDraft(plan, sessions)), mine);
  const data: TreatmentPlanUpdate = { ...mine };
  for (const key of planFields)
    if (!Object.hasOwn(changed, key) && plan[key] !== null) Object.assign(data, { [key]: plan[key] });
  return { data, base: loadedBase(planFields, plan) };
}

/** The insurance chosen in the dialog as an edit of the loaded patient: each key it sends, with its loaded value. */
export function insuranceEdit(patient: Patient, insurerId: string, planId: string): { data: PatientUpdate; base: EditBase } {
  const data = insuranceUpdate(insurerId, planId);
  return { data, base: loadedBase(Object.keys(data) as (keyof PatientUpdate & keyof Patient)[], patient) };
}

/** What the dialog edits: the plan's working copy and the patient's insurance. */
export interface PlanDialogValues {
  draft: PlanDraft;
  insurer: string;
  insurancePlan: string;
}

const count = (saved: string | null, otherwise: number) => (saved !== null && saved.trim() !== "" ? Number(saved) : otherwise);

/** The dialog with one field of the plan or the patient as saved. */
export function takeSavedPlanField(values: PlanDialogValues, { field, saved }: FieldConflict): PlanDialogValues {
  const draft = values.draft;
  switch (field) {
    case "formula_json":
      return { ...values, draft: { ...draft, formula: readPlanFormula(saved) } };
    case "acupoints_json":
      return { ...values, draft: { ...draft, acupoints: readPlanAcupoints(saved) } };
    case "notes":
      return { ...values, draft: { ...draft, notes: saved ?? "" } };
    case "acupuncture_cadence":
      return { ...values, draft: { ...draft, acupunctureCadence: count(saved, draft.acupunctureCadence) } };
    case "herb_cadence_days":
      return { ...values, draft: { ...draft, herbCadenceDays: count(saved, draft.herbCadenceDays) } };
    case "insurance_id":
      return { ...values, insurer: saved ?? "" };
    case "insurance_plan_id":
      return { ...values, insurancePlan: saved ?? "" };
    default:
      return values;
  }
}

/** A stored plan field as a person reads it: a formula by its name and herbs, points by their names. */
export function planValueText(field: string, value: string | null): string {
  if (field === "formula_json") {
    const formula = readPlanFormula(value);
    if (!formula) return value ?? "";
    const herbs = formula.herbs.map((herb) => [herb.herb, herb.dose].filter(Boolean).join(" ")).join(", ");
    return formula.name ? `${formula.name}: ${herbs}` : herbs;
  }
  if (field === "acupoints_json") {
    const acupoints = readPlanAcupoints(value);
    return acupoints ? acupoints.points.map((point) => point.name).join(", ") : (value ?? "");
  }
  return value ?? "";
}
