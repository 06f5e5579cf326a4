// What the intake becomes: the diagnosis request sent to the cloud, the visit the host creates
// with its stored `symptoms`, `tongue` and `pulse` texts (whose key order later screens, reports,
// claims and letters rely on), and the pre-fill read back from the previous visit.

import { ApiError } from "../cloud/api-client";
import type { DiagnosisRequest, DiagnosisResult } from "../cloud/types";
import type { Patient, Visit, VisitCreate } from "../host/records";
import type { Locale } from "../i18n/i18n";
import type { DictionaryKey } from "../i18n/keys";
import { cardVariant } from "../knowledge/reference-text";
import {
  type IntakeForm,
  type TongueSigns,
  pulsePositionKeys,
  tongueZones,
} from "./intake-form";

const tongueSignKeys = ["color", "coating", "shape", "moisture"] as const;

/**
 * Whole years from `dob` to `today` (both `YYYY-MM-DD` local dates): one less while this year's
 * birthday is still to come, so a 29 February birthday counts from 1 March in other years.
 */
export function ageOn(dob: string, today: string): number | null {
  const birth = /^(\d{4})-(\d{2})-(\d{2})/.exec(dob);
  const now = /^(\d{4})-(\d{2})-(\d{2})/.exec(today);
  if (!birth || !now) return null;
  const [by, bm, bd] = birth.slice(1).map(Number);
  const [ty, tm, td] = now.slice(1).map(Number);
  const beforeBirthday = tm < bm || (tm === bm && td < bd);
  return ty - by - (beforeBirthday ? 1 : 0);
}

/** The patient's allergies text as a list: split at commas, trimmed, blanks dropped. */
export function allergyList(allergies: string | null | undefined): string[] {
  return (allergies ?? "")
    .split(",")
    .map((item) => item.trim())
    .filter((item) => item !== "");
}

/** The body of POST /diagnosis/, keys in the service's order; absent values are left out, never null. */
export function buildDiagnosisRequest(form: IntakeForm, patient: Patient | null, today: string): DiagnosisRequest {
  const tongue: DiagnosisRequest["tongue"] = {};
  for (const key of tongueSignKeys) if (form.tongue[key] !== "") tongue[key] = form.tongue[key];
  const flagged = tongueZones.filter((zone) => form.zones[zone] === "abnormal");
  if (flagged.length > 0) tongue.abnormal_zones = flagged.join(",");

  const pulse: DiagnosisRequest["pulse"] = {};
  if (form.pulse.rate !== "") pulse.rate = form.pulse.rate;
  if (form.pulse.quality !== "") pulse.quality = form.pulse.quality;

  const allergies = allergyList(patient?.allergies);
  const age = patient?.dob ? ageOn(patient.dob, today) : null;
  return {
    chief_complaint: form.chiefComplaint,
    symptoms: [...form.symptoms],
    tongue,
    pulse,
    ...(form.illnessDuration !== "" && { duration: form.illnessDuration }),
    ...(form.pastHistory !== "" && { patient_history: form.pastHistory }),
    ...(allergies.length > 0 && { allergies }),
    is_pregnant: form.pregnant,
    ...(patient?.gender && { gender: patient.gender }),
    ...(age !== null && { age }),
  };
}

/** The visit's `symptoms` text: the entries in order of entry. */
export function symptomsText(form: IntakeForm): string {
  return JSON.stringify(form.symptoms);
}

/** The visit's `tongue` text: color, coating, shape, moisture, zones, has_photo — in that order. */
export function tongueText(form: IntakeForm, hasPhoto: boolean): string {
  return JSON.stringify({
    color: form.tongue.color,
    coating: form.tongue.coating,
    shape: form.tongue.shape,
    moisture: form.tongue.moisture,
    zones: { tip: form.zones.tip, center: form.zones.center, root: form.zones.root, sides: form.zones.sides },
    has_photo: hasPhoto,
  });
}

/** The visit's `pulse` text: rate, quality, then the six positions in their fixed order. */
export function pulseText(form: IntakeForm): string {
  const positions = Object.fromEntries(pulsePositionKeys.map((key) => [key, form.positions[key]]));
  return JSON.stringify({ rate: form.pulse.rate, quality: form.pulse.quality, positions });
}

/**
 * The visit for `create_visit`. The complaint goes as typed; pain, insurer and plan only when
 * given. Illness duration, history and pregnancy travel only in the diagnosis request.
 */
export function buildVisitCreate(form: IntakeForm, patientId: string, hasPhoto: boolean): VisitCreate {
  return {
    patient_id: patientId,
    date: form.date,
    time: form.time,
    duration_min: form.durationMin,
    chief_complaint: form.chiefComplaint,
    symptoms: symptomsText(form),
    tongue: tongueText(form, hasPhoto),
    pulse: pulseText(form),
    ...(form.painPre !== null && { pain_scale_pre: form.painPre }),
    ...(form.insurerId !== "" && { insurer_id: form.insurerId }),
    ...(form.planId !== "" && { insurance_plan_id: form.planId }),
  };
}

