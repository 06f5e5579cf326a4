// The schedule's sessions as calendar events. Calendars get synced to outside services, so an
// event names the patient by initials unless the practitioner asked for full names.

import type { PlanSessionWithPatient } from "../host/records";
import { type IcsEvent, icsCalendar } from "./ics";

/** "L.W." for "Li Wei"; a name written without spaces (张伟) gives only its first character, "张.". */
export function initials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  return words.map((word) => `${[...word][0].toUpperCase()}.`).join("");
}

export interface EventTexts {
  acupuncture: string;
  herbPickup: string;
  fullNames: boolean;
}

type CalendarSession = Pick<
  PlanSessionWithPatient,
  "id" | "kind" | "patient_name" | "scheduled_date" | "scheduled_time" | "duration_min"
>;

/** One event per session: acupuncture at its time (60 minutes when no length), a pickup all day. */
export function sessionEvents(sessions: readonly CalendarSession[], texts: EventTexts): IcsEvent[] {
  return sessions.map((session) => {
    const acupuncture = session.kind === "acupuncture";
    const who = texts.fullNames ? session.patient_name.trim() : initials(session.patient_name);
    return {
      uid: `${session.id}@velmora`,
      summary: `${acupuncture ? texts.acupuncture : texts.herbPickup} · ${who}`,
      date: session.scheduled_date,
      time: acupuncture ? session.scheduled_time : null,
      durationMin: session.duration_min || 60,
    };
  });
}

/** The schedule's `.ics` text, times read in the computer's own zone. */
export function scheduleCalendar(sessions: readonly CalendarSession[], texts: EventTexts, now = new Date()): string {
  const timeZone = Intl.DateTimeFormat().resolvedOptions().timeZone;
  return icsCalendar(sessionEvents(sessions, texts), { name: "Velmora", now, timeZone });
}
