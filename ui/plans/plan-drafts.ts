// A treatment plan's two stored texts — the herbal formula (`formula_json`) and the acupoint set
// (`acupoints_json`) — as drafts: drafted from a diagnosis, read back from a stored plan, and
// changed one edit at a time by the plan editor. Every edit answers a new draft.

import type { DiagnosisResult } from "../cloud/types";
import type { TreatmentPlanCreate } from "../host/records";
import type { Locale } from "../i18n/i18n";
import { cardVariant } from "../knowledge/reference-text";
import { objectList, storedObject, textOf } from "../lib/stored-json";
import type { PlanSetup } from "./plan-schedule";

export interface PlanHerb {
  herb: string;
  dose?: string;
  role?: string;
}

/** The JSON object stored in a plan's `formula_json`. */
export interface PlanFormula {
  name?: string;
  /** Shown read-only in the editor. */
  rationale?: string;
  modifications?: string;
  decoction?: string;
  herbs: PlanHerb[];
}

export const lateralities = ["left", "right", "bilateral"] as const;
export type Laterality = (typeof lateralities)[number];
export const techniques = ["needle", "moxa", "cupping", "electro", "pressure"] as const;
export type Technique = (typeof techniques)[number];

export interface PlanPoint {
  name: string;
  code?: string;
  laterality: Laterality;
  /** A missing value counts as "needle". */
  technique?: Technique;
  retention_min?: number;
  action?: string;
  /** The suggestion's technique text; kept, not shown in the editor. */
  rationale?: string;
}

/** The JSON object stored in a plan's `acupoints_json`. */
export interface PlanAcupoints {
  points: PlanPoint[];
  protocol_notes?: string;
}

/** "English (Chinese)" in English when there is an English name, else the Chinese name. */
function bilingualName(chinese: string, english: string | undefined, locale: Locale): string {
  return locale === "en" && english ? `${english} (${chinese})` : chinese;
}

/** The language rule's text, or nothing when that is empty. */
function optionalText(chinese: string | undefined, english: string | undefined, locale: Locale): string | undefined {
  const text = cardVariant(chinese, english, locale);
  return text ? text : undefined;
}

/** The formula draft from the first suggested formula, or none when there is none. */
export function draftFormula(result: DiagnosisResult, locale: Locale): PlanFormula | null {
  const first = result.herbal_treatment?.[0];
  if (!first) return null;
  const rationale = optionalText(first.rationale, first.rationale_en, locale);
  const modifications = optionalText(first.modifications, first.modifications_en, locale);
  return {
    name: bilingualName(first.formula_name_cn, first.formula_name_en, locale),
    ...(rationale !== undefined && { rationale }),
    ...(modifications !== undefined && { modifications }),
    herbs: (first.composition ?? []).map((item) => ({
      herb: bilingualName(item.herb, item.herb_en, locale),
      dose: item.dosage,
    })),
  };
}

/** The acupoints draft from the suggested points (bilateral, needled, 20 minutes), or none. */
export function draftAcupoints(result: DiagnosisResult, locale: Locale): PlanAcupoints | null {
  const suggested = result.acupuncture_treatment ?? [];
  if (suggested.length === 0) return null;
  return {
    points: suggested.map((point) => {
      const action = optionalText(point.indication, point.indication_en, locale);
      const rationale = optionalText(point.technique, point.technique_en, locale);
      return {
        name: bilingualName(point.point_name_cn, point.point_name_en, locale),
        ...(point.point_code !== undefined && { code: point.point_code }),
        laterality: "bilateral" as const,
        technique: "needle" as const,
        retention_min: 20,
        ...(action !== undefined && { action }),
        ...(rationale !== undefined && { rationale }),
      };
    }),
  };
}

/** A stored `formula_json` as a draft; text that is not a JSON object counts as no draft. */
export function readPlanFormula(stored: string | null | undefined): PlanFormula | null {
  const parsed = storedObject(stored);
  if (!parsed) return null;
  // Entries that are not objects are dropped and a name that is not text is empty, so a damaged
  // text opens in the editor instead of breaking it.
  const herbs = objectList(parsed.herbs).map((herb) => ({ ...herb, herb: textOf(herb, "herb") ?? "" }) as PlanHerb);
  return { ...parsed, herbs };
}

