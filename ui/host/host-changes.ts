// What changed in the host's records, for views that stay on screen across moves (the patient
// sidebar): they read once and again only after such a change, instead of on every move. A change
// is one the interface itself made, or one made outside the window (a command line beside it,
// another seat on the clinic server) that ./outside-changes heard of. Screens that open read fresh
// anyway; a screen left open reads again after a change made outside it.

import { useEffect, useRef, useSyncExternalStore } from "react";

import type { CommandName } from "./commands";

/** The commands that change the patients or their appointments. */
const patientChanges: ReadonlySet<CommandName> = new Set<CommandName>([
  "create_patient",
  "update_patient",
  "delete_patient",
  "create_treatment_plan",
  "update_treatment_plan",
  "supersede_plan",
  "complete_session",
  "uncomplete_session",
  "reschedule_session",
  "delete_session",
  "add_plan_session",
  "restore_backup",
]);

let changes = 0;
let outside = 0;
// Commands that only read: any other may have written something a page on screen shows.
const readOnly = /^(get|list|inspect|read|test|verify)_/;
let writes = 0;
const listeners = new Set<() => void>();

const tell = () => listeners.forEach((listener) => listener());

/** Called by the bridge after the host answered `name`. */
export function noteCommandDone(name: CommandName): void {
  if (!readOnly.test(name)) writes += 1;
  if (!patientChanges.has(name)) return;
  changes += 1;
  tell();
}

/** Called when the records changed outside this window. */
export function noteOutsideChange(): void {
  writes += 1;
  changes += 1;
  outside += 1;
  tell();
}

/** A number that grows with every command this window ran that may have written, and every change made outside it. */
export const writeCount = (): number => writes;

/** Calls `listener` after every such change; answers the way to stop. */
export function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** A number that grows with every change the interface made to the patients or their appointments. */
export function usePatientChanges(): number {
  return useSyncExternalStore(subscribe, () => changes);
}

/**
 * Calls `reload` after every change made outside the window, for a screen that stays open while
 * others work: it reloads what it shows, keeping it drawn meanwhile. Its own changes it reloads
 * itself.
 */
export function useOutsideChanges(reload: () => void): void {
  const count = useSyncExternalStore(subscribe, () => outside);
  const seen = useRef(count);
  useEffect(() => {
    if (count === seen.current) return;
    seen.current = count;
    reload();
  }, [count, reload]);
}
