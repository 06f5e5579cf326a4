// What the interface itself changed in the host's records, for views that stay on screen across
// moves (the patient sidebar): they read once and again only after such a change, instead of on
// every move. Screens that open read fresh anyway.

import { useSyncExternalStore } from "react";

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
const listeners = new Set<() => void>();

/** Called by the bridge after the host answered `name`. */
export function noteCommandDone(name: CommandName): void {
  if (!patientChanges.has(name)) return;
  changes += 1;
  listeners.forEach((listener) => listener());
}

/** Calls `listener` after every such change; answers the way to stop. */
export function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** A number that grows with every change the interface made to the patients or their appointments. */
export function usePatientChanges(): number {
  return useSyncExternalStore(subscribe, () => changes);
}
