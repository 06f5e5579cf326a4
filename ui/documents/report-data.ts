// What the reports screen reads when it opens, and the document data it hands to a layout.

import { apiClient } from "../cloud/client";
import type { InsurancePlan, SoapTexts } from "../cloud/types";
import { invokeCommand } from "../host/bridge";
import type { ClinicProfile, Patient, Visit } from "../host/records";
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
}

export function reportType(value: string | null): ReportType {
  return value === "soap" || value === "clinical" ? value : "superbill";
}

/**
 * The visit's plan, or its insurer's first plan; a failed look-up counts as none, and offline
 * the directory is not asked, so the screen opens at once without the plan's checks.
 */
export async function findPlan(visit: Pick<Visit, "insurance_plan_id" | "insurer_id">, offline = false): Promise<InsurancePlan | null> {
  if (offline) return null;
  try {
    if (visit.insurance_plan_id) return await apiClient.getPlan(visit.insurance_plan_id);
    if (visit.insurer_id) return (await apiClient.getInsurer(visit.insurer_id)).plans?.[0] ?? null;
  } catch {
    // The screen works without a plan: the plan's checks are simply not made.
  }
  return null;
}

/** Null when the visit or its patient is not found. */
export async function loadReportSources(visitId: string, offline = false): Promise<ReportSources | null> {
  const [visit, profile] = await Promise.all([invokeCommand("get_visit", { id: visitId }), invokeCommand("get_clinic_profile")]);
  if (!visit) return null;
  const patient = await invokeCommand("get_patient", { id: visit.patient_id });
  if (!patient) return null;
  const plan = await findPlan(visit, offline);
  const visits = await invokeCommand("list_visits", { patientId: patient.id }).catch(() => [visit]);
  return { visit, patient, profile, plan, visits };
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
