import { type Edit, changedFields } from "../host/edit-base";
import type { ClinicProfileFields, ClinicProfileUpdate } from "../host/records";
import { readNumber } from "../shell/number-entry";

/** One default CPT code, the element of the clinic's `default_cpt_codes` list. */
export interface CptCodeEntry {
  code: string;
  description: string;
  units: number;
  fee: number;
}

/** Shown when nothing usable is stored; nothing is stored until the practitioner saves. */
export const builtInCptRows: readonly CptCodeEntry[] = [
  { code: "97810", description: "Acupuncture, initial 15 min", units: 1, fee: 80 },
  { code: "97811", description: "Acupuncture, each addl 15 min", units: 3, fee: 50 },
];

/** The text fields of the form, named after the profile fields they load from and save to. */
export const settingsTextFields = [
  "clinic_name",
  "clinic_address_street",
  "clinic_address_city",
  "clinic_address_state",
  "clinic_address_zip",
  "clinic_phone",
  "clinic_fax",
  "provider_first_name",
  "provider_last_name",
  "provider_credentials",
  "npi_number",
  "state_license",
  "tax_id",
  "oa_submitter_id",
] as const;

export type SettingsTextField = (typeof settingsTextFields)[number];
export type SettingsTexts = Record<SettingsTextField, string>;

export function textsFromProfile(profile: Partial<ClinicProfileFields> | null): SettingsTexts {
  return Object.fromEntries(settingsTextFields.map((f) => [f, profile?.[f] ?? ""])) as SettingsTexts;
}

/** The stored rows when they form a non-empty array, else a fresh copy of the built-in rows. */
export function readCptRows(stored: string | null | undefined): CptCodeEntry[] {
  if (stored) {
    try {
      const parsed: unknown = JSON.parse(stored);
      if (Array.isArray(parsed) && parsed.length > 0) return parsed as CptCodeEntry[];
    } catch {
      // Unreadable text falls back to the built-in rows and is overwritten on the next save.
    }
  }
  return builtInCptRows.map((row) => ({ ...row }));
}

/** A units entry as a whole number; anything that does not read as a non-zero whole number is 1. */
export function readUnits(entry: string): number {
  return readNumber(entry, { whenNotANumber: 1, wholeNumber: true, zeroIsNotANumber: true });
}

/** A fee entry in dollars; anything that does not read as a non-zero number is 0. */
export function readFee(entry: string): number {
  return readNumber(entry, { whenNotANumber: 0 });
}

const joinFilled = (parts: string[], separator: string) => parts.filter((p) => p !== "").join(separator);

/** "1 Elm St, Napa, 94558": the street, then city, state and ZIP, empty parts left out. */
export function composeAddress(texts: Pick<SettingsTexts, "clinic_address_street" | "clinic_address_city" | "clinic_address_state" | "clinic_address_zip">): string {
  const locality = joinFilled([texts.clinic_address_city, texts.clinic_address_state, texts.clinic_address_zip], ", ");
  return joinFilled([texts.clinic_address_street, locality], ", ");
}

export function composeProviderName(texts: Pick<SettingsTexts, "provider_first_name" | "provider_last_name">): string {
  return joinFilled([texts.provider_first_name, texts.provider_last_name], " ");
}

/** Every field of the profile as the form writes it, in the host's order. */
function profileFields(texts: SettingsTexts, rows: readonly CptCodeEntry[]): Required<Record<keyof ClinicProfileUpdate, string>> {
  return {
    clinic_name: texts.clinic_name,
    clinic_address: composeAddress(texts),
    clinic_address_street: texts.clinic_address_street,
    clinic_address_city: texts.clinic_address_city,
    clinic_address_state: texts.clinic_address_state,
    clinic_address_zip: texts.clinic_address_zip,
    clinic_phone: texts.clinic_phone,
    clinic_fax: texts.clinic_fax,
    provider_name: composeProviderName(texts),
    provider_first_name: texts.provider_first_name,
    provider_last_name: texts.provider_last_name,
    provider_credentials: texts.provider_credentials,
    npi_number: texts.npi_number,
    state_license: texts.state_license,
    tax_id: texts.tax_id,
    oa_submitter_id: texts.oa_submitter_id,
    default_cpt_codes: JSON.stringify(rows.map(({ code, description, units, fee }) => ({ code, description, units, fee }))),
  };
}

/** The profile's fields, in the order the host keeps them. */
export const profileKeys = Object.keys(profileFields(textsFromProfile(null), [])) as (keyof ClinicProfileUpdate)[];

/**
 * The save record in the profile's field order: empty texts are left out (the host then clears
 * them), the code list is always sent.
 */
export function buildProfileUpdate(texts: SettingsTexts, rows: readonly CptCodeEntry[]): ClinicProfileUpdate {
  return Object.fromEntries(Object.entries(profileFields(texts, rows)).filter(([, value]) => value !== ""));
}

/**
 * What saving the form over the `loaded` profile changes: the fields in which it differs from
 * what the untouched form would write, with their loaded values. The code list counts as changed
 * whenever its stored text is not the form's, so a clinic's first save stores the built-in rows.
 */
export function profileEdit(
  loaded: Partial<ClinicProfileFields> | null,
  texts: SettingsTexts,
  rows: readonly CptCodeEntry[],
): Edit<keyof ClinicProfileUpdate> {
  const untouched = { ...buildProfileUpdate(textsFromProfile(loaded), []), default_cpt_codes: loaded?.default_cpt_codes };
  return changedFields(profileKeys, loaded ?? {}, untouched, buildProfileUpdate(texts, rows));
}

/** A code row as typed: units and fee stay text until the save reads them. */
export interface CptRowDraft {
  code: string;
  description: string;
  units: string;
  fee: string;
}

export const blankCptRow: CptRowDraft = { code: "", description: "", units: "1", fee: "0" };

export function draftsFromEntries(entries: readonly CptCodeEntry[]): CptRowDraft[] {
  const text = (value: unknown) => (value === null || value === undefined ? "" : String(value));
  return entries.map((e) => ({
    code: text(e.code),
    description: text(e.description),
    units: text(e.units),
    fee: text(e.fee),
  }));
}

export function entriesFromDrafts(drafts: readonly CptRowDraft[]): CptCodeEntry[] {
  return drafts.map((d) => ({
    code: d.code,
    description: d.description,
    units: readUnits(d.units),
    fee: readFee(d.fee),
  }));
}
