// What the letters screen sends to have a letter written, and the sections it gets back.

import type { DiagnosisResult, InsurancePlan, LetterRequest, LetterType } from "../cloud/types";
import type { ClinicProfile, Patient, PlanSession } from "../host/records";
import { englishElse, recordEntries, type CptEntry, type Icd10Entry, type TextRecord } from "./visit-columns";

export const letterSectionKeys: Readonly<Record<LetterType, readonly string[]>> = {
  prior_auth: ["re_line", "introduction", "clinical_presentation", "medical_necessity", "treatment_plan", "conclusion"],
  appeal: ["re_line", "introduction", "denial_rebuttal", "clinical_evidence", "regulatory_support", "conclusion"],
};

export const defaultSessionsRequested = 12;
export const defaultTreatmentFrequency = "2x/week for 6 weeks";

/** The one-line address when set, else the address parts that are filled, joined with ", ". */
export function clinicAddress(profile: ClinicProfile | null): string {
  if (!profile) return "";
  if (profile.clinic_address?.trim()) return profile.clinic_address;
  return [profile.clinic_address_street, profile.clinic_address_city, profile.clinic_address_state, profile.clinic_address_zip]
    .filter((part): part is string => !!part?.trim())
    .join(", ");
}

export function treatmentSummary(diagnosis: DiagnosisResult | null): string {
  if (!diagnosis) return "";
  const points = (diagnosis.acupuncture_treatment ?? [])
    .map((point) => {
      const code = point.point_code ? ` (${point.point_code})` : "";
      return `${englishElse(point.point_name_en, point.point_name_cn)}${code}: ${englishElse(point.indication_en, point.indication)}`;
    })
    .join("; ");
  const herbal = diagnosis.herbal_treatment[0];
  const formula = herbal ? `Formula: ${englishElse(herbal.formula_name_en, herbal.formula_name_cn)}` : "";
  return [points, formula].filter((line) => line !== "").join("\n");
}

export function tonguePulse(tongue: TextRecord | null, pulse: TextRecord | null): string {
  const parts: string[] = [];
  if (tongue) parts.push(`Tongue: ${recordEntries(tongue)}`);
  if (pulse) parts.push(`Pulse: ${recordEntries(pulse)}`);
  return parts.join("; ");
}

export interface LetterInput {
  kind: LetterType;
  patient: Patient;
  chiefComplaint: string | null;
  diagnosis: DiagnosisResult | null;
  tongue: TextRecord | null;
  pulse: TextRecord | null;
  painPre: number | null;
  painPost: number | null;
  icd10: readonly Icd10Entry[];
  cpt: readonly CptEntry[];
  sessionsRequested: number;
  treatmentFrequency: string;
  denialReason: string;
  denialDate: string;
  claimReference: string;
  insurerName: string;
  plan: InsurancePlan | null;
  profile: ClinicProfile | null;
}

function isEmptyValue(value: unknown): boolean {
  if (value === undefined || value === null || value === "") return true;
  if (Array.isArray(value)) return value.length === 0;
  return typeof value === "object" && Object.keys(value).length === 0;
}

/** Texts and rules without a value are left out; both code lists always go, fees never. */
export function buildLetterRequest(input: LetterInput): LetterRequest {
  const { profile } = input;
  const request: LetterRequest = {
    letter_type: input.kind,
    patient_name: input.patient.name,
    diagnosis_codes: input.icd10.map(({ code, description }) => ({ code, description })),
    cpt_codes: input.cpt.map(({ code, description, units }) => ({ code, description, units })),
  };
  const optional: Partial<Record<keyof LetterRequest, unknown>> = {
    patient_dob: input.patient.dob,
    chief_complaint: input.chiefComplaint,
    treatment_summary: treatmentSummary(input.diagnosis),
    tongue_pulse: tonguePulse(input.tongue, input.pulse),
  };
  if (input.painPre !== null) {
    request.pain_scores = input.painPost !== null ? { pre: input.painPre, post: input.painPost } : { pre: input.painPre };
  }
  if (input.kind === "prior_auth") {
    request.sessions_requested = input.sessionsRequested;
    request.treatment_frequency = input.treatmentFrequency;
  } else {
    optional.denial_reason = input.denialReason;
    optional.denial_date = input.denialDate;
    optional.claim_reference = input.claimReference;
  }
  Object.assign(optional, {
    insurer_name: input.insurerName,
    prior_auth_rules: input.plan?.prior_auth_rules,
    provider_name: profile?.provider_name,
    provider_credentials: profile?.provider_credentials,
    provider_npi: profile?.npi_number,
    clinic_name: profile?.clinic_name,
    clinic_phone: profile?.clinic_phone,
    clinic_fax: profile?.clinic_fax,
    clinic_address: clinicAddress(profile),
  });
  for (const [key, value] of Object.entries(optional)) {
    if (!isEmptyValue(value)) (request as unknown as TextRecord)[key] = value;
  }
  return request;
}

export interface RequestedServices {
  sessionsRequested: number;
  treatmentFrequency: string | null;
}

/** From the active plan's acupuncture sessions not yet done and its sessions per week; null when none remain. */
export function requestedServices(cadence: number | null, sessions: readonly PlanSession[]): RequestedServices | null {
  const open = sessions.filter((session) => session.kind === "acupuncture" && !session.completed_at).length;
  if (open === 0) return null;
  return {
    sessionsRequested: open,
    treatmentFrequency: cadence && cadence > 0 ? `${cadence}x/week for ${Math.ceil(open / cadence)} weeks` : null,
  };
}
