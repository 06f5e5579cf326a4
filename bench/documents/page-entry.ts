// The documents benchmark's code in the page: the interface's own PDF modules, bundled for the
// benchmark, with the data of the three documents it times. The PDF writer stays a chunk of its
// own, loaded on the first build as in the app, and the fonts come from the app's /fonts/.

import { documentKit, documentText, type Layout } from "../../ui/documents/pdf/build-pdf";
import { embeddedFacesIn } from "../../ui/documents/pdf/font-faces";
import { buildLetter, type LetterDocument } from "../../ui/documents/pdf/letter-layout";
import { loadFontFile, loadPdfWriter } from "../../ui/documents/pdf/pdf-kit";
import { buildSoapNote, buildSuperbill, clinicalSigns, type VisitDocument } from "../../ui/documents/pdf/visit-layouts";

const clinic = {
  clinic_name: "Harmony Acupuncture 和谐针灸",
  clinic_address: "1 Elm St, Napa, CA 94558",
  clinic_phone: "707-555-0142",
  clinic_fax: "707-555-0143",
  npi_number: "1234567893",
  tax_id: "12-3456789",
  provider_name: "Lin Zhou",
  provider_credentials: "L.Ac.",
  state_license: "AC-2231",
};

const superbill: VisitDocument = {
  clinic,
  patient: { name: "张伟", dob: "1980-05-01", gender: "male", insurance_policy: "W123456789" },
  visitDate: "2026-03-04",
  treatmentStart: "09:00",
  treatmentEnd: "09:45",
  painPre: 6,
  painPost: 3,
  icd10: [
    { code: "M54.2", description: "Cervicalgia 颈痛" },
    { code: "G44.209", description: "Tension-type headache 紧张性头痛" },
  ],
  cpt: [
    { code: "97810", description: "Acupuncture, initial 15 min", units: 1, fee: 80 },
    { code: "97811", description: "Acupuncture, each additional 15 min", units: 3, fee: 50 },
    { code: "97140", description: "Manual therapy (推拿)", units: 1, fee: 45 },
  ],
  soap: { soapS: "", soapO: "", soapA: "", soapP: "" },
  diagnosis: null,
  painTrend: [],
};

const paragraph = (topic: string) =>
  `${topic}: the patient reports neck and shoulder pain for eight weeks, worse with desk work and stress, ` +
  "with tension headaches in the afternoon and poor sleep. Palpation finds tight trapezius and levator scapulae, " +
  "tender points at GB21 and SI14, and reduced rotation to the left. Tongue 淡红 with 薄白 coating; pulse 弦细. ";

const clinical: VisitDocument = {
  ...superbill,
  soap: {
    soapS: Array.from({ length: 6 }, (_, i) => paragraph(`History ${i + 1}`)).join("\n"),
    soapO: Array.from({ length: 5 }, (_, i) => paragraph(`Examination ${i + 1}`)).join("\n"),
    soapA: "肝郁气滞 (Liver Qi Stagnation) — Zang-Fu, 82%\nEmotional strain binds the liver qi and the channels of the neck.\n" + paragraph("Assessment"),
    soapP: Array.from({ length: 4 }, (_, i) => paragraph(`Plan ${i + 1}`)).join("\n"),
  },
  diagnosis: {
    patterns: [{ pattern_name_cn: "肝郁气滞", pattern_name_en: "Liver Qi Stagnation", explanation: "", confidence: 0.82, framework: "Zang-Fu" }],
    herbal_treatment: [
      {
        formula_name_cn: "逍遥散",
        formula_name_en: "Xiaoyao San",
        rationale: "Spreads liver qi and nourishes blood.",
        composition: ["柴胡 Bupleurum", "当归 Angelica", "白芍 White Peony", "白术 Atractylodes", "茯苓 Poria", "甘草 Licorice"].map((pair) => {
          const [herb, herb_en] = pair.split(" ");
          return { herb, herb_en, dosage: "9g" };
        }),
      },
    ],
    acupuncture_treatment: ["LR3 太冲 Taichong", "GB20 风池 Fengchi", "GB21 肩井 Jianjing", "LI4 合谷 Hegu", "SI3 后溪 Houxi"].map((point) => {
      const [point_code, point_name_cn, point_name_en] = point.split(" ");
      return { point_code, point_name_cn, point_name_en, meridian_en: "Liver", indication_en: "Relieves neck pain", technique_en: "Even" };
    }),
    safety_warnings: [],
  },
  // Forty scored visits, a week apart, oldest first.
  painTrend: Array.from({ length: 40 }, (_, i) => ({
    date: new Date(Date.UTC(2025, 5, 1 + i * 7)).toISOString().slice(0, 10),
    score: 9 - Math.floor(i / 6),
  })),
};

