// The schedule kept as an iCalendar file in a folder the practitioner chose (Settings), for a
// calendar program that subscribes to it: written at start and again after every change the
// interface makes to the sessions. The folder and the full-names choice are settings of this
// computer, kept in local storage; the host writes the file whole (temporary file, then rename).

import { localisation } from "../i18n/i18n";
import { scheduleCalendar } from "../lib/session-calendar";
import { localDateAfter } from "../shell/dates";
import { invokeCommand } from "./bridge";
import { subscribe } from "./host-changes";
import type { PlanSessionWithPatient } from "./records";

const folderKey = "tcm_calendar_folder";
const fullNamesKey = "tcm_calendar_full_names";

export interface CalendarFileSettings {
  /** A full path; empty when no file is kept. */
  folder: string;
  /** Off unless asked for: events then name patients by initials only. */
  fullNames: boolean;
}

export function readCalendarSettings(storage: Storage = window.localStorage): CalendarFileSettings {
  return { folder: storage.getItem(folderKey) ?? "", fullNames: storage.getItem(fullNamesKey) === "true" };
}

export function storeCalendarSettings(settings: CalendarFileSettings, storage: Storage = window.localStorage): void {
  const folder = settings.folder.trim();
  if (folder) storage.setItem(folderKey, folder);
  else storage.removeItem(folderKey);
  storage.setItem(fullNamesKey, String(settings.fullNames));
}

/** The schedule as `.ics` text, kinds named in the interface language. */
export function calendarText(sessions: readonly PlanSessionWithPatient[], fullNames: boolean): string {
  const { t } = localisation();
  return scheduleCalendar(sessions, { acupuncture: t("calendar.acupuncture"), herbPickup: t("calendar.herbPickup"), fullNames });
}

/** The sessions the kept file holds: from a month back to two years on. */
export function keptRange(today: Date): { start: string; end: string } {
  return { start: localDateAfter(today, -31), end: localDateAfter(today, 731) };
}

/** Writes the kept file now; answers its path, or null when no folder is set. */
export async function writeCalendarFile(settings: CalendarFileSettings = readCalendarSettings()): Promise<string | null> {
  if (!settings.folder) return null;
  const sessions = await invokeCommand("list_sessions_in_range", keptRange(new Date()));
  return invokeCommand("write_calendar_file", { folder: settings.folder, content: calendarText(sessions, settings.fullNames) });
}

/**
 * Keeps the file current from now on. Changes that come in a burst (a plan's whole schedule)
 * are written once; a failure is logged and the next change tries again.
 */
export function keepCalendarFile(delayMs = 400): () => void {
  let timer: number | undefined;
  const write = () => void writeCalendarFile().catch((error: unknown) => console.error("Calendar file not written:", error));
  write();
  const stop = subscribe(() => {
    window.clearTimeout(timer);
    timer = window.setTimeout(write, delayMs);
  });
  return () => {
    window.clearTimeout(timer);
    stop();
  };
}
