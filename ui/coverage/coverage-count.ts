// How many acupuncture treatments an insurance plan's yearly limit has left, and which of the
// scheduled ones fall past it. A treatment is an acupuncture session that is done, or still open
// and dated today or later (an open session in the past never happened as far as the records
// say), or a past visit billed with an acupuncture CPT code on a day without any such session
// (the session and the visit of one day are one treatment). Treatments are numbered in date
// order within their calendar year, so the count starts again on 1 January; a treatment whose
// number exceeds the limit is past coverage.

import type { PlanSession, Visit } from "../host/records";
import { objectList, parseStored, textOf } from "../lib/stored-json";

export type CoverageSession = Pick<PlanSession, "id" | "kind" | "scheduled_date" | "scheduled_time" | "completed_at">;
export type CoverageVisit = Pick<Visit, "id" | "date" | "cpt_codes">;

export interface Treatment {
  /** The session's id, the visit's id, or a planned date's own key. */
  id: string;
  date: string;
  time: string | null;
  done: boolean;
  /** One of the dates a plan that is not stored yet would write. */
  planned?: boolean;
}

export interface CoverageMark {
  /** The treatment's number within its calendar year, from 1. */
  number: number;
  limit: number;
  past: boolean;
}

/** 97810–97814: acupuncture, with or without electrical stimulation, first and later 15 minutes. */
export function isAcupunctureCpt(code: string): boolean {
  const number = Number(code.trim().slice(0, 5));
  return /^\d{5}/.test(code.trim()) && number >= 97810 && number <= 97814;
}

function billsAcupuncture(visit: CoverageVisit): boolean {
  return objectList(parseStored(visit.cpt_codes)).some((entry) => isAcupunctureCpt(textOf(entry, "code") ?? ""));
}

/** A plan's yearly limit, or null when it sets none (or not a positive whole number). */
export function yearlyLimit(plan: { session_limits?: { max_per_year?: number } } | null | undefined): number | null {
  const limit = plan?.session_limits?.max_per_year;
  return typeof limit === "number" && Number.isInteger(limit) && limit > 0 ? limit : null;
}

/** The treatments of one patient, in the order they are numbered. */
export function treatments(
  sessions: readonly CoverageSession[],
  visits: readonly CoverageVisit[],
  today: string,
  plannedDates: readonly string[] = [],
): Treatment[] {
  const counted: Treatment[] = sessions
    .filter((s) => s.kind === "acupuncture" && (s.completed_at !== null || s.scheduled_date >= today))
    .map((s) => ({ id: s.id, date: s.scheduled_date, time: s.scheduled_time, done: s.completed_at !== null }));
  const sessionDays = new Set(sessions.filter((s) => s.kind === "acupuncture").map((s) => s.scheduled_date));
  for (const visit of visits) {
    if (visit.date <= today && !sessionDays.has(visit.date) && billsAcupuncture(visit)) {
      counted.push({ id: visit.id, date: visit.date, time: null, done: true });
    }
  }
  plannedDates.forEach((date, index) => counted.push({ id: `planned-${index}`, date, time: null, done: false, planned: true }));
  const key = (t: Treatment) => `${t.date} ${t.time ?? "99:99"} ${t.planned ? 1 : 0}`;
  return counted.sort((a, b) => key(a).localeCompare(key(b)) || a.id.localeCompare(b.id));
}

/** Every treatment's number in its year; empty without a limit. */
export function coverageMarks(limit: number | null, list: readonly Treatment[]): Map<string, CoverageMark> {
  const marks = new Map<string, CoverageMark>();
  if (limit === null) return marks;
  const perYear = new Map<string, number>();
  for (const treatment of list) {
    const year = treatment.date.slice(0, 4);
    const number = (perYear.get(year) ?? 0) + 1;
    perYear.set(year, number);
    marks.set(treatment.id, { number, limit, past: number > limit });
  }
  return marks;
}

export interface PlanCoverage {
  limit: number;
  /** Treatments done in today's year up to today. */
  used: number;
  /** How many of the plan's sessions fall past coverage, and the first one's date. */
  past: number;
  from: string | null;
}

/**
 * The plan editor's line: `planIds` are the plan's own treatments (its stored sessions, or the
 * planned dates' keys). Null without a limit.
 */
export function planCoverage(
  limit: number | null,
  list: readonly Treatment[],
  planIds: ReadonlySet<string>,
  today: string,
): PlanCoverage | null {
  if (limit === null) return null;
  const marks = coverageMarks(limit, list);
  const year = today.slice(0, 4);
  const used = list.filter((t) => t.done && t.date <= today && t.date.startsWith(year)).length;
  const past = list.filter((t) => planIds.has(t.id) && marks.get(t.id)?.past);
  return { limit, used, past: past.length, from: past[0]?.date ?? null };
}

/** The treatment of a visit's day (its first when there are several), or null when none counts. */
export function coverageOnDate(limit: number | null, list: readonly Treatment[], date: string): CoverageMark | null {
  const marks = coverageMarks(limit, list);
  const first = list.find((t) => t.date === date);
  return first ? (marks.get(first.id) ?? null) : null;
}
