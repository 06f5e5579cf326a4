// Display rules shared by every reference view: which of a record's two names leads, which
// language variant of an acupoint field is shown, and how list-valued fields read as text.

import type { Locale } from "../i18n/i18n";

export interface NamedRecord {
  name_cn?: string;
  name_en?: string;
}

export interface DisplayNames {
  main: string;
  /** Empty when there is none to show. */
  secondary: string;
}

/** In English a non-empty English name leads and the Chinese one follows; otherwise the reverse. */
export function displayNames(record: NamedRecord, locale: Locale): DisplayNames {
  const chinese = record.name_cn ?? "";
  const english = record.name_en ?? "";
  return locale === "en" && english !== ""
    ? { main: english, secondary: chinese }
    : { main: chinese, secondary: english };
}

/** Cards: the English variant only when it has text, so a blank translation falls back. */
export function cardVariant<T>(chinese: T | undefined, english: T | undefined, locale: Locale): T | undefined {
  return locale === "en" && !isBlank(english) ? english : chinese;
}

/**
 * The detail dialog and the acupoint card's actions: in English the English variant wins
 * whenever the service sent it at all, even empty, which then hides the row.
 */
export function presentVariant<T>(chinese: T | undefined, english: T | undefined, locale: Locale): T | undefined {
  return locale === "en" && english !== undefined && english !== null ? english : chinese;
}

function isBlank(value: unknown): boolean {
  if (value === undefined || value === null || value === "") return true;
  return Array.isArray(value) && value.length === 0;
}

/** A field the service documents as a list but may send as a single text. */
export function asList(value: unknown): string[] {
  if (Array.isArray(value)) return value.map(String);
  return typeof value === "string" && value !== "" ? [value] : [];
}

/** A list joined for reading; a single text stays as it came. */
export function joinedText(value: unknown, separator: string): string {
  if (Array.isArray(value)) return value.map(String).join(separator);
  return typeof value === "string" ? value : "";
}

/** One ingredient as a chip reads: herb and dosage, or a plain entry's own text. */
export function ingredientLabel(entry: unknown): string {
  if (entry !== null && typeof entry === "object" && !Array.isArray(entry)) {
    const { herb, dosage } = entry as { herb?: unknown; dosage?: unknown };
    return `${herb ?? ""} ${dosage ?? ""}`.trim();
  }
  return String(entry);
}

export type CompositionView = { chips: string[] } | { text: string } | null;

/** A composition that is not a list is still shown, as its JSON text, so no data goes missing. */
export function compositionView(composition: unknown): CompositionView {
  if (composition === undefined || composition === null) return null;
  if (Array.isArray(composition)) {
    return composition.length > 0 ? { chips: composition.map(ingredientLabel) } : null;
  }
  return { text: JSON.stringify(composition) };
}

/** The acupoint card and the detail dialog's actions, by language. */
export function acupointActionsText(
  point: { actions?: unknown; actions_en?: unknown },
  locale: Locale,
): string {
  return joinedText(presentVariant(point.actions, point.actions_en, locale), locale === "en" ? "; " : "、");
}

/** Dialog chips: the English list only when it has entries. */
export function acupointActionChips(point: { actions?: unknown; actions_en?: unknown }, locale: Locale): string[] {
  const english = point.actions_en;
  return locale === "en" && Array.isArray(english) && english.length > 0 ? asList(english) : asList(point.actions);
}

export const bookTitle = (title: string) => `《${title}》`;
