import type { Patient } from "../host/records";
import { dateWindow } from "./dates";

const isAtOrBelow = (path: string, prefix: string) => path === prefix || path.startsWith(`${prefix}/`);

export function isConsultationPath(path: string): boolean {
  return path.includes("/visits/new") || isAtOrBelow(path, "/consultation") || isAtOrBelow(path, "/visits");
}

const visitsListPath = /^\/patients\/[^/]+\/visits$/;

/** The sidebar belongs to the patient and appointment screens, but not to the consultation. */
export function sidebarShown(path: string): boolean {
  if (isConsultationPath(path) || visitsListPath.test(path)) return false;
  return isAtOrBelow(path, "/patients") || isAtOrBelow(path, "/schedule");
}

/** The patient the current address is about, taken from the path or else the query. */
export function currentPatientId(path: string, search: string): string | null {
  const segment = /^\/patients\/([^/]+)/.exec(path)?.[1];
  if (segment !== undefined && segment !== "detail") return decodeURIComponent(segment);
  const query = new URLSearchParams(search);
  return query.get("id") ?? query.get("patient_id");
}

/** The patients whose name holds the filter text in any letter case (the list's own search is case-sensitive). */
export function filterPatientsIgnoringCase<P extends Pick<Patient, "name">>(patients: readonly P[], filter: string): P[] {
  const needle = filter.toLowerCase();
  return needle === "" ? [...patients] : patients.filter((p) => p.name.toLowerCase().includes(needle));
}

/** Today and the date 30 days after it, both local calendar dates. */
export function sessionWindow(now: Date): { start: string; end: string } {
  return dateWindow(now, 30);
}
