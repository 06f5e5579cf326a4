// The preview of a plan's dates against the host: each plan is created through the built host
// on a fresh data folder, and the sessions it generates must be exactly the preview's dates. Both
// run in a zone with summer time, so a clock change inside a plan would show as a shifted date.

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import type { PlanSession, TreatmentPlan } from "../host/records";
import { type HostData, hostBuilt, startHostData, useTimeZone } from "../testing/host-cli.mjs";
import { planPreview } from "./plan-schedule";

const starts = [
  ["2025-01-31", "month end"],
  ["2024-02-29", "leap day"],
  ["2025-02-28", "February end"],
  ["2025-04-30", "30-day month end"],
  ["2025-12-29", "year end"],
  ["2025-12-31", "last day of the year"],
  ["2025-03-06", "spring clock change (9 March)"],
  ["2025-10-30", "autumn clock change (2 November)"],
] as const;

const cadences = [
  { weeks: 2, acupunctureCadence: 3, herbCadenceDays: 7 },
  { weeks: 4, acupunctureCadence: 2, herbCadenceDays: 28 },
  { weeks: 8, acupunctureCadence: 1, herbCadenceDays: 14 },
];

describe.skipIf(!hostBuilt)("plan preview against the host's sessions", () => {
  let host: HostData;
  let patientId: string;
  let visitId: string;

  beforeAll(async () => {
    useTimeZone("America/New_York");
    host = startHostData();
    patientId = ((await host.invoke("create_patient", { data: { name: "Li Wei" } })) as { id: string }).id;
    const visit = await host.invoke("create_visit", { data: { patient_id: patientId, date: "2025-01-01" } });
    visitId = (visit as { id: string }).id;
  }, 60_000);
  afterAll(() => host?.remove());

  it.each(starts)("from %s (%s)", { timeout: 60_000 }, async (startedOn) => {
    for (const cadence of cadences) {
      const setup = { startedOn, ...cadence };
      const plan = (await host.invoke("create_treatment_plan", {
        data: {
          patient_id: patientId,
          created_visit_id: visitId,
          started_on: startedOn,
          weeks: setup.weeks,
          formula_json: '{"herbs":[{"herb":"柴胡"}]}',
          acupuncture_cadence: setup.acupunctureCadence,
          herb_cadence_days: setup.herbCadenceDays,
          visit_time: "14:30",
        },
      })) as TreatmentPlan;
      const sessions = (await host.invoke("list_plan_sessions", { planId: plan.id })) as PlanSession[];
      const preview = planPreview(setup, true)!;
      const dates = (kind: string) =>
        sessions
          .filter((session) => session.kind === kind)
          .map((session) => session.scheduled_date)
          .sort();
      expect(dates("acupuncture"), JSON.stringify(setup)).toEqual([...preview.acupuncture].sort());
      expect(dates("herb_refill"), JSON.stringify(setup)).toEqual(preview.herbRefills);
      expect(plan.ends_on).toBe(preview.endDate);
    }
  });
});
