// @vitest-environment node
import { beforeAll, describe, expect, it } from "vitest";
import type { DiagnosisResult } from "../../cloud/types";
import { extractText, testKit, type KitFor } from "./test-kit";
import { buildSoapNote, buildSuperbill, clinicalSigns, painBar, painTrend, type VisitDocument } from "./visit-layouts";

let kitFor: KitFor;
beforeAll(async () => {
  kitFor = await testKit();
}, 60_000);

const diagnosis: DiagnosisResult = {
  patterns: [{ pattern_name_cn: "肝郁气滞", pattern_name_en: "Liver Qi Stagnation", explanation: "", confidence: 0.9, framework: "Zang-Fu" }],
  herbal_treatment: [
    {
      formula_name_cn: "逍遥散",
      formula_name_en: "Xiaoyao San",
      rationale: "",
      composition: [
        { herb: "柴胡", herb_en: "Bupleurum", dosage: "9g" },
        { herb: "当归", dosage: "12g" },
      ],
    },
  ],
  acupuncture_treatment: [
    { point_name_cn: "太冲", point_name_en: "Taichong", point_code: "LR3", meridian: "肝经", meridian_en: "Liver", indication: "疏肝", indication_en: "Spreads liver qi", technique_en: "Reducing" },
    { point_name_cn: "阿是穴", indication: "局部痛" },
  ],
  safety_warnings: [],
};

const visit: VisitDocument = {
  clinic: {
    clinic_name: "Harmony Acupuncture",
    clinic_address: "12 Oak St, Oakland, CA 94601",
    clinic_phone: "510-555-0100",
    clinic_fax: "510-555-0101",
    npi_number: "1234567893",
    tax_id: "12-3456789",
    provider_name: "Mei Chen",
    provider_credentials: "L.Ac.",
    state_license: "AC12345",
  },
  patient: { name: "张伟", dob: "1980-05-01", gender: "male", insurance_policy: "POL-778" },
  visitDate: "2026-03-04",
  treatmentStart: "09:00",
  treatmentEnd: "09:45",
  painPre: 7,
  painPost: 3,
  icd10: [
    { code: "M54.2", description: "Cervicalgia" },
    { code: "R51.9", description: "Headache, unspecified" },
  ],
  cpt: [
    { code: "97810", description: "Acupuncture, initial 15 min", units: 1, fee: 80 },
    { code: "97811", description: "Acupuncture, each additional 15 min", units: 3, fee: 50 },
  ],
  soap: {
    soapS: "Neck pain for three weeks\nPain: 7/10",
    soapO: "Tongue: color: 红, coating: 薄白",
    soapA: "肝郁气滞 (Liver Qi Stagnation) — Zang-Fu, 90%",
    soapP: "",
  },
  diagnosis,
  painTrend: [],
};

const squeeze = (text: string) => text.replace(/[ \t]+/g, " ");

// Reading the fonts and running pdftotext takes a few seconds on a busy machine.
const slow = { timeout: 60_000 };

describe("superbill layout", slow, () => {
  it("prints the letterhead, the patient, the codes, the priced lines and the total", () => {
    const { text, pages } = extractText(buildSuperbill(kitFor(visit), visit), "superbill.pdf");
    const lines = squeeze(text);
    expect(pages).toBe(1);
    for (const expected of [
      "Harmony Acupuncture",
      "Tel: 510-555-0100 | Fax: 510-555-0101",
      "Tax ID: 12-3456789",
      "SUPERBILL",
      "Patient: 张伟",
      "Time: 09:00 – 09:45",
      "Policy: POL-778",
      "1. M54.2 — Cervicalgia",
      "2. R51.9 — Headache, unspecified",
      "Code Description Units Fee Total",
      "97810 Acupuncture, initial 15 min 1 $80.00 $80.00",
      "97811 Acupuncture, each additional 15 min 3 $50.00 $150.00",
      "Total: $230.00",
      "Mei Chen, L.Ac.",
      "License: AC12345",
    ]) {
      expect(lines).toContain(expected);
    }
  });

  it("stands in for a missing clinic and leaves out what is not known", () => {
    const bare = { ...visit, clinic: null, patient: { name: "Li Wei", dob: null, gender: null, insurance_policy: null }, icd10: [], cpt: [], treatmentEnd: "" };
    const { text } = extractText(buildSuperbill(kitFor(bare), bare), "superbill-bare.pdf");
    expect(text).toContain("Clinic");
    expect(text).toContain("Provider");
    expect(text).not.toMatch(/DOB:|Time:|Diagnosis \(ICD-10\)|Procedures|NPI:/);
  });
});

