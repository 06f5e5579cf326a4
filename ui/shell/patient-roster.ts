// The patient lists (the sidebar and the patients screen) show the same roster and the same next
// sessions: one read serves both when they open together, and the last answer is drawn at once
// when a list opens again while its fresh read is on its way. A read asked after the interface
// changed a patient or an appointment is a new one, never the one already under way.

import { invokeCommand } from "../host/bridge";
import { subscribe } from "../host/host-changes";
import type { PatientSummary, PlanSessionWithPatient } from "../host/records";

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

/** Drops every kept answer, as a newly loaded page has none (component tests share one page). */
export function forgetKeptReads(): void {
  forgetters.forEach((forget) => forget());
}

export function keptRead<A, T>(ask: (args: A) => Promise<T>): KeptRead<A, T> {
  let last: { key: string; value: T; changed: boolean } | undefined;
  let underWay: { key: string; answer: Promise<T> } | null = null;
  subscribe(() => {
    underWay = null;
    if (last) last.changed = true;
  });
  forgetters.push(() => {
    last = undefined;
    underWay = null;
  });
  const kept = {
    read(args: A): Promise<T> {
      const key = keyOf(args);
      if (underWay?.key === key) return underWay.answer;
      const read = { key, answer: ask(args) };
      underWay = read;
      const done = () => {
        if (underWay === read) underWay = null;
      };
      read.answer.then((value) => {
        // An answer asked before a change is kept to be drawn, but not as current.
        last = { key, value, changed: underWay !== read };
        done();
      }, done);
      return read.answer;
    },
    last: (args: A) => (last && last.key === keyOf(args) ? last.value : undefined),
    current(args: A): Promise<T> {
      return last && last.key === keyOf(args) && !last.changed ? Promise.resolve(last.value) : kept.read(args);
    },
  };
  return kept;
}

export const patientRoster: KeptRead<void, PatientSummary[]> = keptRead(() => invokeCommand("list_patient_summaries"));

/** Each patient's first session not yet done in a window of dates. */
export const nextSessions: KeptRead<{ start: string; end: string }, PlanSessionWithPatient[]> = keptRead((window) =>
  invokeCommand("list_next_sessions", window),
);
