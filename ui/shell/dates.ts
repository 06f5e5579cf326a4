// Calendar dates as the interface and the host write them: local calendar days as "YYYY-MM-DD"
// text. "Today" is the local date, never the UTC one, and day arithmetic works on whole calendar
// days, so a change of clock (summer time) never shifts a date. The calendars, the session lists
// and the relative labels ("Tomorrow", "in 2w") all take their dates from here.

import type { TextParams } from "../i18n/i18n";
import type { DictionaryKey } from "../i18n/keys";
import type { PlanSession } from "../host/records";

const dayMs = 86_400_000;
const isoDate = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The local calendar date of `when` as `YYYY-MM-DD`. */
export function localDateText(when: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${String(when.getFullYear()).padStart(4, "0")}-${pad(when.getMonth() + 1)}-${pad(when.getDate())}`;
}

/**
 * Local midnight of a `YYYY-MM-DD` date (never read as UTC, which would put it on the day before
 * west of Greenwich); null when the text is not such a date or names no real day (2025-02-30).
 */
export function parseLocalDate(text: string): Date | null {
  const parts = isoDate.exec(text);
  if (!parts) return null;
  const [year, month, day] = parts.slice(1).map(Number);
  const date = new Date(year, month - 1, day);
  date.setFullYear(year); // years 0–99 would otherwise be read as 1900–1999
  return date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day ? date : null;
}

/** Local midnight of the calendar day `days` after the day of `when` (before, when negative). */
export function addDays(when: Date, days: number): Date {
  return new Date(when.getFullYear(), when.getMonth(), when.getDate() + days);
}

/** The local calendar date `days` after `when`, as `YYYY-MM-DD`. */
export function localDateAfter(when: Date, days: number): string {
  return localDateText(addDays(when, days));
}

/** From the local date of `now` to the date `days` later, both as `YYYY-MM-DD` (a range query's bounds). */
export function dateWindow(now: Date, days: number): { start: string; end: string } {
  return { start: localDateText(now), end: localDateAfter(now, days) };
}

function dayNumber(text: string): number | null {
  const parts = isoDate.exec(text);
  if (!parts) return null;
  const [, y, m, d] = parts.map(Number);
  return Date.UTC(y, m - 1, d) / dayMs;
}

/**
 * Calendar days from `today` to `date` (both `YYYY-MM-DD`), negative for a past date; null when
 * either is not such a date. Counted on whole days, so clock changes cannot shift it.
 */
export function dayCount(today: string, date: string): number | null {
  const from = dayNumber(today);
  const to = dayNumber(date);
  return from === null || to === null ? null : to - from;
}

/** The first and last day of the month of `when`, as `YYYY-MM-DD`. */
export function monthRange(when: Date): { start: string; end: string } {
  const first = new Date(when.getFullYear(), when.getMonth(), 1);
  const last = new Date(when.getFullYear(), when.getMonth() + 1, 0);
  return { start: localDateText(first), end: localDateText(last) };
}

/** One cell of a month grid: a day of the month, or a blank before the first. */
export type MonthCell = { date: string; day: number } | null;

/**
 * The cells of the month of `when`, row by row in a seven-column grid whose weeks start on
 * Sunday: blanks before the 1st to put it under its weekday, then one cell per day. The last
 * week is not padded.
 */
export function monthGrid(when: Date): MonthCell[] {
  const first = new Date(when.getFullYear(), when.getMonth(), 1);
  const days = new Date(when.getFullYear(), when.getMonth() + 1, 0).getDate();
  const cells: MonthCell[] = Array.from({ length: first.getDay() }, () => null);
  for (let day = 1; day <= days; day += 1) {
    cells.push({ date: localDateText(new Date(first.getFullYear(), first.getMonth(), day)), day });
  }
  return cells;
}

export interface DayLabel {
  key: DictionaryKey;
  params?: TextParams;
}

/** A date `count` days away as the session chips say it: "3d overdue", "Today", "in 2w". */
export function dayLabel(count: number): DayLabel {
  if (count < 0) return { key: "patient.overdue", params: { n: -count } };
  if (count === 0) return { key: "patient.todayApt" };
  if (count === 1) return { key: "patient.tomorrowApt" };
  if (count < 7) return { key: "patient.inDays", params: { n: count } };
  return { key: "patient.inWeeks", params: { n: Math.floor(count / 7) } };
}

/** Sessions due tomorrow or sooner call for attention. */
export function dayTone(count: number): "warning" | "neutral" {
  return count <= 1 ? "warning" : "neutral";
}

type SessionDate = Pick<PlanSession, "patient_id" | "scheduled_date" | "completed_at">;

/** Each patient's earliest open session, by patient id; on equal dates the first one listed stays. */
export function nextSessionMap<S extends SessionDate>(sessions: readonly S[]): Map<string, S> {
  const next = new Map<string, S>();
  for (const session of sessions) {
    if (session.completed_at) continue;
    const held = next.get(session.patient_id);
    if (!held || session.scheduled_date < held.scheduled_date) next.set(session.patient_id, session);
  }
  return next;
}
