// The billing-code confirmation of a diagnosis: the suggested ICD-10 and CPT codes become ticked
// rows, CPT fees come from the clinic's default list, and the ticked rows become the visit's
// `icd10_codes` and `cpt_codes` arrays (read later by reports, claims and letters).

import type { DiagnosisResult } from "../cloud/types";
import { parseJson } from "./intake-records";

/** One element of a visit's `icd10_codes`. */
export interface Icd10CodeEntry {
  code: string;
  description: string;
  /** Present when the suggestion had one; never shown. */
  rationale?: string;
}

/** One element of a visit's `cpt_codes` and of the clinic's `default_cpt_codes`. */
export interface CptCodeEntry {
  code: string;
  description: string;
  units: number;
  /** US dollars per unit, as typed. */
  fee: number;
}

export interface CodeRow<E> {
  entry: E;
  ticked: boolean;
}

export interface BillingRows {
  icd10: CodeRow<Icd10CodeEntry>[];
  cpt: CodeRow<CptCodeEntry>[];
}

/** The clinic's default CPT list from its stored text; anything but a JSON array gives none. */
export function readDefaultCptCodes(stored: string | null | undefined): CptCodeEntry[] {
  const parsed = parseJson(stored);
  return Array.isArray(parsed)
    ? parsed.filter((item): item is CptCodeEntry => item !== null && typeof item === "object")
    : [];
}

/**
 * Every row ticked. Suggested CPT codes take the fee of the clinic's entry with the same code (0
 * without one); with no CPT suggestion the clinic's defaults are offered whole instead.
 */
export function billingRows(codes: NonNullable<DiagnosisResult["insurance_codes"]>, defaults: readonly CptCodeEntry[]): BillingRows {
  const icd10 = (codes.icd10_suggestions ?? []).map((suggestion) => ({
    entry: {
      code: suggestion.code,
      description: suggestion.description,
      ...(suggestion.rationale !== undefined && { rationale: suggestion.rationale }),
    },
    ticked: true,
  }));
  const suggested = codes.cpt_suggestions ?? [];
  const cpt =
    suggested.length > 0
      ? suggested.map((suggestion) => ({
          entry: {
            code: suggestion.code,
            description: suggestion.description,
            units: suggestion.units,
            fee: defaults.find((entry) => entry.code === suggestion.code)?.fee || 0,
          },
          ticked: true,
        }))
      : defaults.map((entry) => ({ entry: { ...entry }, ticked: true }));
  return { icd10, cpt };
}

/** The sum of units times fee over the ticked CPT rows. */
export function cptTotal(rows: readonly CodeRow<CptCodeEntry>[]): number {
  return rows.reduce((sum, row) => (row.ticked ? sum + row.entry.units * row.entry.fee : sum), 0);
}

/** Money as the interface shows it: "$" and two decimals. */
export function money(amount: number): string {
  return `$${amount.toFixed(2)}`;
}

/** The ticked rows in row order, without their tick marks: what `update_visit_billing` stores. */
export function confirmedCodes(rows: BillingRows): { icd10: Icd10CodeEntry[]; cpt: CptCodeEntry[] } {
  const ticked = <E>(list: readonly CodeRow<E>[]) => list.filter((row) => row.ticked).map((row) => row.entry);
  return { icd10: ticked(rows.icd10), cpt: ticked(rows.cpt) };
}

/** The rows with one row of one list replaced by `change(row)`. */
export function changeRow<K extends keyof BillingRows>(
  rows: BillingRows,
  list: K,
  index: number,
  change: (row: BillingRows[K][number]) => BillingRows[K][number],
): BillingRows {
  return { ...rows, [list]: rows[list].map((row, at) => (at === index ? change(row) : row)) };
}

/** A stored code list as a person reads it: the codes in order, with their units when more than one. */
export function codeListText(stored: string | null): string {
  const parsed = parseJson(stored);
  if (!Array.isArray(parsed)) return stored ?? "";
  return parsed
    .filter((item): item is { code: unknown; units?: unknown } => item !== null && typeof item === "object")
    .map(({ code, units }) => (typeof units === "number" && units > 1 ? `${String(code)} ×${units}` : String(code)))
    .join(", ");
}

/** Stored entries as rows, every one ticked; text that is not a list gives none. */
function storedRows<E>(stored: string | null): CodeRow<E>[] {
  const parsed = parseJson(stored);
  return Array.isArray(parsed)
    ? parsed.filter((item) => item !== null && typeof item === "object").map((entry) => ({ entry: entry as E, ticked: true }))
    : [];
}

/** The rows with one stored list (`icd10_codes` or `cpt_codes`) in place of what is ticked and typed. */
export function rowsWithSaved(rows: BillingRows, field: string, saved: string | null): BillingRows {
  if (field === "icd10_codes") return { ...rows, icd10: storedRows(saved) };
  if (field === "cpt_codes") return { ...rows, cpt: storedRows(saved) };
  return rows;
}
