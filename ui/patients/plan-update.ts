// The "Modify Plan" dialog's working copy of a stored plan, and what saving it sends.

import { type PlanAcupoints, type PlanFormula, draftText, readPlanAcupoints, readPlanFormula } from "../plans/plan-drafts";
import type { PatientUpdate, PlanSession, TreatmentPlan, TreatmentPlanUpdate } from "../host/records";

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
