// How the detail dialog turns the name a caller shows into one record of the reference.

import type { ApiClient } from "../cloud/api-client";
import type { Acupoint, Formula, Herb } from "../cloud/types";

export type ReferenceKind = "herb" | "formula" | "acupoint";

export type ReferenceRecord<K extends ReferenceKind> = K extends "herb"
  ? Herb
  : K extends "formula"
    ? Formula
    : Acupoint;

export type AnyReferenceRecord = Herb | Formula | Acupoint;

// Callers show names such as "Zusanli (足三里)"; the reference is keyed by the Chinese name,
// which they put in brackets of either width.
const bracketed = /[(（](.*?)[)）]/s;

export function lookupName(name: string): string {
  const inside = bracketed.exec(name);
  return inside ? inside[1].trim() : name;
}

/**
 * Herbs and points must match the Chinese name exactly; a formula matches when its name
 * starts the lookup name, so a modified formula (小柴胡汤加减) finds its base. Otherwise the
 * service's best hit stands.
 */
export function pickRecord<T extends AnyReferenceRecord>(
  kind: ReferenceKind,
  records: readonly T[],
  lookup: string,
): T | undefined {
  const matches =
    kind === "formula"
      ? (record: T) => Boolean(record.name_cn) && lookup.startsWith(record.name_cn)
      : (record: T) => record.name_cn === lookup;
  return records.find(matches) ?? records[0];
}

/** Asks the service for the lookup name alone, with no other filter. */
export function searchByKind(
  client: Pick<ApiClient, "searchHerbs" | "searchFormulas" | "searchAcupoints">,
  kind: ReferenceKind,
  lookup: string,
): Promise<AnyReferenceRecord[]> {
  const filter = { q: lookup };
  switch (kind) {
    case "herb":
      return client.searchHerbs(filter);
    case "formula":
      return client.searchFormulas(filter);
    case "acupoint":
      return client.searchAcupoints(filter);
  }
}