/** A stored `acupoints_json` as a draft; text that is not a JSON object counts as no draft. */
export function readPlanAcupoints(stored: string | null | undefined): PlanAcupoints | null {
  const parsed = storedObject(stored);
  if (!parsed) return null;
  const points = objectList(parsed.points).map((point) => ({ ...point, name: textOf(point, "name") ?? "" }) as PlanPoint);
  return { ...parsed, points };
}

/** A draft as the host stores it; no draft is no text (the key is left out). */
export function draftText(draft: PlanFormula | PlanAcupoints | null): string | undefined {
  return draft ? JSON.stringify(draft) : undefined;
}

/** True when the formula has at least one herb: only then are refills offered and scheduled. */
export function hasHerbs(formula: PlanFormula | null): boolean {
  return formula !== null && formula.herbs.length > 0;
}

export function newPoint(): PlanPoint {
  return { name: "", laterality: "bilateral", technique: "needle", retention_min: 20 };
}

/** Appends an empty point, making the acupoints draft when there is none. */
export function addPoint(draft: PlanAcupoints | null): PlanAcupoints {
  return { ...(draft ?? {}), points: [...(draft?.points ?? []), newPoint()] };
}

export function replacePoint(draft: PlanAcupoints, index: number, point: PlanPoint): PlanAcupoints {
  return { ...draft, points: draft.points.map((held, at) => (at === index ? point : held)) };
}

export function removePoint(draft: PlanAcupoints, index: number): PlanAcupoints {
  return { ...draft, points: draft.points.filter((_, at) => at !== index) };
}

/** The retention field: an empty entry removes `retention_min`, any number is stored as it is. */
export function withRetention(point: PlanPoint, entry: string): PlanPoint {
  const minutes = Number(entry);
  const { retention_min: _dropped, ...rest } = point;
  return entry.trim() === "" || !Number.isFinite(minutes) ? rest : { ...rest, retention_min: minutes };
}

/** A formula draft with nothing in it yet, for "Add formula". */
export function emptyFormula(): PlanFormula {
  return { herbs: [] };
}

export function addHerb(draft: PlanFormula): PlanFormula {
  return { ...draft, herbs: [...draft.herbs, { herb: "", dose: "" }] };
}

export function changeHerb(draft: PlanFormula, index: number, change: Partial<PlanHerb>): PlanFormula {
  return { ...draft, herbs: draft.herbs.map((herb, at) => (at === index ? { ...herb, ...change } : herb)) };
}

export function removeHerb(draft: PlanFormula, index: number): PlanFormula {
  return { ...draft, herbs: draft.herbs.filter((_, at) => at !== index) };
}

/**
 * The plan as `create_treatment_plan` takes it. A formula without herbs is left out: the set-up
 * offers no refills for it, and the host would schedule refills for any formula it is given.
 */
export function planCreate(
  setup: PlanSetup,
  drafts: { formula: PlanFormula | null; acupoints: PlanAcupoints | null },
  slot: { patientId: string; visitId: string; visitTime: string | null; visitDurationMin: number | null },
): TreatmentPlanCreate {
  const formula = hasHerbs(drafts.formula) ? draftText(drafts.formula) : undefined;
  const acupoints = draftText(drafts.acupoints);
  return {
    patient_id: slot.patientId,
    created_visit_id: slot.visitId,
    started_on: setup.startedOn,
    weeks: setup.weeks,
    ...(formula !== undefined && { formula_json: formula }),
    ...(acupoints !== undefined && { acupoints_json: acupoints }),
    acupuncture_cadence: setup.acupunctureCadence,
    herb_cadence_days: setup.herbCadenceDays,
    ...(slot.visitTime !== null && { visit_time: slot.visitTime }),
    ...(slot.visitDurationMin !== null && { visit_duration_min: slot.visitDurationMin }),
  };
}
