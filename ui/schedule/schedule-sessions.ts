// The schedule's rules over `PlanSessionWithPatient` rows: which range to load, the counters,
// the order within a day, time conflicts between acupuncture sessions, and where a session sits
// on the day timeline.

import type { PlanSession } from "../host/records";
import { addDays, localDateAfter, monthRange } from "../shell/dates";

export type ScheduleView = "month" | "day";

/** The dates (both included) loaded for a view: the cursor's month, or 30 days either side of the cursor. */
export function loadedRange(view: ScheduleView, cursor: Date): { start: string; end: string } {
  return view === "month"
    ? monthRange(cursor)
    : { start: localDateAfter(cursor, -30), end: localDateAfter(cursor, 30) };
}

type Dated = Pick<PlanSession, "scheduled_date" | "completed_at">;

export interface Counters {
  upcoming: number;
  overdue: number;
  done: number;
}

export function counters(rows: readonly Dated[], today: string): Counters {
  const result = { upcoming: 0, overdue: 0, done: 0 };
  for (const row of rows) {
    if (row.completed_at) result.done += 1;
    else if (row.scheduled_date >= today) result.upcoming += 1;
    else result.overdue += 1;
  }
  return result;
}

type Timed = Pick<PlanSession, "scheduled_time">;

/** Within a day by time as text; a session without a time comes after all timed ones. */
export function byTime<S extends Timed>(sessions: readonly S[]): S[] {
  const key = (s: Timed) => s.scheduled_time ?? "99:99";
  return [...sessions].sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
}

/** The rows of each date, in the order given. */
export function rowsByDate<S extends Pick<PlanSession, "scheduled_date">>(rows: readonly S[]): Map<string, S[]> {
  const days = new Map<string, S[]>();
  for (const row of rows) {
    const day = days.get(row.scheduled_date);
    if (day) day.push(row);
    else days.set(row.scheduled_date, [row]);
  }
  return days;
}

const clockTime = /^(\d{1,2}):(\d{2})/;

/** Minutes after midnight of an `HH:MM` time; null when there is none. */
export function minutesOf(time: string | null | undefined): number | null {
  const parts = time ? clockTime.exec(time) : null;
  return parts ? Number(parts[1]) * 60 + Number(parts[2]) : null;
}

/** A session's length in minutes; 60 when it has none. */
export function lengthOf(session: Pick<PlanSession, "duration_min">): number {
  return session.duration_min ?? 60;
}

export type SlotSession = Pick<PlanSession, "id" | "kind" | "scheduled_date" | "scheduled_time" | "duration_min">;

interface Interval {
  start: number;
  end: number;
}

function intervalOf(session: SlotSession): Interval | null {
  if (session.kind !== "acupuncture") return null;
  const start = minutesOf(session.scheduled_time);
  return start === null ? null : { start, end: start + lengthOf(session) };
}

/** Intervals that only touch (one ends as the other starts) do not overlap. */
function overlaps(x: Interval, y: Interval): boolean {
  return x.start < y.end && y.start < x.end;
}

/** A day's timed acupuncture sessions with their intervals, by start, a longer one first on a tie. */
function timedByStart(day: readonly SlotSession[]): { id: string; interval: Interval }[] {
  return day
    .map((session) => ({ id: session.id, interval: intervalOf(session) }))
    .filter((entry): entry is { id: string; interval: Interval } => entry.interval !== null)
    .sort((a, b) => a.interval.start - b.interval.start || b.interval.end - a.interval.end);
}

/** Two different acupuncture sessions on one date, both with a time, whose intervals overlap. */
export function conflicts(a: SlotSession, b: SlotSession): boolean {
  if (a.id === b.id || a.scheduled_date !== b.scheduled_date) return false;
  const x = intervalOf(a);
  const y = intervalOf(b);
  return x !== null && y !== null && overlaps(x, y);
}

/**
 * The ids of the sessions of one day that conflict with another of that day. Sorted by start,
 * each session is compared only with the ones that start before it ends, so a crowded day costs
 * little more than the sort.
 */
export function conflictingIds(day: readonly SlotSession[]): Set<string> {
  const timed = timedByStart(day);
  const marked = new Set<string>();
  for (let i = 0; i < timed.length; i += 1) {
    const { id, interval } = timed[i];
    for (let j = i + 1; j < timed.length && timed[j].interval.start < interval.end; j += 1) {
      // A zero-length session starting exactly at this one's start overlaps nothing.
      if (timed[j].interval.end <= interval.start) continue;
      marked.add(id);
      marked.add(timed[j].id);
    }
  }
  return marked;
}

export interface Lane {
  /** The column the block is drawn in, from 0 at the left… */
  lane: number;
  /** …of the columns its group of overlapping sessions shares the timeline's width in. */
  lanes: number;
}

/**
 * Side-by-side columns for the timed acupuncture sessions of one day, by their ids. Sessions
 * that overlap, directly or through a chain of overlaps, form a group that shares the width; each
 * takes the leftmost column where it overlaps nothing already placed. A session overlapping no
 * other keeps the whole width, and touching sessions (one ends as the other starts) share a column.
 */
export function timelineLanes(day: readonly SlotSession[]): Map<string, Lane> {
  const result = new Map<string, Lane>();
  let group: { id: string; lane: number }[] = [];
  let columns: Interval[][] = [];
  let groupEnd = -Infinity;
  const closeGroup = () => {
    for (const { id, lane } of group) result.set(id, { lane, lanes: columns.length });
    group = [];
    columns = [];
  };
  for (const { id, interval } of timedByStart(day)) {
    // Sorted by start, nothing placed later can reach back into a group that ended before this start.
    if (interval.start >= groupEnd) closeGroup();
    let lane = columns.findIndex((placed) => placed.every((other) => !overlaps(other, interval)));
    if (lane < 0) lane = columns.push([]) - 1;
    columns[lane].push(interval);
    group.push({ id, lane });
    groupEnd = Math.max(groupEnd, interval.end);
  }
  closeGroup();
  return result;
}

/** The first row, other than the session itself, that the proposed slot would conflict with. */
export function firstConflict<S extends SlotSession>(proposed: SlotSession, rows: readonly S[]): S | undefined {
  return rows.find((row) => conflicts(proposed, row));
}

export const timelineStartHour = 8;
export const timelineEndHour = 20;
export const hourHeight = 48;

export interface TimelineBlock {
  top: number;
  height: number;
  /** Long enough (over 45 minutes) for a second line with the length. */
  showsLength: boolean;
}

/** Where a timed acupuncture session is drawn; null when it lies wholly outside 08:00–20:00 or has no time. */
export function timelineBlock(session: Pick<PlanSession, "scheduled_time" | "duration_min">): TimelineBlock | null {
  const start = minutesOf(session.scheduled_time);
  if (start === null) return null;
  const length = lengthOf(session);
  if (start + length <= timelineStartHour * 60 || start >= timelineEndHour * 60) return null;
  const span = (length / 60) * hourHeight;
  return { top: ((start - timelineStartHour * 60) / 60) * hourHeight, height: span - 2, showsLength: span > 36 };
}

/** The cursor moved one step: a day in day view, to the first of the next or previous month in month view. */
export function stepCursor(view: ScheduleView, cursor: Date, direction: 1 | -1): Date {
  return view === "day"
    ? addDays(cursor, direction)
    : new Date(cursor.getFullYear(), cursor.getMonth() + direction, 1);
}
