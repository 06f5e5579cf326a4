import { describe, expect, it } from "vitest";

import type { Visit } from "../host/records";
import { testVisit } from "../testing/records";
import { cptChips, icd10Chips, pulseLine, reportActions, symptomList, tongueLine } from "./visit-report";
import { primaryPatternName, visitTimeText } from "./visit-texts";

const tongue = JSON.stringify({
  color: "红",
  coating: "",
  shape: "齿痕",
  moisture: "适中",
  zones: { tip: "abnormal", center: "", root: "", sides: "" },
  has_photo: true,
});
const pulse = JSON.stringify({ rate: "72", quality: "弦,细", positions: { "left-寸": "浮" } });

describe("tongue and pulse lines", () => {
  it("names stored tongue values in English and keeps them as stored in Chinese", () => {
    expect(tongueLine(tongue, "en")).toBe("Color: Red · Shape: Teeth-marked · Moisture: Normal");
    expect(tongueLine(tongue, "zh")).toBe("舌色: 红 · 舌形: 齿痕 · 润燥: 适中");
  });

  it("names each pulse quality in English and leaves the rate as typed", () => {
    expect(pulseLine(pulse, "en")).toBe("Rate: 72 · Quality: Wiry, Thin");
    expect(pulseLine(pulse, "zh")).toBe("脉率: 72 · 脉质: 弦,细");
    expect(pulseLine(JSON.stringify({ quality: "弦, 怪" }), "en")).toBe("Quality: Wiry, 怪");
  });

  it("labels unknown keys by themselves and keeps unknown values as stored", () => {
    expect(tongueLine(JSON.stringify({ abnormal_zones: "tip", texture: "粗" }), "en")).toBe(
      "Abnormal zones: tip · texture: 粗",
    );
  });

  it.each([
    ["only zones and a photo flag", JSON.stringify({ zones: { tip: "abnormal" }, has_photo: true })],
    ["text that does not parse", "{color:"],
    ["a list", "[1]"],
    ["nothing", null],
  ])("leaves the column out for %s", (_, stored) => {
    expect(tongueLine(stored, "en")).toBeNull();
  });
});

const visit = (fields: Partial<Visit>): Visit => testVisit({ created_at: "2025-03-03T14:05:00+00:00", ...fields });

describe("reportActions", () => {
  const diagnosis = JSON.stringify({ patterns: [], herbal_treatment: [], safety_warnings: [] });
  const icd = JSON.stringify([{ code: "M54.5", description: "Low back pain" }]);
  const cpt = JSON.stringify([{ code: "97810", description: "Acupuncture", units: 1, fee: 80 }]);

  it("opens the reports, the claim form and the letters with their query keys in order", () => {
    expect(reportActions(visit({ diagnosis, icd10_codes: icd, cpt_codes: cpt }), "p 1").map((a) => [a.label, a.to])).toEqual([
      ["report.superbill", "/reports?visitId=v1&type=superbill"],
      ["report.soapNote", "/reports?visitId=v1&type=soap"],
      ["report.clinicalReport", "/reports?visitId=v1&type=clinical"],
      ["report.exportClaim", "/claim?visitId=v1&patientId=p+1"],
      ["letter.priorAuth", "/letters?visitId=v1&patientId=p+1&type=prior_auth"],
      ["letter.appeal", "/letters?visitId=v1&patientId=p+1&type=appeal"],
    ]);
  });

  it.each([
    ["no CPT code", { diagnosis, icd10_codes: icd, cpt_codes: "[]" }],
    ["no ICD-10 code", { diagnosis, cpt_codes: cpt }],
    ["codes that do not parse", { diagnosis, icd10_codes: icd, cpt_codes: "[{" }],
  ])("offers no claim file with %s", (_, fields) => {
    const labels = reportActions(visit(fields), "p1").map((a) => a.label);
    expect(labels).toHaveLength(5);
    expect(labels).not.toContain("report.exportClaim");
  });

  it("offers nothing without a stored diagnosis or with one that does not parse", () => {
    expect(reportActions(visit({ icd10_codes: icd, cpt_codes: cpt }), "p1")).toEqual([]);
    expect(reportActions(visit({ diagnosis: "{oops", icd10_codes: icd, cpt_codes: cpt }), "p1")).toEqual([]);
  });

  it("writes codes as chips with the fee in its plain number form", () => {
    const fees = JSON.stringify([
      { code: "97810", units: 1, fee: 80 },
      { code: "97811", units: 3, fee: 12.5 },
    ]);
    expect(cptChips(visit({ cpt_codes: fees }))).toEqual(["97810 ×1 ($80)", "97811 ×3 ($12.5)"]);
    expect(icd10Chips(visit({ icd10_codes: icd }))).toEqual(["M54.5 — Low back pain"]);
  });
});

describe("visit texts", () => {
  it("lists a visit without a time under the local time of its creation", () => {
    const created = new Date(2025, 2, 3, 7, 5).toISOString();
    expect(visitTimeText(visit({ time: null, created_at: created }))).toBe("07:05");
    expect(visitTimeText(visit({ time: "", created_at: created }))).toBe("07:05");
    expect(visitTimeText(visit({ time: "16:30", created_at: created }))).toBe("16:30");
  });

  it("names the primary pattern by the language, falling back to the other name", () => {
    const diagnosis = JSON.stringify({ patterns: [{ pattern_name_cn: "脾虚" }, { pattern_name_cn: "x", pattern_name_en: "X" }] });
    expect(primaryPatternName(visit({ diagnosis }), "en")).toBe("脾虚");
    expect(primaryPatternName(visit({ diagnosis: JSON.stringify({ patterns: [] }) }), "en")).toBeUndefined();
  });

  it("reads the symptom list, skipping what is not text", () => {
    expect(symptomList(JSON.stringify(["insomnia", 3, "", "fatigue"]))).toEqual(["insomnia", "fatigue"]);
    expect(symptomList("insomnia")).toEqual([]);
  });
});
