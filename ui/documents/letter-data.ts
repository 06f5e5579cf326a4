// What the letters screen reads when it opens (the visit, its patient, the clinic, the stored
// draft, the insurer and the requested services), its starting fields, and the draft it stores.

import { apiClient } from "../cloud/client";
import type { InsurancePlan, LetterType } from "../cloud/types";
import { yearlyLimit } from "../coverage/coverage-count";
import { countOf, patientSessions } from "../coverage/coverage-load";
import { invokeCommand } from "../host/bridge";
import type { ClinicProfile, Patient, Visit } from "../host/records";
import { localDateText } from "../shell/dates";
import { defaultSessionsRequested, defaultTreatmentFrequency, requestedServices, type RequestedServices } from "./letter-request";
import { readLetterDraft, readReportDraft, type LetterDraft, type ReportDraft, type StoredLetter } from "./report-draft";

export function letterKind(value: string | null): LetterType {
  return value === "appeal" ? "appeal" : "prior_auth";
}

export interface InsurerFound {
  insurerName: string;
  plan: InsurancePlan | null;
}

/**
 * The visit's plan (its insurer named by the plan), else the visit's insurer with its first
 * plan, else the insurer on the patient's card. A failed look-up counts as nothing found;
 * offline the directory is not asked.
 */
export async function findInsurer(
  visit: Pick<Visit, "insurance_plan_id" | "insurer_id">,
  patient: Pick<Patient, "insurance_id">,
  offline = false,
): Promise<InsurerFound> {
  if (offline) return { insurerName: "", plan: null };
  try {
    if (visit.insurance_plan_id) {
      const plan = await apiClient.getPlan(visit.insurance_plan_id);
      return { insurerName: plan.insurer_name ?? "", plan };
    }
    const insurerId = visit.insurer_id || patient.insurance_id;
    if (insurerId) {
      const insurer = await apiClient.getInsurer(insurerId);
      return { insurerName: insurer.name ?? "", plan: visit.insurer_id ? (insurer.plans?.[0] ?? null) : null };
    }
  } catch {
    // The letter is written without an addressee; the service is told nothing of a plan.
  }
  return { insurerName: "", plan: null };
}

/**
 * The open acupuncture sessions of the patient's active plan, or only those past the yearly
 * limit of the insurance plan when there are any (the ones the insurer has to authorise);
 * null when there are none or the look-up fails.
 */
export async function servicesFromActivePlan(patientId: string, insurance: InsurancePlan | null): Promise<RequestedServices | null> {
  try {
    const plan = await invokeCommand("get_active_plan", { patientId });
    if (!plan) return null;
    const sessions = await invokeCommand("list_plan_sessions", { planId: plan.id });
    const limit = yearlyLimit(insurance);
    if (limit === null) return requestedServices(plan.acupuncture_cadence, sessions);
    const [all, visits] = await Promise.all([patientSessions(patientId), invokeCommand("list_visits", { patientId })]);
    const { marks } = countOf({ plan: insurance, limit, sessions: all, visits }, localDateText(new Date()));
    const past = sessions.filter((session) => marks.get(session.id)?.past);
    return requestedServices(plan.acupuncture_cadence, past.length > 0 ? past : sessions);
  } catch {
    return null;
  }
}

export interface LetterSources {
  visit: Visit;
  patient: Patient;
  profile: ClinicProfile | null;
  /** The visit's `report_draft` as read on opening; the letter's own key is replaced on each store. */
  draft: ReportDraft;
  stored: StoredLetter;
  insurer: InsurerFound;
  /** Only looked for when no draft of the kind is stored. */
  services: RequestedServices | null;
}

/** Null when the visit or its patient is not found. */
export async function loadLetterSources(visitId: string, kind: LetterType, offline = false): Promise<LetterSources | null> {
  const [visit, profile] = await Promise.all([invokeCommand("get_visit", { id: visitId }), invokeCommand("get_clinic_profile")]);
  if (!visit) return null;
  const patient = await invokeCommand("get_patient", { id: visit.patient_id });
  if (!patient) return null;
  const draft = readReportDraft(visit.report_draft);
  const stored = readLetterDraft(draft, kind);
  const insurer = await findInsurer(visit, patient, offline);
  const services = stored.present ? null : await servicesFromActivePlan(patient.id, insurer.plan);
  return { visit, patient, profile, draft, stored, insurer, services };
}

export interface LetterFields {
  sections: Record<string, string>;
  sessionsRequested: number;
  treatmentFrequency: string;
  denialReason: string;
  denialDate: string;
  claimReference: string;
}

/** The stored draft's fields first, then what the plan gives, then the defaults. */
export function initialLetterFields(stored: StoredLetter, services: RequestedServices | null): LetterFields {
  const draft = stored.draft ?? {};
  const sessions = draft.sessionsRequested ?? services?.sessionsRequested ?? defaultSessionsRequested;
  return {
    sections: draft.sections ?? {},
    sessionsRequested: Math.max(1, Math.trunc(sessions)),
    treatmentFrequency: draft.treatmentFrequency ?? services?.treatmentFrequency ?? defaultTreatmentFrequency,
    denialReason: draft.denialReason ?? "",
    denialDate: draft.denialDate ?? "",
    claimReference: draft.claimReference ?? "",
  };
}

/** The draft of the kind: its sections and only the kind's own fields. */
export function letterDraftOf(kind: LetterType, fields: LetterFields): LetterDraft {
  return kind === "prior_auth"
    ? { letterType: kind, sections: fields.sections, sessionsRequested: fields.sessionsRequested, treatmentFrequency: fields.treatmentFrequency }
    : {
        letterType: kind,
        sections: fields.sections,
        denialReason: fields.denialReason,
        denialDate: fields.denialDate,
        claimReference: fields.claimReference,
      };
}

/** Any section with text, of the kind or not, makes a letter worth saving. */
export function hasSectionText(sections: Readonly<Record<string, string>>): boolean {
  return Object.values(sections).some((text) => text.trim() !== "");
}
