import { describe, expect, it } from "vitest";
import type { DiagnosisResult } from "../cloud/types";
import { composeSoap, diagnosisContext, type SoapSource } from "./soap";
import { readDiagnosis, readRecord } from "./visit-columns";

const diagnosis: DiagnosisResult = {
  patterns: [
    { pattern_name_cn: "肝郁气滞", pattern_name_en: "Liver Qi Stagnation", explanation: "肝失疏泄", explanation_en: "The liver fails to spread qi", confidence: 0.875, framework: "Zang-Fu" },
    { pattern_name_cn: "脾虚", explanation: "脾气不足", confidence: 0.4, framework: "Zang-Fu" },
  ],
  herbal_treatment: [
    { formula_name_cn: "逍遥散", formula_name_en: "Free and Easy Wanderer", rationale: "疏肝", rationale_en: "Soothes the liver", modifications_en: "Add Chai Hu", composition: [{ herb: "柴胡", herb_en: "Bupleurum", dosage: "9g" }] },
  ],
  acupuncture_treatment: [
    { point_name_cn: "太冲", point_name_en: "Taichong", point_code: "LR3", indication: "疏肝", indication_en: "Spreads liver qi" },
    { point_name_cn: "阿是穴", indication: "局部痛" },
  ],
  safety_warnings: [],
};

const source: SoapSource = {
  chiefComplaint: "Neck pain for three weeks",
  symptoms: ["headache", "irritability"],
  tongue: readRecord(JSON.stringify({ color: "红", coating: "薄白", shape: "", moisture: "适中", zones: { tip: "abnormal" }, has_photo: true })),
  pulse: readRecord(JSON.stringify({ rate: "72 bpm", quality: "弦,细", positions: { "left-关": "弦" } })),
  painPre: 7,
  painPost: 3,
  diagnosis,
};

describe("composeSoap", () => {
  it("writes the superbill and SOAP texts in English", () => {
    expect(composeSoap(source, "soap", "en")).toEqual({
      soapS: "Neck pain for three weeks\nSymptoms: headache, irritability\nPain: 7/10",
      soapO: "Tongue: color: 红, coating: 薄白, moisture: 适中\nPulse: rate: 72 bpm, quality: 弦,细",
      soapA: "Liver Qi Stagnation (肝郁气滞) — Zang-Fu, 88%\n脾虚 — Zang-Fu, 40%",
      soapP: "Taichong (LR3), 阿是穴\nFormula: Free and Easy Wanderer",
    });
  });

  it("puts the Chinese names first in Chinese", () => {
    const texts = composeSoap(source, "superbill", "zh");
    expect(texts.soapA).toBe("肝郁气滞 (Liver Qi Stagnation) — Zang-Fu, 88%\n脾虚 — Zang-Fu, 40%");
    expect(texts.soapP).toBe("太冲 (LR3), 阿是穴\nFormula: 逍遥散");
  });

  it("adds the clinical lines, English preferred whatever the language", () => {
    const texts = composeSoap(source, "clinical", "zh");
    expect(texts.soapS).toBe("Neck pain for three weeks\nSymptoms: headache, irritability\nPain: 7/10\nPost-treatment pain: 3/10");
    expect(texts.soapO.split("\n")[2]).toBe("Pain improved from 7/10 to 3/10 post-treatment.");
    expect(texts.soapA).toBe("肝郁气滞 (Liver Qi Stagnation) — Zang-Fu, 88%\nThe liver fails to spread qi\n脾虚 — Zang-Fu, 40%\n脾气不足");
    expect(texts.soapP).toBe(
      "Taichong (LR3): Spreads liver qi\n阿是穴: 局部痛\nFormula: Free and Easy Wanderer\nSoothes the liver\nModifications: Add Chai Hu",
    );
  });

  it("leaves assessment and plan empty without a diagnosis and keeps a bare tongue line", () => {
    const bare: SoapSource = {
      chiefComplaint: null,
      symptoms: [],
      tongue: { zones: { tip: "" }, has_photo: false },
      pulse: null,
      painPre: null,
      painPost: 4,
      diagnosis: readDiagnosis("{not json"),
    };
    expect(composeSoap(bare, "clinical", "en")).toEqual({ soapS: "Post-treatment pain: 4/10", soapO: "Tongue: ", soapA: "", soapP: "" });
  });
});

describe("diagnosisContext", () => {
  it("prefers English and joins the composition", () => {
    expect(diagnosisContext(diagnosis)).toEqual({
      patterns: [
        { pattern: "Liver Qi Stagnation", framework: "Zang-Fu", explanation: "The liver fails to spread qi" },
        { pattern: "脾虚", framework: "Zang-Fu", explanation: "脾气不足" },
      ],
      acupoints: [
        { code: "LR3", name: "Taichong", meridian: "", indication: "Spreads liver qi", technique: "" },
        { code: "", name: "阿是穴", meridian: "", indication: "局部痛", technique: "" },
      ],
      herbal: [{ formula: "Free and Easy Wanderer", rationale: "Soothes the liver", modifications: "Add Chai Hu", herbs: "Bupleurum 9g" }],
    });
  });

  it("leaves out the lists the diagnosis lacks", () => {
    const stored = readDiagnosis(JSON.stringify({ patterns: [], herbal_treatment: [] }));
    expect(diagnosisContext(stored!)).toEqual({});
  });
});
