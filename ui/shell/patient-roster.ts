// The patient lists (the sidebar and the patients screen) show the same roster and the same next
// sessions: one read serves both when they open together, a list that opens again takes the last
// answer when nothing has changed since, and otherwise draws it while its fresh read is on its
// way. A change is one the interface made to a patient or an appointment, or any write another
// process (a command line beside the window) made to the practice file; a read asked after a
// change is a new one, never the one already under way.

import { invokeCommand } from "../host/bridge";
import { subscribe, writeCount } from "../host/host-changes";
import type { PatientSummary, PlanSessionWithPatient } from "../host/records";
import { dateWindow } from "./dates";

export interface KeptRead<A, T> {
  /** The answer as the host has it now (or as a read already under way for `args` will have it). */
  read(args: A): Promise<T>;
  /** The last answer read for `args`, for drawing before the fresh one comes; undefined before any. */
  last(args: A): T | undefined;
  /** The last answer when nothing was changed since it was read, else a fresh read. */
  current(args: A): Promise<T>;
}

const forgetters: (() => void)[] = [];

const keyOf = (args: unknown) => JSON.stringify(args) ?? "";

/** The file's count of other processes' writes; null where it is not known (a failure, a server). */
const dataVersion = () => invokeCommand("get_data_version").catch(() => null);

/** Drops every kept answer, as a newly loaded page has none (component tests share one page). */
export function forgetKeptReads(): void {
  forgetters.forEach((forget) => forget());
}

// Answers kept per argument: the sidebar and the patients screen ask for windows of different
// lengths, and one kept answer would have each read push out the other's.
const keptKinds = 4;

export function keptRead<A, T>(ask: (args: A) => Promise<T>): KeptRead<A, T> {
  type Kept = { value: T; changed: boolean; version: number | null };
  const lastByKey = new Map<string, Kept>();
  const underWay = new Map<string, Promise<T>>();
  subscribe(() => {
    underWay.clear();
    for (const kept of lastByKey.values()) kept.changed = true;
  });
  forgetters.push(() => {
    lastByKey.clear();
    underWay.clear();
  });
  const keep = (key: string, kept: Kept) => {
    lastByKey.delete(key);
    lastByKey.set(key, kept);
    // The oldest goes first: a window of days past is asked no more.
    if (lastByKey.size > keptKinds) lastByKey.delete(lastByKey.keys().next().value as string);
  };
  // `asked` is the data version taken before the read: a write that lands between the two makes
  // the answer look older than it is, never newer.
  const fresh = (args: A, asked: () => Promise<number | null>): Promise<T> => {
    const key = keyOf(args);
    const joined = underWay.get(key);
    if (joined) return joined;
    const read = {} as { answer: Promise<T> };
    read.answer = (async () => {
      const version = await asked();
      try {
        const value = await ask(args);
        // An answer asked before a change is kept to be drawn, but not as current.
        keep(key, { value, changed: underWay.get(key) !== read.answer, version });
        return value;
      } finally {
        if (underWay.get(key) === read.answer) underWay.delete(key);
      }
    })();
    underWay.set(key, read.answer);
    return read.answer;
  };
  const kept = {
    read: (args: A) => fresh(args, dataVersion),
    last: (args: A) => lastByKey.get(keyOf(args))?.value,
    async current(args: A): Promise<T> {
      const key = keyOf(args);
      const held = lastByKey.get(key);
      if (held && held.version !== null && !held.changed) {
        const version = await dataVersion();
        if (version === held.version && !held.changed && lastByKey.get(key) === held) return held.value;
        // Stale: the version just read serves the fresh read too.
        return fresh(args, async () => version);
      }
      return kept.read(args);
    },
  };
  return kept;
}

export interface KeptPages<T> {
  /** The answer kept for `key`, when nothing has been written since it was read. */
  get(key: string): T | undefined;
  /** Keeps `value`, read for `key` by a read that began when the count of writes was `writes`. */
  keep(key: string, value: T, writes: number): void;
}

/**
 * The last pages read (the four newest), drawn at once when one opens again while its fresh read is
 * on its way. Any write since (a command of this window that is not a read, a change heard from
 * outside) puts them all out of use, so what is drawn is what the fresh read brings.
 */
export function keptUntilWritten<T>(): KeptPages<T> {
  const pages = new Map<string, { value: T; writes: number }>();
  forgetters.push(() => pages.clear());
  return {
    get(key) {
      const kept = pages.get(key);
      return kept && kept.writes === writeCount() ? kept.value : undefined;
    },
    keep(key, value, writes) {
      if (writes !== writeCount()) return;
      pages.delete(key);
      pages.set(key, { value, writes });
      if (pages.size > keptKinds) pages.delete(pages.keys().next().value as string);
    },
  };
}

export const patientRoster: KeptRead<void, PatientSummary[]> = keptRead(() => invokeCommand("list_patient_summaries"));

/** Each patient's first session not yet done in a window of dates. */
export const nextSessions: KeptRead<{ start: string; end: string }, PlanSessionWithPatient[]> = keptRead((window) =>
  invokeCommand("list_next_sessions", window),
);

/** The dates, both included, in which the patients screen looks for each patient's next session. */
export function listSessionWindow(now: Date): { start: string; end: string } {
  return dateWindow(now, 60);
}
