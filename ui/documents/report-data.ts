// What the reports screen reads when it opens, and the document data it hands to a layout.

import type { InsurancePlan, SoapTexts } from "../cloud/types";
import { yearlyLimit } from "../coverage/coverage-count";
import { findPlan, patientSessions } from "../coverage/coverage-load";
import { invokeCommand } from "../host/bridge";
import type { ClinicProfile, Patient, PlanSession, Visit } from "../host/records";
import { clinicAddress } from "./letter-request";
import { painTrend, type VisitDocument } from "./pdf/visit-layouts";
import type { ReportType } from "./soap";
import { readCptList, readDiagnosis, readIcd10List, type CptEntry, type Icd10Entry } from "./visit-columns";

export interface ReportSources {
  visit: Visit;
  patient: Patient;
  profile: ClinicProfile | null;
  plan: InsurancePlan | null;
  visits: Visit[];
  /** Every plan session of the patient, read only when the plan limits sessions a year. */
  sessions: PlanSession[];
}

export function reportType(value: string | null): ReportType {
  return value === "soap" || value === "clinical" ? value : "superbill";
}

export { findPlan };

/** Null when the visit or its patient is not found. */
export async function loadReportSources(visitId: string, offline = false): Promise<ReportSources | null> {
  const [visit, profile] = await Promise.all([invokeCommand("get_visit", { id: visitId }), invokeCommand("get_clinic_profile")]);
  if (!visit) return null;
  // Asked together: one after another, each waited for the answer before it.
  const [patient, plan, visits] = await Promise.all([
    invokeCommand("get_patient", { id: visit.patient_id }),
    findPlan(visit, offline),
    invokeCommand("list_visits", { patientId: visit.patient_id }).catch(() => [visit]),
  ]);
  if (!patient) return null;
  const sessions = yearlyLimit(plan) === null ? [] : await patientSessions(patient.id).catch(() => []);
  return { visit, patient, profile, plan, visits, sessions };
}

export interface ReportWork {
  type: ReportType;
  texts: SoapTexts;
  icd10: Icd10Entry[];
  cpt: CptEntry[];
  treatmentStart: string;
  treatmentEnd: string;
}

export function visitDocument(sources: ReportSources, work: ReportWork): VisitDocument {
  return {
    // The address as the clinic typed it: the one-line form, else its parts.
    clinic: sources.profile && { ...sources.profile, clinic_address: clinicAddress(sources.profile) },
    patient: sources.patient,
    visitDate: sources.visit.date,
    treatmentStart: work.treatmentStart,
    treatmentEnd: work.treatmentEnd,
    painPre: sources.visit.pain_scale_pre,
    painPost: sources.visit.pain_scale_post,
    icd10: work.icd10,
    cpt: work.cpt,
    soap: work.texts,
    diagnosis: work.type === "clinical" ? readDiagnosis(sources.visit.diagnosis) : null,
    painTrend: work.type === "clinical" ? painTrend(sources.visits) : [],
  };
}

export function initialCodes(visit: Visit): { icd10: Icd10Entry[]; cpt: CptEntry[] } {
  return { icd10: readIcd10List(visit.icd10_codes), cpt: readCptList(visit.cpt_codes) };
}
