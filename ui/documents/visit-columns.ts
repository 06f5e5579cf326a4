// Readers of the JSON texts a visit keeps in its columns (intake, diagnosis, billing codes).
// Stored text that is not valid JSON, or not of the expected shape, counts as absent.

import type { DiagnosisResult } from "../cloud/types";
import { isObject as isRecord, type JsonObject, parseStored } from "../lib/stored-json";

export interface Icd10Entry {
  code: string;
  description: string;
  rationale?: string;
}

export interface CptEntry {
  code: string;
  description: string;
  units: number;
  fee: number;
}

export type TextRecord = JsonObject;
export { isRecord, parseStored };

export function readRecord(text: string | null | undefined): TextRecord | null {
  const value = parseStored(text);
  return isRecord(value) ? value : null;
}

export function readTextList(text: string | null | undefined): string[] {
  const value = parseStored(text);
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

function textOf(record: TextRecord, key: string): string {
  const value = record[key];
  return typeof value === "string" ? value : typeof value === "number" ? String(value) : "";
}

export function readIcd10List(text: string | null | undefined): Icd10Entry[] {
  const value = parseStored(text);
  if (!Array.isArray(value)) return [];
  return value.filter(isRecord).map((entry) => ({ code: textOf(entry, "code"), description: textOf(entry, "description") }));
}

/** Units below 1 or unreadable become 1; a fee below 0 or unreadable becomes 0. */
export function readCptList(text: string | null | undefined): CptEntry[] {
  const value = parseStored(text);
  if (!Array.isArray(value)) return [];
  return value.filter(isRecord).map((entry) => ({
    code: textOf(entry, "code"),
    description: textOf(entry, "description"),
    units: wholeUnits(entry.units),
    fee: feeOf(entry.fee),
  }));
}

export function wholeUnits(value: unknown): number {
  const units = Math.trunc(Number(value));
  return Number.isFinite(units) && units >= 1 ? units : 1;
}

export function feeOf(value: unknown): number {
  const fee = typeof value === "string" && value.trim() === "" ? NaN : Number(value);
  return Number.isFinite(fee) && fee >= 0 ? fee : 0;
}

export function readDiagnosis(text: string | null | undefined): DiagnosisResult | null {
  const value = parseStored(text);
  if (!isRecord(value)) return null;
  const list = (key: string) => (Array.isArray(value[key]) ? (value[key] as unknown[]).filter(isRecord) : []);
  return {
    ...value,
    patterns: list("patterns"),
    herbal_treatment: list("herbal_treatment").map((herbal) => ({
      ...herbal,
      composition: Array.isArray(herbal.composition) ? herbal.composition.filter(isRecord) : [],
    })),
    ...(Array.isArray(value.acupuncture_treatment) ? { acupuncture_treatment: list("acupuncture_treatment") } : {}),
    safety_warnings: list("safety_warnings"),
  } as unknown as DiagnosisResult;
}

/** "{key}: {value}" for each entry holding non-empty text, joined with ", " (maps and flags drop out). */
export function recordEntries(record: TextRecord, skip: readonly string[] = []): string {
  return Object.entries(record)
    .filter(([key, value]) => !skip.includes(key) && typeof value === "string" && value !== "")
    .map(([key, value]) => `${key}: ${value as string}`)
    .join(", ");
}

/** The English twin when present and not empty, else the Chinese field. */
export function englishElse(english: string | undefined | null, chinese: string | undefined | null): string {
  return english ? english : (chinese ?? "");
}
