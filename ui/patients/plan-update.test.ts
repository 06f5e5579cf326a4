import { describe, expect, it } from "vitest";

import type { PlanSession, TreatmentPlan } from "../host/records";
import { insuranceUpdate, planDraft, planUpdate } from "./plan-update";

const plan: TreatmentPlan = {
  id: "plan1",
  patient_id: "p1",
  created_visit_id: "v1",
  started_on: "2025-03-03",
  ends_on: "2025-03-31",
  status: "active",
  formula_json: JSON.stringify({ name: "逍遥散", herbs: [{ herb: "柴胡", dose: "10g" }] }),
  acupoints_json: "{broken",
  acupuncture_cadence: 2,
  herb_cadence_days: 7,
  notes: null,
  created_at: "2025-03-03T09:00:00+00:00",
};

const session = (id: string, kind: string, time: string | null, length: number | null, done = false): PlanSession => ({
  id,
  plan_id: "plan1",
  patient_id: "p1",
  kind,
  scheduled_date: "2025-03-03",
  scheduled_time: time,
  duration_min: length,
  completed_at: done ? "t" : null,
  notes: null,
});

describe("planDraft", () => {
  it("copies the plan and takes the slot of the first open acupuncture session", () => {
    const draft = planDraft(plan, [
      session("a", "acupuncture", "08:00", 30, true),
      session("b", "herb_refill", null, null),
      session("c", "acupuncture", "14:30", 45),
    ]);
    expect(draft).toEqual({
      formula: { name: "逍遥散", herbs: [{ herb: "柴胡", dose: "10g" }] },
      acupoints: null,
      acupunctureCadence: 2,
      herbCadenceDays: 7,
      notes: "",
      sessionTime: "14:30",
      sessionLength: 45,
    });
  });

  it("starts at 09:00 for 60 minutes without an open acupuncture session", () => {
    expect(planDraft(plan, [session("a", "acupuncture", "08:00", 30, true)])).toMatchObject({
      sessionTime: "09:00",
      sessionLength: 60,
    });
  });

  it("gives a copy that editing does not write through to the next opening", () => {
    const first = planDraft(plan, []);
    (first.formula?.herbs as unknown[]).push({ herb: "当归" });
    expect(planDraft(plan, []).formula).toEqual({ name: "逍遥散", herbs: [{ herb: "柴胡", dose: "10g" }] });
  });
});

describe("planUpdate", () => {
  it("sends the drafts as JSON text and leaves out what was removed", () => {
    const draft = { ...planDraft(plan, []), notes: "Weekly review", sessionTime: "10:00", sessionLength: 30 };
    expect(planUpdate("plan1", draft)).toEqual({
      id: "plan1",
      formula_json: plan.formula_json,
      acupuncture_cadence: 2,
      herb_cadence_days: 7,
      notes: "Weekly review",
      session_time: "10:00",
      session_duration_min: 30,
    });
  });
});

describe("insuranceUpdate", () => {
  it("sends no key for None", () => {
    expect(insuranceUpdate("", "")).toEqual({});
    expect(insuranceUpdate("ins1", "")).toEqual({ insurance_id: "ins1" });
    expect(insuranceUpdate("ins1", "plan9")).toEqual({ insurance_id: "ins1", insurance_plan_id: "plan9" });
  });
});
