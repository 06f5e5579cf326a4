// Moving one session to another slot, as an edit of the session as it was loaded.

import type { EditBase, FieldConflict } from "../host/conflict";
import { loadedBase } from "../host/edit-base";
import type { PlanSession } from "../host/records";

/** A session's slot as `reschedule_session` takes it. */
export interface Slot {
  scheduledDate: string;
  scheduledTime: string | null;
  durationMin: number | null;
}

// The host writes all three whether changed or not.
const slotFields = ["scheduled_date", "scheduled_time", "duration_min"] as const;

/** The arguments moving the `loaded` session to `slot`, with each loaded value of the slot as the base. */
export function moveArgs(loaded: PlanSession, slot: Slot): Slot & { sessionId: string; base: EditBase } {
  return { sessionId: loaded.id, ...slot, base: loadedBase(slotFields, loaded) };
}

/** The slot with one field as saved meanwhile. */
export function takeSavedSlot(slot: Slot, { field, saved }: FieldConflict): Slot {
  if (field === "scheduled_date" && saved !== null) return { ...slot, scheduledDate: saved };
  if (field === "scheduled_time") return { ...slot, scheduledTime: saved };
  if (field === "duration_min") return { ...slot, durationMin: saved === null || saved.trim() === "" ? null : Number(saved) };
  return slot;
}
