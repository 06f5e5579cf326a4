import { useEffect, useState } from "react";

import { apiClient } from "../cloud/client";
import { type AnyReferenceRecord, type ReferenceKind, lookupName, pickRecord, searchByKind } from "./reference-lookup";
import { errorText } from "../shell/error-text";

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
  const key = `${kind}\n${name}`;
  const [settled, setSettled] = useState<{ key: string; lookup: RecordLookup } | null>(null);

  useEffect(() => {
    let current = true;
    const lookup = lookupName(name);
    searchByKind(apiClient, kind, lookup).then(
      (records) => {
        if (!current) return;
        const record = pickRecord(kind, Array.isArray(records) ? records : [], lookup);
        setSettled({ key, lookup: record ? { state: "found", record } : { state: "notFound", lookup } });
      },
      (error: unknown) => {
        if (!current) return;
        setSettled({ key, lookup: { state: "failed", message: errorText(error) } });
      },
    );
    return () => {
      current = false;
    };
  }, [key, kind, name]);

  return settled?.key === key ? settled.lookup : { state: "loading" };
}
