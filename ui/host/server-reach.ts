// Whether the clinic server answered the host's last command, for the banner every screen shows
// while it does not. The host reconnects by itself on the next command; a success clears it.

import { useSyncExternalStore } from "react";

import type { CommandName } from "./commands";

/**
 * The commands that answer without the practice's connection (the keyring, files, the count of
 * changes heard, another server's test), whose answers say nothing of whether it is reachable.
 */
const offThePractice: ReadonlySet<CommandName> = new Set<CommandName>([
  "get_data_version",
  "set_audit_actor",
  "set_auth_token",
  "get_auth_token",
  "clear_auth_token",
  "open_url",
  "write_calendar_file",
  "list_backups",
  "get_archive_progress",
  "cancel_archive",
  "get_clinic_server",
  "test_clinic_server",
  "use_clinic_server",
]);

let unreachable = false;
const listeners = new Set<() => void>();

/**
 * Called by the bridge after every command `name`: `reached` is false when the server could not
 * be reached.
 */
export function noteServerReach(name: CommandName, reached: boolean): void {
  if (offThePractice.has(name) || unreachable === !reached) return;
  unreachable = !reached;
  listeners.forEach((listener) => listener());
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** True from a command that could not reach the clinic server until one that could. */
export function useServerUnreachable(): boolean {
  return useSyncExternalStore(subscribe, () => unreachable);
}
