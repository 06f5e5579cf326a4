// What the claim form works from and checks before writing: the claim's values read from the
// visit, the patient, the clinic profile and the payer, and the required-field rules of the form,
// checked in their fixed order when "Generate Claim File" is pressed.

import type { ApiClient } from "../cloud/api-client";
import type { ClinicProfile, Patient, Visit } from "../host/records";
import type { DictionaryKey } from "../i18n/keys";
import type { ClaimDiagnosis, ClaimInput, ClaimService } from "./claim-837p";
import type { ClaimFinding } from "./claim-scrubber";

export interface Payer {
  name: string;
  id: string;
}

const noPayer: Payer = { name: "", id: "" };

/**
 * The payer of the patient's plan, else of the patient's insurer, from the insurer directory.
 * Any failed look-up, or being offline, leaves both fields empty; the required-field rules then
 * name them.
 */
export async function loadPayer(
  cloud: Pick<ApiClient, "getPlan" | "getInsurer">,
  patient: Pick<Patient, "insurance_plan_id" | "insurance_id"> | null,
  offline = false,
): Promise<Payer> {
  if (offline) return noPayer;
  try {
    if (patient?.insurance_plan_id) {
      const plan = await cloud.getPlan(patient.insurance_plan_id);
      const insurer = await cloud.getInsurer(plan.insurer_id);
      return { name: plan.insurer_name ?? "", id: insurer.oa_payer_id ?? "" };
    }
    if (patient?.insurance_id) {
      const insurer = await cloud.getInsurer(patient.insurance_id);
      return { name: insurer.name ?? "", id: insurer.oa_payer_id ?? "" };
    }
  } catch {
    // The directory is unreachable or knows neither; the practitioner types the payer.
  }
  return noPayer;
}

function parsed(text: string | null | undefined): unknown {
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

const asRecord = (value: unknown): Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
const text = (value: unknown) => (typeof value === "string" ? value : value == null ? "" : String(value));

function entries(stored: string | null | undefined): Record<string, unknown>[] {
  const list = parsed(stored);
  return Array.isArray(list) ? list.filter((e) => typeof e === "object" && e !== null).map(asRecord) : [];
}

/** The visit's stored ICD-10 codes; unreadable text counts as none. */
export function readDiagnoses(stored: string | null | undefined): ClaimDiagnosis[] {
  return entries(stored).map((e) => ({ code: text(e.code), description: text(e.description) }));
}

/** The visit's stored CPT codes; units and fees that are not numbers stay NaN for the scrubber. */
export function readServices(stored: string | null | undefined): ClaimService[] {
  return entries(stored).map((e) => ({
    code: text(e.code),
    description: text(e.description),
    units: Number(e.units),
    fee: Number(e.fee),
  }));
}

/** The patient's address JSON; absent or unreadable text gives four empty members. */
export function readAddress(stored: string | null | undefined): Pick<ClaimInput, "street" | "city" | "state" | "zip"> {
  const address = asRecord(parsed(stored));
  return { street: text(address.street), city: text(address.city), state: text(address.state), zip: text(address.zip) };
}

/** The claim's values as the form opens with them. */
export function claimInputFrom(
  visit: Visit,
  patient: Patient | null,
  profile: ClinicProfile | null,
  payer: Payer,
): ClaimInput {
  const p = (field: keyof ClinicProfile) => text(profile?.[field]);
  return {
    clinic_name: p("clinic_name"),
    clinic_phone: p("clinic_phone"),
    npi_number: p("npi_number"),
    tax_id: p("tax_id"),
    oa_submitter_id: p("oa_submitter_id"),
    provider_first_name: p("provider_first_name"),
    provider_last_name: p("provider_last_name"),
    clinic_address_street: p("clinic_address_street"),
    clinic_address_city: p("clinic_address_city"),
    clinic_address_state: p("clinic_address_state"),
    clinic_address_zip: p("clinic_address_zip"),
    first_name: text(patient?.first_name),
    last_name: text(patient?.last_name),
    dob: text(patient?.dob),
    gender: text(patient?.gender),
    insurance_policy: text(patient?.insurance_policy),
    insurance_group: text(patient?.insurance_group),
    ...readAddress(patient?.address),
    payer_name: payer.name,
    payer_id: payer.id,
    service_date: visit.date,
    icd10_codes: readDiagnoses(visit.icd10_codes),
    cpt_codes: readServices(visit.cpt_codes),
    prior_auth: "",
  };
}

type ClaimField = ClaimFinding["field"];

interface RequiredRule {
  /** The field key shown in bold in the error box. */
  key: DictionaryKey;
  message: DictionaryKey;
  /** The fields drawn with a red border while the rule fails. */
  fields: readonly ClaimField[];
}

// Emptiness is tested on the text as typed: a field of spaces passes here (the scrubber then
// finds that it holds nothing the claim can carry).
const requiredRules: readonly RequiredRule[] = [
  { key: "claim.errorKey.npi", message: "claim.error.npi", fields: ["npi_number"] },
  { key: "claim.errorKey.taxId", message: "claim.error.taxId", fields: ["tax_id"] },
  { key: "claim.errorKey.submitterId", message: "claim.error.submitterId", fields: ["oa_submitter_id"] },
  {
    key: "claim.errorKey.providerName",
    message: "claim.error.providerName",
    fields: ["provider_first_name", "provider_last_name"],
  },
  {
    key: "claim.errorKey.clinicAddress",
    message: "claim.error.clinicAddress",
    fields: ["clinic_address_street", "clinic_address_city", "clinic_address_state", "clinic_address_zip"],
  },
  { key: "claim.errorKey.clinicName", message: "claim.error.clinicName", fields: ["clinic_name"] },
  { key: "claim.errorKey.clinicPhone", message: "claim.error.clinicPhone", fields: ["clinic_phone"] },
  { key: "claim.errorKey.patientName", message: "claim.error.patientName", fields: ["first_name", "last_name"] },
  { key: "claim.errorKey.patientDob", message: "claim.error.patientDob", fields: ["dob"] },
  { key: "claim.errorKey.memberId", message: "claim.error.memberId", fields: ["insurance_policy"] },
  {
    key: "claim.errorKey.patientAddress",
    message: "claim.error.patientAddress",
    fields: ["street", "city", "state", "zip"],
  },
  { key: "claim.errorKey.payerId", message: "claim.error.payerId", fields: ["payer_id"] },
  { key: "claim.errorKey.payerName", message: "claim.error.payerName", fields: ["payer_name"] },
  { key: "claim.errorKey.icd10", message: "claim.error.icd10", fields: ["icd10_codes"] },
  { key: "claim.errorKey.cpt", message: "claim.error.cpt", fields: ["cpt_codes"] },
];

export type ClaimError = RequiredRule;

function isEmpty(input: ClaimInput, field: ClaimField): boolean {
  const value = input[field];
  return typeof value === "string" ? value === "" : value.length === 0;
}

/** The required-field rules the claim fails, in their fixed order. */
export function requiredFieldErrors(input: ClaimInput): ClaimError[] {
  return requiredRules.filter((rule) => rule.fields.some((field) => isEmpty(input, field)));
}

/** Every field the form marks: those of the failed rules and those with a finding. */
export function markedFields(errors: readonly ClaimError[], findings: readonly ClaimFinding[]): Set<ClaimField> {
  return new Set([...errors.flatMap((error) => error.fields), ...findings.map((finding) => finding.field)]);
}