/** JSON text read leniently: anything that does not parse counts as absent. */
export function parseJson(text: string | null | undefined): unknown {
  if (text === null || text === undefined) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

function asRecord(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

function textMember(record: Record<string, unknown>, key: string): string {
  const value = record[key];
  return typeof value === "string" ? value : "";
}

/**
 * The intake pre-filled from the patient's latest visit: slot time and length, complaint,
 * symptoms, the four tongue signs and the pulse rate and quality. A column that does not parse
 * is skipped; date, pain, zones, positions, insurer and plan are never taken over.
 */
export function prefillFromVisit(form: IntakeForm, visit: Visit): IntakeForm {
  const next: IntakeForm = { ...form, tongue: { ...form.tongue }, pulse: { ...form.pulse } };
  if (visit.time) next.time = visit.time;
  if (visit.duration_min !== null) next.durationMin = visit.duration_min;
  if (visit.chief_complaint) next.chiefComplaint = visit.chief_complaint;

  const symptoms = parseJson(visit.symptoms);
  if (Array.isArray(symptoms)) next.symptoms = symptoms.filter((item): item is string => typeof item === "string");

  const tongue = asRecord(parseJson(visit.tongue));
  if (tongue) {
    const signs: TongueSigns = { color: "", coating: "", shape: "", moisture: "" };
    for (const key of tongueSignKeys) signs[key] = textMember(tongue, key);
    next.tongue = signs;
    // The slider is set to stand for a dry or moist tongue; the moisture itself stays as stored.
    if (signs.moisture === "润") next.moistureSlider = 80;
    else if (signs.moisture === "燥") next.moistureSlider = 20;
  }

  const pulse = asRecord(parseJson(visit.pulse));
  if (pulse) next.pulse = { rate: textMember(pulse, "rate"), quality: textMember(pulse, "quality") };
  return next;
}

export interface SummaryLine {
  key: DictionaryKey;
  text: string;
}

export type TonguePart = "color" | "coating" | "shape";

/**
 * The lines under the step card, each from its step on (`step` counts from 0): the complaint
 * (first 80 characters), the symptoms, the chosen tongue signs once a colour is chosen, the
 * pulse quality once one is chosen.
 */
export function summaryLines(
  form: IntakeForm,
  step: number,
  tongueLabel: (part: TonguePart, value: string) => string,
): SummaryLine[] {
  const lines: SummaryLine[] = [];
  if (step >= 1) {
    const characters = Array.from(form.chiefComplaint);
    const text = characters.length > 80 ? `${characters.slice(0, 80).join("")}...` : form.chiefComplaint;
    lines.push({ key: "consult.summary.chief", text });
  }
  if (step >= 2) lines.push({ key: "consult.summary.symptoms", text: form.symptoms.join(" · ") });
  if (step >= 3 && form.tongue.color !== "") {
    const parts = (["color", "coating", "shape"] as const)
      .filter((part) => form.tongue[part] !== "")
      .map((part) => tongueLabel(part, form.tongue[part]));
    lines.push({ key: "consult.summary.tongue", text: parts.join(" · ") });
  }
  if (step >= 4 && form.pulse.quality !== "") lines.push({ key: "consult.summary.pulse", text: form.pulse.quality });
  return lines;
}

/**
 * The prior visit's diagnosis as the pre-fill notice lists it: one "name: explanation" line per
 * pattern in the interface language; a text that is not JSON is shown as it is.
 */
export function priorDiagnosisLines(text: string, locale: Locale): { lines: string[] } | { raw: string } {
  const parsed = parseJson(text);
  if (parsed === undefined) return { raw: text };
  const patterns = (asRecord(parsed) as Partial<DiagnosisResult> | null)?.patterns;
  if (!Array.isArray(patterns)) return { lines: [] };
  return {
    lines: patterns.map((pattern) => {
      const name = cardVariant(pattern.pattern_name_cn, pattern.pattern_name_en, locale) ?? "";
      const explanation = cardVariant(pattern.explanation, pattern.explanation_en, locale) ?? "";
      return `${name}: ${explanation}`;
    }),
  };
}

/**
 * The screen's own text for a failed diagnosis request: credits short (402) or the AI service
 * failed without charge (502); null for every other failure, which shows its own message.
 */
export function diagnoseFailureKey(failure: unknown): DictionaryKey | null {
  if (!(failure instanceof ApiError)) return null;
  if (failure.status === 402) return "consult.insufficient";
  if (failure.status === 502) return "consult.aiError";
  return null;
}
