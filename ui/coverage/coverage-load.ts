// What the coverage count needs of one patient: the insurance plan that sets the limit, and every
// acupuncture treatment on record (the sessions of all the patient's plans, superseded ones
// included, and the visits with their billed codes).

import { apiClient } from "../cloud/client";
import type { InsurancePlan } from "../cloud/types";
import { invokeCommand } from "../host/bridge";
import type { CoverageRecordSession, CoverageRecordsInRange, Patient, PlanSession, Visit } from "../host/records";
import {
  type CoverageMark,
  type CoverageVisit,
  type PlanCoverage,
  type Treatment,
  coverageMarks,
  coverageOnDate,
  planCoverage,
  treatments,
  yearlyLimit,
} from "./coverage-count";

type PlanRef = Pick<Visit, "insurance_plan_id" | "insurer_id">;

/**
 * The named plan, or the insurer's first plan; a failed look-up counts as none, and offline
 * the directory is not asked, so a screen opens at once without the plan's checks.
 */
export async function findPlan(ref: PlanRef, offline = false): Promise<InsurancePlan | null> {
  if (offline) return null;
  try {
    if (ref.insurance_plan_id) return await apiClient.getPlan(ref.insurance_plan_id);
    if (ref.insurer_id) return (await apiClient.getInsurer(ref.insurer_id)).plans?.[0] ?? null;
  } catch {
    // Without a plan its checks are simply not made.
  }
  return null;
}

/** The patient's own insurance, else that of the newest visit naming one. */
export function planRefOf(patient: Pick<Patient, "insurance_id" | "insurance_plan_id">, visits: readonly PlanRef[]): PlanRef {
  if (patient.insurance_plan_id) return { insurance_plan_id: patient.insurance_plan_id, insurer_id: patient.insurance_id };
  const visit = visits.find((v) => v.insurance_plan_id || v.insurer_id);
  return visit ?? { insurance_plan_id: null, insurer_id: patient.insurance_id };
}

/** Every session of every plan of the patient. */
export async function patientSessions(patientId: string): Promise<PlanSession[]> {
  const plans = await invokeCommand("list_patient_plans", { patientId });
  const lists = await Promise.all(plans.map((plan) => invokeCommand("list_plan_sessions", { planId: plan.id })));
  return lists.flat();
}

export interface CoverageRecords {
  plan: InsurancePlan | null;
  limit: number | null;
  /** The acupuncture sessions of every plan of the patient, superseded ones included. */
  sessions: CoverageRecordSession[];
  visits: CoverageVisit[];
}

export const noCoverage: CoverageRecords = { plan: null, limit: null, sessions: [], visits: [] };

/** One patient's records for the count, in one read; any failure counts as no limit. */
export async function loadCoverage(patientId: string): Promise<CoverageRecords> {
  try {
    const records = await invokeCommand("get_patient_coverage_records", { patientId });
    const [patient] = records.patients;
    if (!patient) return noCoverage;
    const plan = await findPlan(planRefOf(patient, records.plan_visits));
    return { plan, limit: yearlyLimit(plan), sessions: records.sessions, visits: records.visits };
  } catch {
    return noCoverage;
  }
}

/** Groups rows by their patient. */
function byPatient<R extends { patient_id: string }>(rows: readonly R[]): Map<string, R[]> {
  const groups = new Map<string, R[]>();
  for (const row of rows) {
    const group = groups.get(row.patient_id);
    if (group) group.push(row);
    else groups.set(row.patient_id, [row]);
  }
  return groups;
}

/**
 * The coverage marks of every treatment in the calendar years of a range, for the patients with a
 * session in it: one host read for them all, and each insurance plan asked of the directory once.
 * Any failure counts as no marks.
 */
export async function loadRangeCoverage(range: { start: string; end: string }, today: string): Promise<Map<string, CoverageMark>> {
  let records: CoverageRecordsInRange;
  try {
    records = await invokeCommand("list_coverage_records", range);
  } catch {
    return new Map();
  }
  const planVisits = byPatient(records.plan_visits);
  const visits = byPatient(records.visits);
  const sessions = byPatient(records.sessions);
  const plans = new Map<string, Promise<InsurancePlan | null>>();
  const planOf = (ref: PlanRef) => {
    // Keyed by what the look-up asks the directory, so that patients on one plan share it.
    const key = ref.insurance_plan_id ? `plan ${ref.insurance_plan_id}` : `insurer ${ref.insurer_id ?? ""}`;
    if (!plans.has(key)) plans.set(key, findPlan(ref));
    return plans.get(key)!;
  };
  const marks = await Promise.all(
    records.patients.map(async (patient) => {
      const limit = yearlyLimit(await planOf(planRefOf(patient, planVisits.get(patient.id) ?? [])));
      return coverageMarks(limit, treatments(sessions.get(patient.id) ?? [], visits.get(patient.id) ?? [], today));
    }),
  );
  return new Map(marks.flatMap((patientMarks) => [...patientMarks]));
}

/**
 * The numbered treatments, with `current` standing in for the stored sessions of its plan (a
 * screen's sessions after its own changes) and `plannedDates` for a plan not yet stored.
 */
export function countOf(
  records: CoverageRecords,
  today: string,
  current?: { planId: string; sessions: readonly PlanSession[] },
  plannedDates: readonly string[] = [],
): { list: Treatment[]; marks: Map<string, CoverageMark> } {
  const stored = current ? records.sessions.filter((s) => s.plan_id !== current.planId) : records.sessions;
  const list = treatments([...stored, ...(current?.sessions ?? [])], records.visits, today, plannedDates);
  return { list, marks: coverageMarks(records.limit, list) };
}

/** A visit's number among its year's treatments, when its plan limits them and it counts. */
export function visitCoverage(
  plan: InsurancePlan | null,
  records: Pick<CoverageRecords, "sessions" | "visits">,
  date: string,
  today: string,
): CoverageMark | null {
  return coverageOnDate(yearlyLimit(plan), treatments(records.sessions, records.visits, today), date);
}

/** The plan editor's count for a stored plan, under `insurance` (the one chosen in the editor). */
export function storedPlanCoverage(
  records: CoverageRecords,
  insurance: InsurancePlan | null,
  current: { planId: string; sessions: readonly PlanSession[] },
  today: string,
): PlanCoverage | null {
  const { list } = countOf(records, today, current);
  return planCoverage(yearlyLimit(insurance), list, new Set(current.sessions.map((s) => s.id)), today);
}

/** The count for a plan about to be activated, whose acupuncture falls on `dates`. */
export function plannedCoverage(records: CoverageRecords, dates: readonly string[], today: string): PlanCoverage | null {
  const { list } = countOf(records, today, undefined, dates);
  return planCoverage(records.limit, list, new Set(dates.map((_, index) => `planned-${index}`)), today);
}
