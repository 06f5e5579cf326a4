// The host's refusal of an edit as a fake command throws it: "Conflict: " and the report.

import type { FieldConflict } from "../host/conflict";

/** One refused field: what the caller loaded, what is stored now, what it tried to write. */
export type RefusedField = [field: string, base: string | null, saved: string | null, yours: string | null];

export function conflictFailure(kind: string, id: string, ...fields: RefusedField[]): string {
  const report = {
    kind,
    id,
    version: 3,
    changed_by: "front_desk",
    changed_at: "2026-03-04T15:26:07+00:00",
    fields: fields.map(([field, base, saved, yours]): FieldConflict => ({ field, base, saved, yours })),
  };
  return `Conflict: ${JSON.stringify(report)}`;
}
