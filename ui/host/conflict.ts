// An edit refused because another seat saved the same field meanwhile. The host fails the
// command with "Conflict: " and one JSON object; nothing of the edit was written.

/** What the caller loaded for each field it changes; an empty field as null. */
export type EditBase = Record<string, string | number | null>;

export interface FieldConflict {
  field: string;
  /** What the caller loaded. */
  base: string | null;
  /** What is stored now, saved meanwhile by another seat. */
  saved: string | null;
  /** What the caller tried to write. */
  yours: string | null;
}

export interface EditConflict {
  kind: string;
  id: string;
  version: number;
  /** The login role on a clinic server, the signed-in practitioner on this computer. */
  changed_by: string | null;
  /** RFC 3339, UTC. */
  changed_at: string | null;
  fields: FieldConflict[];
}

const prefix = "Conflict: ";

const isText = (value: unknown): value is string | null => value === null || typeof value === "string";

function isFieldConflict(value: unknown): value is FieldConflict {
  if (typeof value !== "object" || value === null) return false;
  const field = value as Record<string, unknown>;
  return typeof field.field === "string" && isText(field.base) && isText(field.saved) && isText(field.yours);
}

/** The conflict a failure reports, or null for any other failure (or a malformed report). */
export function parseConflict(failure: unknown): EditConflict | null {
  const text = failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";
  if (!text.startsWith(prefix)) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text.slice(prefix.length));
  } catch {
    return null;
  }
  if (typeof parsed !== "object" || parsed === null) return null;
  const conflict = parsed as Record<string, unknown>;
  if (
    typeof conflict.kind !== "string" ||
    typeof conflict.id !== "string" ||
    typeof conflict.version !== "number" ||
    !isText(conflict.changed_by) ||
    !isText(conflict.changed_at) ||
    !Array.isArray(conflict.fields) ||
    !conflict.fields.every(isFieldConflict)
  )
    return null;
  return conflict as unknown as EditConflict;
}
