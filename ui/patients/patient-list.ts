import type { Translate } from "../i18n/i18n";
import type { DictionaryKey } from "../i18n/keys";
import type { PatientSummary, PlanSessionWithPatient } from "../host/records";
import { type DayLabel, dayCount, dayLabel, dayTone } from "../shell/dates";

export type PatientFilter = "all" | "upcoming" | "archived";
export const patientFilters: readonly PatientFilter[] = ["all", "upcoming", "archived"];

/**
 * The patients shown for a search text (case-sensitive, as typed) and a filter. Patients carry
 * no archive state, so "archived" shows everyone, as "all" does.
 */
export function filterPatientsCaseSensitive<P extends Pick<PatientSummary, "id" | "name">>(
  patients: readonly P[],
  search: string,
  filter: PatientFilter,
  next: ReadonlyMap<string, unknown>,
): P[] {
  return patients.filter(
    (p) => (search === "" || p.name.includes(search)) && (filter !== "upcoming" || next.has(p.id)),
  );
}

const yearMs = 365.25 * 86_400_000;

/** Whole years from the date of birth to `now`; null when there is no parsable date. */
export function ageInYears(dob: string | null, now: Date): number | null {
  if (!dob) return null;
  const born = Date.parse(dob);
  return Number.isNaN(born) ? null : Math.floor((now.getTime() - born) / yearMs);
}

const genderKeys: Record<string, DictionaryKey> = { male: "patient.genderMale", female: "patient.genderFemale" };

/** The card's second line: gender, age and date of birth, those that are known, joined by " · ". */
export function factsLine(patient: Pick<PatientSummary, "gender" | "dob">, now: Date, t: Translate): string {
  const gender = patient.gender ? genderKeys[patient.gender] : undefined;
  const age = ageInYears(patient.dob, now);
  return [gender && t(gender), age !== null && `${age}${t("patient.age")}`, patient.dob]
    .filter(Boolean)
    .join(" · ");
}

export interface SessionChip {
  kind: DictionaryKey;
  /** The relative day label; absent when the stored date is not a calendar date. */
  when?: DayLabel;
  tone: "warning" | "neutral";
}

export function sessionChip(session: PlanSessionWithPatient, today: string): SessionChip {
  const kind = session.kind === "acupuncture" ? "patient.acuChipShort" : "patient.herbChipShort";
  const count = dayCount(today, session.scheduled_date);
  return count === null ? { kind, tone: "neutral" } : { kind, when: dayLabel(count), tone: dayTone(count) };
}
