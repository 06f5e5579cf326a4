// Whether the clinic server answered the host's last command, for the banner every screen shows
// while it does not. The host reconnects by itself on the next command; a success clears it.

import { useSyncExternalStore } from "react";

let unreachable = false;
const listeners = new Set<() => void>();

/** Called by the bridge after every command: `reached` is false when the server could not be reached. */
export function noteServerReach(reached: boolean): void {
  if (unreachable === !reached) return;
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
