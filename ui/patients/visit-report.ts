// What the visit report view builds from a stored visit: the tongue and pulse lines, the doorways
// to the paperwork screens and the billing lines.

import type { Locale } from "../i18n/i18n";
import type { DictionaryKey } from "../i18n/keys";
import type { Visit } from "../host/records";
import { type JsonObject, parseStored, storedList, storedObject } from "../lib/stored-json";
import { storedDiagnosis } from "./visit-texts";

const fieldLabels: Record<string, { zh: string; en: string }> = {
  color: { zh: "舌色", en: "Color" },
  coating: { zh: "舌苔", en: "Coating" },
  shape: { zh: "舌形", en: "Shape" },
  moisture: { zh: "润燥", en: "Moisture" },
  abnormal_zones: { zh: "异常区域", en: "Abnormal zones" },
  rate: { zh: "脉率", en: "Rate" },
  quality: { zh: "脉质", en: "Quality" },
};

const tongueNames: Record<string, string> = {
  淡红: "Pale red",
  红: "Red",
  深红: "Dark red",
  紫: "Purple",
  淡白: "Pale",
  薄白: "Thin white",
  白厚: "Thick white",
  黄: "Yellow",
  黄厚: "Thick yellow",
  灰黑: "Grey-black",
  无苔: "No coating",
  剥苔: "Peeling",
  正常: "Normal",
  胖大: "Swollen",
  瘦薄: "Thin",
  齿痕: "Teeth-marked",
  裂纹: "Cracked",
  歪斜: "Deviated",
  润: "Moist",
  燥: "Dry",
  适中: "Normal",
  滑: "Slippery",
};

const pulseNames: Record<string, string> = {
  浮: "Floating",
  沉: "Deep",
  迟: "Slow",
  数: "Rapid",
  虚: "Vacuous",
  实: "Replete",
  滑: "Slippery",
  涩: "Choppy",
  弦: "Wiry",
  紧: "Tight",
  洪: "Surging",
  细: "Thin",
  濡: "Soggy",
  弱: "Weak",
  微: "Faint",
  代: "Intermittent",
};

const named = (table: Record<string, string>, value: string) => (Object.hasOwn(table, value) ? table[value] : value);

function line(entries: JsonObject | null, locale: Locale, english: (value: string) => string): string | null {
  if (!entries) return null;
  const parts = Object.entries(entries)
    .filter((entry): entry is [string, string] => typeof entry[1] === "string" && entry[1] !== "")
    .map(([key, value]) => {
      const label = Object.hasOwn(fieldLabels, key) ? fieldLabels[key][locale] : key;
      return `${label}: ${locale === "en" ? english(value) : value}`;
    });
  return parts.length > 0 ? parts.join(" · ") : null;
}

/** "Color: Red · Moisture: Normal"; null when the stored tongue holds no text entry. */
export function tongueLine(tongueJson: string | null, locale: Locale): string | null {
  return line(storedObject(tongueJson), locale, (value) => named(tongueNames, value));
}

/** "Rate: 72 · Quality: Wiry, Thin"; null when the stored pulse holds no text entry. */
export function pulseLine(pulseJson: string | null, locale: Locale): string | null {
  return line(storedObject(pulseJson), locale, (value) =>
    value
      .split(",")
      .map((piece) => named(pulseNames, piece.trim()))
      .join(", "),
  );
}

/** The stored symptom texts; none when the column does not hold a list. */
export function symptomList(symptomsJson: string | null): string[] {
  const parsed = parseStored(symptomsJson);
  return Array.isArray(parsed) ? parsed.filter((s): s is string => typeof s === "string" && s !== "") : [];
}

export interface ReportAction {
  label: DictionaryKey;
  to: string;
  primary?: boolean;
}

function query(path: string, params: [string, string][]): string {
  return `${path}?${new URLSearchParams(params).toString()}`;
}

/**
 * The paperwork a visit leads to: none without a stored diagnosis; the claim file only when the
 * visit also has at least one ICD-10 and one CPT code.
 */
export function reportActions(visit: Visit, patientId: string): ReportAction[] {
  if (!storedDiagnosis(visit)) return [];
  const visitId = visit.id;
  const claimable = storedList(visit.icd10_codes).length > 0 && storedList(visit.cpt_codes).length > 0;
  const report = (type: string) => query("/reports", [["visitId", visitId], ["type", type]]);
  const letter = (type: string) => query("/letters", [["visitId", visitId], ["patientId", patientId], ["type", type]]);
  return [
    { label: "report.superbill", to: report("superbill"), primary: true },
    { label: "report.soapNote", to: report("soap") },
    { label: "report.clinicalReport", to: report("clinical") },
    ...(claimable
      ? [{ label: "report.exportClaim" as const, to: query("/claim", [["visitId", visitId], ["patientId", patientId]]) }]
      : []),
    { label: "letter.priorAuth", to: letter("prior_auth") },
    { label: "letter.appeal", to: letter("appeal") },
  ];
}

/** "M54.5 — Low back pain" for each stored ICD-10 entry. */
export function icd10Chips(visit: Pick<Visit, "icd10_codes">): string[] {
  return storedList(visit.icd10_codes).map((entry) => `${String(entry.code ?? "")} — ${String(entry.description ?? "")}`);
}

/** "97810 ×1 ($80)" for each stored CPT entry; the fee in its plain number form. */
export function cptChips(visit: Pick<Visit, "cpt_codes">): string[] {
  return storedList(visit.cpt_codes).map(
    (entry) => `${String(entry.code ?? "")} ×${String(entry.units ?? 1)} ($${String(entry.fee ?? 0)})`,
  );
}
