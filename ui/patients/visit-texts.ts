// What the patient screens read from a stored visit: its diagnosis in the interface language and
// the time it is listed under.

import type { Locale } from "../i18n/i18n";
import type { Visit } from "../host/records";
import { type JsonObject, objectList, storedObject, textOf } from "../lib/stored-json";

/** The stored diagnosis, or null when the visit has none or it does not parse. */
export function storedDiagnosis(visit: Pick<Visit, "diagnosis">): JsonObject | null {
  return storedObject(visit.diagnosis);
}

/**
 * A bilingual name by the interface language: in English the English twin when present, else the
 * Chinese name; in Chinese the Chinese name, else the English twin.
 */
export function bilingualName(entry: JsonObject, cnKey: string, enKey: string, locale: Locale): string {
  const cn = textOf(entry, cnKey);
  const en = textOf(entry, enKey);
  return (locale === "en" ? (en ?? cn) : (cn ?? en)) ?? "";
}

/** A bilingual text field: in English its `_en` twin when present and not empty, else the field. */
export function localText(entry: JsonObject, key: string, locale: Locale): string {
  return (locale === "en" ? textOf(entry, `${key}_en`) : undefined) ?? textOf(entry, key) ?? "";
}

export function patternName(pattern: JsonObject, locale: Locale): string {
  return bilingualName(pattern, "pattern_name_cn", "pattern_name_en", locale);
}

/** The first pattern's name, or undefined when the diagnosis holds no patterns. */
export function primaryPatternName(visit: Pick<Visit, "diagnosis">, locale: Locale): string | undefined {
  const first = objectList(storedDiagnosis(visit)?.patterns)[0];
  return first ? patternName(first, locale) || undefined : undefined;
}

const pad = (n: number) => String(n).padStart(2, "0");

/** The visit's time of day, or when it has none the local HH:MM of its creation. */
export function visitTimeText(visit: Pick<Visit, "time" | "created_at">): string {
  if (visit.time) return visit.time;
  const created = new Date(visit.created_at);
  return Number.isNaN(created.getTime()) ? "" : `${pad(created.getHours())}:${pad(created.getMinutes())}`;
}