describe("SOAP note and clinical report layouts", slow, () => {
  it("prints the four sections with a dash for an empty one and the Chinese exactly", () => {
    const { text } = extractText(buildSoapNote(kitFor(visit), visit, false), "soap.pdf", false);
    const order = ["SOAP NOTE", "Pain Assessment:", "SUBJECTIVE (S)", "Neck pain for three weeks", "OBJECTIVE (O)", "Tongue: color: 红, coating: 薄白", "ASSESSMENT (A)", "肝郁气滞 (Liver Qi Stagnation) — Zang-Fu, 90%", "PLAN (P)", "—", "Diagnosis Codes (ICD-10):", "Procedures (CPT):"];
    let from = 0;
    for (const expected of order) {
      const at = text.indexOf(expected, from);
      expect(at, expected).toBeGreaterThanOrEqual(0);
      from = at + expected.length;
    }
    expect(text).toContain("张伟");
  });

  it("adds the point and herb tables and the pain trend bars to the clinical report", () => {
    const trend = painTrend([
      { date: "2026-03-04", pain_scale_pre: 7 },
      { date: "2026-02-25", pain_scale_pre: null },
      { date: "2026-02-18", pain_scale_pre: 3 },
    ]);
    const data = { ...visit, painTrend: trend };
    const { text } = extractText(buildSoapNote(kitFor(data, clinicalSigns), data, true), "clinical.pdf");
    const lines = squeeze(text);
    expect(lines).toContain("CLINICAL REPORT");
    expect(lines).toContain("Point Code Meridian Indication Technique");
    expect(lines).toContain("Taichong LR3 Liver Spreads liver qi Reducing");
    expect(lines).toContain("阿是穴 局部痛");
    expect(lines).toContain("Herbal Formula: Xiaoyao San (逍遥散)");
    expect(lines).toContain("Bupleurum (柴胡) 9g");
    expect(lines).toContain("当归 12g");
    expect(lines).toContain("2026-02-18 ███░░░░░░░ 3/10");
    expect(lines).toContain("2026-03-04 ███████░░░ 7/10");
    expect(lines.indexOf("2026-02-18")).toBeLessThan(lines.indexOf("2026-03-04 █"));
  });

  it("prints no trend for a single scored visit and carries long text onto further pages", () => {
    const long = Array.from({ length: 120 }, (_, i) => `Line ${i + 1} of a very long subjective history 肝郁气滞.`).join(" ");
    const data = { ...visit, soap: { ...visit.soap, soapS: long }, painTrend: [{ date: "2026-03-04", score: 7 }] };
    const page = buildSoapNote(kitFor(data, clinicalSigns), data, true);
    const { text, pages } = extractText(page, "clinical-long.pdf", false);
    expect(text).not.toContain("Pain Trend:");
    expect(pages).toBeGreaterThan(1);
    expect(squeeze(text.replace(/\n/g, " "))).toContain("Line 120 of a very long subjective history 肝郁气滞.");
  });

  it("draws bars for scores out of range without failing", () => {
    expect([painBar(0), painBar(10), painBar(12), painBar(-1)]).toEqual(["░".repeat(10), "█".repeat(10), "█".repeat(10), "░".repeat(10)]);
  });
});
