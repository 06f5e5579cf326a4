// The patient's page reads the host's visit summaries, whose diagnoses hold only the names; what
// the page draws from them must be what it would draw from the whole visits, for diagnoses of
// every stored shape.

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import type { Visit, VisitSummary } from "../host/records";
import { type HostData, hostBuilt, startHostData } from "../testing/host-cli.mjs";
import { visitHistory } from "./plan-progress";
import { primaryPatternName } from "./visit-texts";

const diagnoses = [
  {
    patterns: [
      { pattern_name_cn: "肝郁气滞", pattern_name_en: "Liver Qi Stagnation", confidence: 0.8, explanation: "情志不畅" },
      { pattern_name_cn: "心脾两虚", pattern_name_en: "Heart and Spleen Deficiency" },
    ],
    herbal_treatment: [{ formula_name_cn: "逍遥散", formula_name_en: "Xiaoyao San", composition: [{ herb: "柴胡" }] }],
  },
  { patterns: ["not an object", { pattern_name_cn: "心脾两虚" }], herbal_treatment: [{ formula_name_cn: "归脾汤" }] },
  { patterns: [{ pattern_name_en: "Spleen Deficiency", pattern_name_cn: "" }], herbal_treatment: [{ formula_name_en: 7 }] },
  { patterns: [{ pattern_name_cn: { nested: true }, pattern_name_en: "Odd Name" }], herbal_treatment: "not a list" },
  { patterns: { pattern_name_cn: "not a list" } },
  ["a list"],
  "{not json",
  null,
];

describe.skipIf(!hostBuilt)("visit summaries against the whole visits", () => {
  let host: HostData;
  let patientId: string;

  beforeAll(async () => {
    host = startHostData();
    patientId = ((await host.invoke("create_patient", { data: { name: "Li Wei" } })) as { id: string }).id;
    for (const [n, diagnosis] of diagnoses.entries()) {
      const visit = (await host.invoke("create_visit", {
        data: { patient_id: patientId, date: `2025-03-${String(n + 1).padStart(2, "0")}`, chief_complaint: `Visit ${n}` },
      })) as { id: string };
      if (diagnosis === null) continue;
      const text = typeof diagnosis === "string" ? diagnosis : JSON.stringify(diagnosis);
      await host.invoke("save_diagnosis_to_visit", { visitId: visit.id, diagnosisJson: text });
    }
  }, 60_000);
  afterAll(() => host?.remove());

  it("gives the same history and the same pattern per visit in both languages", async () => {
    const visits = (await host.invoke("list_visits", { patientId })) as Visit[];
    const summaries = (await host.invoke("list_visit_summaries", { patientId })) as VisitSummary[];
    expect(summaries.map((s) => s.id)).toEqual(visits.map((v) => v.id));
    for (const locale of ["en", "zh"] as const) {
      expect(visitHistory(summaries, locale)).toEqual(visitHistory(visits, locale));
      expect(summaries.map((s) => primaryPatternName(s, locale))).toEqual(visits.map((v) => primaryPatternName(v, locale)));
    }
    expect(visitHistory(summaries, "zh").topPattern).toEqual({ name: "心脾两虚", count: 2 });
    // Most of a stored diagnosis does not travel.
    const size = (list: unknown[]) => JSON.stringify(list).length;
    expect(size(summaries)).toBeLessThan(size(visits) / 2);
  });
});
