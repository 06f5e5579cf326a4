import type { DictionaryKey } from "../i18n/keys";
import type { TextParams } from "../i18n/i18n";

const dayMs = 86_400_000;
const isoDate = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The local calendar date of `when` as `YYYY-MM-DD`. */
export function localDateText(when: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${when.getFullYear()}-${pad(when.getMonth() + 1)}-${pad(when.getDate())}`;
}

/** The local calendar date `days` after `when`, as `YYYY-MM-DD`. */
export function localDateAfter(when: Date, days: number): string {
  return localDateText(new Date(when.getFullYear(), when.getMonth(), when.getDate() + days));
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

export interface DayLabel {
  key: DictionaryKey;
  params?: TextParams;
}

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
