import type { Patient, PlanSession } from "./host-records";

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

/** The earliest open session date per patient id; on equal dates the first seen stays. */
export function nextSessionDates(sessions: readonly Pick<PlanSession, "patient_id" | "scheduled_date" | "completed_at">[]): Map<string, string> {
  const next = new Map<string, string>();
  for (const session of sessions) {
    if (session.completed_at) continue;
    const seen = next.get(session.patient_id);
    if (seen === undefined || session.scheduled_date < seen) next.set(session.patient_id, session.scheduled_date);
  }
  return next;
}

export function filterPatients<P extends Pick<Patient, "name">>(patients: readonly P[], filter: string): P[] {
  const needle = filter.toLowerCase();
  return needle === "" ? [...patients] : patients.filter((p) => p.name.toLowerCase().includes(needle));
}

/** A local calendar date as YYYY-MM-DD. */
export function localDate(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** Today and the date 30 days after it, both local calendar dates. */
export function sessionWindow(now: Date): { start: string; end: string } {
  const end = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 30);
  return { start: localDate(now), end: localDate(end) };
}
