import { apiClient } from "../cloud/client";
import { errorText } from "../lib/error-text";
import { useLoad } from "../shell/use-load";
import { type AnyReferenceRecord, type ReferenceKind, lookupName, pickRecord, searchByKind } from "./reference-lookup";

export type RecordLookup =
  | { state: "loading" }
  | { state: "found"; record: AnyReferenceRecord }
  | { state: "notFound"; lookup: string }
  | { state: "failed"; message: string };

/**
 * Looks one record up by the name a caller shows. An answer is only taken while the same
 * kind and name are still asked for, so a dialog closed or re-aimed never shows a stale record.
 */
export function useReferenceRecord(kind: ReferenceKind, name: string): RecordLookup {
  const found = useLoad(async (): Promise<RecordLookup> => {
    const lookup = lookupName(name);
    const records = await searchByKind(apiClient, kind, lookup);
    const record = pickRecord(kind, Array.isArray(records) ? records : [], lookup);
    return record ? { state: "found", record } : { state: "notFound", lookup };
  }, [kind, name]);
  if (found.status === "ready") return found.value;
  if (found.status === "failed") return { state: "failed", message: errorText(found.error) };
  return { state: "loading" };
}