const letter: LetterDocument = {
  kind: "prior_auth",
  clinic,
  patient: { name: "张伟", dob: "1980-05-01", insurance_policy: "W123456789" },
  insurerName: "Aetna",
  sections: {
    re_line: "RE: Prior Authorization Request — 张伟 (DOB 1980-05-01)",
    introduction: "To the Utilization Review Department of Aetna:\n\nI am writing on behalf of my patient, 张伟 (DOB 1980-05-01), to request prior authorization for 12 acupuncture sessions (2x/week for 6 weeks).",
    clinical_presentation: paragraph("Presentation") + "\nDiagnoses: M54.2 — Cervicalgia; G44.209 — Tension-type headache.",
    medical_necessity: paragraph("Necessity") + paragraph("Function"),
    treatment_plan: "Requested: 12 acupuncture sessions (2x/week for 6 weeks).\nTreatment: Taichong (LR3); Fengchi (GB20); Jianjing (GB21)\nFormula: Xiaoyao San (逍遥散)",
    conclusion: "Thank you for your prompt review. Please contact Harmony Acupuncture, 1 Elm St, Napa, CA 94558, phone 707-555-0142 with any questions.\n\nLin Zhou, L.Ac. (NPI 1234567893)",
  },
  today: new Date(2026, 2, 4),
};

export interface Timed {
  ms: number;
  /** Choosing the faces and cutting the fonts down to the document's characters. */
  fontsMs: number;
  layoutMs: number;
  /** The writer's output: the subset fonts embedded, the pages compressed. */
  outputMs: number;
  bytes: number;
  pages: number;
}

const pagesOf = (bytes: Uint8Array) => (new TextDecoder("latin1").decode(bytes).match(/\/Type \/Page\b/g) ?? []).length;

/** The first build's loading, timed apart: the writer's chunk, then the two fonts. */
export async function loadEverything(): Promise<{ writerMs: number; fontsMs: number }> {
  const start = performance.now();
  await loadPdfWriter();
  const loaded = performance.now();
  await Promise.all([loadFontFile("cjk"), loadFontFile("symbols")]);
  return { writerMs: loaded - start, fontsMs: performance.now() - loaded };
}

// As buildPdf does it, in its three steps, once the writer and the fonts are loaded.
async function timeBuild<D>(layout: Layout<D>, data: D, fixedText = ""): Promise<Timed> {
  const [writer, cjk, symbols] = await Promise.all([loadPdfWriter(), loadFontFile("cjk"), loadFontFile("symbols")]);
  const start = performance.now();
  const text = documentText(data, fixedText);
  const faces = embeddedFacesIn(text);
  const kit = documentKit(writer, { ...(faces.has("cjk") ? { cjk } : {}), ...(faces.has("symbols") ? { symbols } : {}) }, text);
  const cut = performance.now();
  const page = layout(kit, data);
  const laid = performance.now();
  const bytes = page.bytes();
  const end = performance.now();
  return { ms: end - start, fontsMs: cut - start, layoutMs: laid - cut, outputMs: end - laid, bytes: bytes.length, pages: pagesOf(bytes) };
}

export const documents = {
  superbill: () => timeBuild(buildSuperbill, superbill),
  clinical: () => timeBuild((kit, data: VisitDocument) => buildSoapNote(kit, data, true), clinical, clinicalSigns),
  letter: () => timeBuild(buildLetter, letter),
};

export function time(name: keyof typeof documents): Promise<Timed> {
  return documents[name]();
}
