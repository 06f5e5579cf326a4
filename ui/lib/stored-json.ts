// Reading the JSON texts kept in text columns (a visit's intake and diagnosis, a plan's formula
// and points). They are written by other screens and may be absent, damaged or of an older
// shape, so every reader here is lenient: what does not parse, or is not of the expected kind,
// counts as absent and never breaks a screen.

export type JsonObject = Record<string, unknown>;

/** The parsed text; undefined when it is absent, empty or not valid JSON. */
export function parseStored(text: string | null | undefined): unknown {
  if (!text) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export function isObject(value: unknown): value is JsonObject {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

/** The stored object, or null when the text does not hold one. */
export function storedObject(text: string | null | undefined): JsonObject | null {
  const parsed = parseStored(text);
  return isObject(parsed) ? parsed : null;
}

/** The objects of a list, skipping any entry that is not one; empty when `value` is not a list. */
export function objectList(value: unknown): JsonObject[] {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

/** The stored list's objects; empty when the text does not hold a list. */
export function storedList(text: string | null | undefined): JsonObject[] {
  return objectList(parseStored(text));
}

/** A member that is a non-empty text, else undefined. */
export function textOf(object: JsonObject, key: string): string | undefined {
  const value = object[key];
  return typeof value === "string" && value !== "" ? value : undefined;
}
