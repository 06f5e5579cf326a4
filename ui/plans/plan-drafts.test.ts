import { describe, expect, it } from "vitest";

import type { DiagnosisResult } from "../cloud/types";
import {
  addHerb,
  addPoint,
  draftAcupoints,
  draftFormula,
  draftText,
  hasHerbs,
  planCreate,
  readPlanAcupoints,
  readPlanFormula,
  removePoint,
  withRetention,
} from "./plan-drafts";

const result: DiagnosisResult = {
  patterns: [],
  herbal_treatment: [
    {
      formula_name_cn: "逍遥散",
      formula_name_en: "Xiao Yao San",
      rationale: "疏肝解郁",
      rationale_en: "Soothes the liver",
      modifications: "加香附",
      modifications_en: "",
      composition: [
        { herb: "柴胡", herb_en: "Bupleurum", dosage: "10g" },
        { herb: "煨姜", dosage: "3g" },
      ],
    },
    { formula_name_cn: "四君子汤", rationale: "", composition: [] },
  ],
  acupuncture_treatment: [
    {
      point_code: "ST36",
      point_name_cn: "足三里",
      point_name_en: "Zusanli",
      indication: "健脾益气",
      indication_en: "Strengthens the spleen",
      technique: "补法",
      technique_en: "Tonifying method",
    },
    { point_name_cn: "印堂", indication: "安神" },
  ],
  safety_warnings: [],
};

describe("drafting from a diagnosis", () => {
  it("names formula, herbs and points English (Chinese) in English", () => {
    expect(draftFormula(result, "en")).toEqual({
      name: "Xiao Yao San (逍遥散)",
      rationale: "Soothes the liver",
      modifications: "加香附",
      herbs: [
        { herb: "Bupleurum (柴胡)", dose: "10g" },
        { herb: "煨姜", dose: "3g" },
      ],
    });
    expect(draftAcupoints(result, "en")).toEqual({
      points: [
        {
          name: "Zusanli (足三里)",
          code: "ST36",
          laterality: "bilateral",
          technique: "needle",
          retention_min: 20,
          action: "Strengthens the spleen",
          rationale: "Tonifying method",
        },
        { name: "印堂", laterality: "bilateral", technique: "needle", retention_min: 20, action: "安神" },
      ],
    });
  });

  it("uses the Chinese names alone in Chinese", () => {
    expect(draftFormula(result, "zh")?.name).toBe("逍遥散");
    expect(draftFormula(result, "zh")?.herbs.map((herb) => herb.herb)).toEqual(["柴胡", "煨姜"]);
    expect(draftAcupoints(result, "zh")?.points[0]).toMatchObject({ name: "足三里", action: "健脾益气", rationale: "补法" });
  });

  it("drafts nothing from a diagnosis without formulas or points", () => {
    const bare: DiagnosisResult = { patterns: [], herbal_treatment: [], safety_warnings: [] };
    expect(draftFormula(bare, "en")).toBeNull();
    expect(draftAcupoints(bare, "en")).toBeNull();
    expect(draftAcupoints({ ...bare, acupuncture_treatment: [] }, "en")).toBeNull();
  });
});

describe("editing drafts", () => {
  it("clearing the retention removes it from the stored point", () => {
    const draft = draftAcupoints(result, "en")!;
    const cleared = { ...draft, points: [withRetention(draft.points[0], "")] };
    expect(JSON.parse(draftText(cleared)!).points[0]).not.toHaveProperty("retention_min");
    expect(withRetention(draft.points[0], "30").retention_min).toBe(30);
  });

  it("removing every point leaves an empty list; adding one makes a draft when there is none", () => {
    let draft = draftAcupoints(result, "en")!;
    draft = removePoint(removePoint(draft, 0), 0);
    expect(draft.points).toEqual([]);
    expect(draftText(draft)).toBe('{"points":[]}');
    expect(addPoint(null)).toEqual({
      points: [{ name: "", laterality: "bilateral", technique: "needle", retention_min: 20 }],
    });
  });

  it("a formula counts for refills only with at least one herb", () => {
    expect(hasHerbs(null)).toBe(false);
    expect(hasHerbs({ herbs: [] })).toBe(false);
    expect(hasHerbs(addHerb({ herbs: [] }))).toBe(true);
  });
});

describe("stored drafts", () => {
  it("read leniently: text that is not a JSON object is no draft, a missing list is empty", () => {
    expect(readPlanFormula("not json")).toBeNull();
    expect(readPlanFormula("null")).toBeNull();
    expect(readPlanFormula(null)).toBeNull();
    expect(readPlanFormula('{"name":"逍遥散"}')).toEqual({ name: "逍遥散", herbs: [] });
    expect(readPlanAcupoints("[1]")).toBeNull();
    expect(readPlanAcupoints('{"points":[{"name":"足三里","laterality":"left"}],"protocol_notes":"x"}')).toEqual({
      points: [{ name: "足三里", laterality: "left" }],
      protocol_notes: "x",
    });
  });

  it("reads damaged entries as empty rows the editor can show", () => {
    expect(readPlanFormula('{"herbs":[null,"柴胡",{"herb":7,"dose":"9g"}]}')).toEqual({ herbs: [{ herb: "", dose: "9g" }] });
    expect(readPlanAcupoints('{"points":{"name":"x"}}')).toEqual({ points: [] });
    expect(readPlanAcupoints('{"points":[[],{"code":"ST36"}]}')).toEqual({ points: [{ name: "", code: "ST36" }] });
  });
});

describe("activation", () => {
  const setup = { startedOn: "2025-03-03", weeks: 4, acupunctureCadence: 2, herbCadenceDays: 7 };
  const slot = { patientId: "p1", visitId: "v1", visitTime: "14:30", visitDurationMin: 45 };

  it("sends both drafts as JSON texts with the slot time and length", () => {
    const formula = draftFormula(result, "en");
    const acupoints = draftAcupoints(result, "en");
    expect(planCreate(setup, { formula, acupoints }, slot)).toEqual({
      patient_id: "p1",
      created_visit_id: "v1",
      started_on: "2025-03-03",
      weeks: 4,
      formula_json: JSON.stringify(formula),
      acupoints_json: JSON.stringify(acupoints),
      acupuncture_cadence: 2,
      herb_cadence_days: 7,
      visit_time: "14:30",
      visit_duration_min: 45,
    });
  });

  it("leaves out a missing draft, a formula without herbs and an unknown slot", () => {
    const create = planCreate(
      setup,
      { formula: { name: "逍遥散", herbs: [] }, acupoints: null },
      { ...slot, visitTime: null, visitDurationMin: null },
    );
    expect(Object.keys(create)).toEqual([
      "patient_id", "created_visit_id", "started_on", "weeks", "acupuncture_cadence", "herb_cadence_days",
    ]);
  });
});
