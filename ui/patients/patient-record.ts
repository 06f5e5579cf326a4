import { HostError } from "../host/bridge";
import type { EditBase, EditConflict } from "../host/conflict";
import { changedFields, storedAfterConflict } from "../host/edit-base";
import type { CardSide, Patient, PatientCreate, PatientUpdate } from "../host/records";
import { errorText } from "../lib/error-text";

/** The form's fields; each is text as typed. */
export const formFields = [
  "first_name",
  "last_name",
  "dob",
  "gender",
  "constitution",
  "allergies",
  "notes",
  "phone",
  "email",
  "street",
  "city",
  "state",
  "zip",
  "insurance_id",
  "insurance_plan_id",
  "insurance_policy",
  "insurance_group",
  "chronic_conditions",
  "surgeries",
  "medications",
  "family_history",
  "ec_name",
  "ec_phone",
  "ec_relationship",
] as const;

export type FormField = (typeof formFields)[number];
export type FormValues = Record<FormField, string>;

type PackedKey = "address" | "medical_history" | "emergency_contact";

// Each JSON text kept on the patient: its members in order, and the form field behind each.
const packedGroups: Record<PackedKey, readonly (readonly [member: string, field: FormField])[]> = {
  address: [
    ["street", "street"],
    ["city", "city"],
    ["state", "state"],
    ["zip", "zip"],
  ],
  medical_history: [
    ["chronic_conditions", "chronic_conditions"],
    ["surgeries", "surgeries"],
    ["medications", "medications"],
    ["family_history", "family_history"],
  ],
  emergency_contact: [
    ["name", "ec_name"],
    ["phone", "ec_phone"],
    ["relationship", "ec_relationship"],
  ],
};

// The keys of a saved record after `name`, in the order they are written.
const recordKeys = [
  "first_name",
  "last_name",
  "dob",
  "gender",
  "constitution",
  "allergies",
  "notes",
  "phone",
  "email",
  "address",
  "insurance_id",
  "insurance_plan_id",
  "insurance_policy",
  "insurance_group",
  "medical_history",
  "emergency_contact",
  "insurance_card_front",
  "insurance_card_back",
] as const satisfies readonly (keyof PatientCreate)[];

const isPacked = (key: string): key is PackedKey => Object.hasOwn(packedGroups, key);

// Form fields stored on the patient under their own names.
type PlainField = FormField & (typeof recordKeys)[number];
const plainFields = formFields.filter((field): field is PlainField =>
  (recordKeys as readonly string[]).includes(field),
);

export function emptyValues(): FormValues {
  return Object.fromEntries(formFields.map((f) => [f, ""])) as FormValues;
}

/** Members of a stored JSON text; text that is absent or not a JSON object gives none. */
function unpack(text: string | null): Record<string, unknown> {
  if (!text) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return parsed !== null && typeof parsed === "object" && !Array.isArray(parsed)
      ? (parsed as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

export function valuesFromPatient(patient: Patient): FormValues {
  const values = emptyValues();
  for (const field of plainFields) values[field] = patient[field] ?? "";
  for (const [key, members] of Object.entries(packedGroups) as [PackedKey, (typeof packedGroups)[PackedKey]][]) {
    const stored = unpack(patient[key]);
    for (const [member, field] of members) {
      const value = stored[member];
      values[field] = typeof value === "string" || typeof value === "number" ? String(value) : "";
    }
  }
  return values;
}

/** The JSON text of a group with every member present, or nothing when all are empty. */
export function packGroup(values: FormValues, key: PackedKey): string | undefined {
  const members = packedGroups[key];
  if (members.every(([, field]) => values[field] === "")) return undefined;
  return JSON.stringify(Object.fromEntries(members.map(([member, field]) => [member, values[field]])));
}

export type CardRefs = Partial<Record<CardSide, string | null>>;

/** The display name: first and last name joined by one space, leaving out an empty one. */
export function joinedName(values: FormValues): string {
  return [values.first_name, values.last_name].filter((part) => part !== "").join(" ");
}

function recordValue(key: (typeof recordKeys)[number], values: FormValues, cards: CardRefs): string | undefined {
  if (key === "insurance_card_front") return cards.front ?? undefined;
  if (key === "insurance_card_back") return cards.back ?? undefined;
  return isPacked(key) ? packGroup(values, key) : values[key];
}

/** The record to store, keys in their written order; an empty text leaves its key out. */
export function buildRecord(values: FormValues, cards: CardRefs): PatientCreate {
  const record: PatientCreate = { name: joinedName(values) };
  for (const key of recordKeys) {
    const value = recordValue(key, values, cards);
    if (value) record[key] = value;
  }
  return record;
}

/** An edit of a loaded patient: only the fields it changes, and what was loaded for each. */
export interface PatientEdit {
  data: PatientUpdate;
  base: EditBase;
}

const editedKeys = ["name", ...recordKeys] as const;

/**
 * What saving `record` over the `loaded` patient changes: the keys in which it differs from the
 * record the untouched form would write (so a stored text the form cannot show, such as an
 * address that is not a JSON group, is left alone). Fields left as loaded are not sent, so what
 * another computer saved in them meanwhile stays; an emptied field is sent as "" so that it is
 * cleared.
 */
export function patientEdit(loaded: Patient, record: PatientCreate): PatientEdit {
  const untouched = buildRecord(valuesFromPatient(loaded), {
    front: loaded.insurance_card_front,
    back: loaded.insurance_card_back,
  });
  return changedFields(editedKeys, loaded, untouched, record);
}

/** The loaded patient with each field of the conflict as it was saved meanwhile. */
export function loadedAfterConflict(loaded: Patient, conflict: EditConflict): Patient {
  return storedAfterConflict(loaded, conflict, editedKeys);
}

/** The form with one stored field taken as saved: its own input, or every member of a group. */
export function takeSaved(values: FormValues, field: string, saved: string | null): FormValues {
  if (isPacked(field)) {
    const stored = unpack(saved);
    const next = { ...values };
    for (const [member, formField] of packedGroups[field]) {
      const value = stored[member];
      next[formField] = typeof value === "string" || typeof value === "number" ? String(value) : "";
    }
    return next;
  }
  if ((plainFields as readonly string[]).includes(field)) return { ...values, [field]: saved ?? "" };
  return values;
}

/** A stored value as a person reads it: a group's members joined, other text as it is. */
export function storedValueText(field: string, value: string | null): string {
  if (!isPacked(field)) return value ?? "";
  const stored = unpack(value);
  return packedGroups[field]
    .map(([member]) => stored[member])
    .filter((member) => typeof member === "string" || typeof member === "number")
    .map(String)
    .filter((member) => member.trim() !== "")
    .join(", ");
}

/** Both names must hold something other than spaces. */
export function namesGiven(values: FormValues): boolean {
  return values.first_name.trim() !== "" && values.last_name.trim() !== "";
}

/** The part of a file name after its last dot; the whole name without a dot; "jpg" if empty. */
export function cardExtension(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  const extension = dot < 0 ? fileName : fileName.slice(dot + 1);
  return extension === "" ? "jpg" : extension;
}

/** A failure as the patient screens show it: the host's message as it came, other errors by type. */
export function patientErrorText(error: unknown): string {
  if (error instanceof Error && !(error instanceof HostError)) return `Error: ${error.message}`;
  return errorText(error, String(error));
}
