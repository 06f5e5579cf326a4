// What an edit of a loaded record sends beside its values (the fields it writes, each with the
// value it was loaded with), and what a screen takes from a refusal.

import type { EditBase, EditConflict, FieldConflict } from "./conflict";

export type FieldValue = string | number | null;
type Values<K extends string> = Partial<Record<K, FieldValue | undefined>>;

/** The fields an edit writes, and what was loaded for each. */
export interface Edit<K extends string, T extends FieldValue = string | null> {
  data: Partial<Record<K, T | "">>;
  base: EditBase;
}

const same = (a: FieldValue | undefined, b: FieldValue | undefined) => String(a ?? "") === String(b ?? "");

/**
 * The fields in which `mine` differs from `untouched` (what the screen would write had nothing
 * been changed), each with what `loaded` held for it. An emptied field is sent as "" so that it
 * is cleared; fields left as they were are not sent, so what another seat saved in them stays.
 */
export function changedFields<K extends string, T extends FieldValue>(
  keys: readonly K[],
  loaded: Values<K>,
  untouched: Partial<Record<K, T | undefined>>,
  mine: Partial<Record<K, T | undefined>>,
): Edit<K, T> {
  const data: Partial<Record<K, T | "">> = {};
  const base: EditBase = {};
  for (const key of keys) {
    if (same(mine[key], untouched[key])) continue;
    data[key] = mine[key] ?? "";
    base[key] = loaded[key] ?? null;
  }
  return { data, base };
}

/**
 * The base of a command that writes every one of `keys` whether changed or not: each loaded
 * value. A field changed only by another seat then comes back in the refusal as one to take.
 */
export function loadedBase<K extends string>(keys: readonly K[], loaded: Values<K>): EditBase {
  return Object.fromEntries(keys.map((key) => [key, loaded[key] ?? null]));
}

/** A field written as it was loaded: only the other seat changed it. */
const leftAsLoaded = (field: FieldConflict) => field.yours === field.base;

/** The refusal's fields the caller changed, to ask about; null when it changed none of them. */
export function fieldsToAsk(conflict: EditConflict): EditConflict | null {
  const fields = conflict.fields.filter((field) => !leftAsLoaded(field));
  return fields.length > 0 ? { ...conflict, fields } : null;
}

/**
 * The fields whose saved value goes into the form: every one the caller left as loaded, and
 * those answered "theirs". Answers may be missing while nothing has been asked yet.
 */
export function fieldsToTake(
  conflict: EditConflict,
  choices: Readonly<Record<string, "mine" | "theirs">> = {},
): FieldConflict[] {
  return conflict.fields.filter((field) => leftAsLoaded(field) || choices[field.field] === "theirs");
}

/**
 * The loaded record with each of the refusal's fields as stored now: the base of the next save.
 * Only the record's `fields` are taken (by default the keys it has); a field the record holds as
 * a number is given back as one.
 */
export function storedAfterConflict<T extends object>(
  loaded: T,
  conflict: EditConflict,
  fields: readonly string[] = Object.keys(loaded),
): T {
  const next = { ...loaded } as Record<string, unknown>;
  for (const { field, saved } of conflict.fields) {
    if (!fields.includes(field)) continue;
    next[field] = typeof next[field] === "number" && saved !== null && saved.trim() !== "" ? Number(saved) : saved;
  }
  return next as unknown as T;
}
