// The plan set-up and its preview of dates. The preview follows the host's session generation
// rule for rule (including the values the set-up itself never offers), so the dates shown are
// exactly the sessions `create_treatment_plan` writes for the same values.

import { localDateAfter, parseLocalDate } from "../shell/dates";

export interface PlanSetup {
  /** `YYYY-MM-DD`. */
  startedOn: string;
  weeks: number;
  /** Acupuncture sessions per week. */
  acupunctureCadence: number;
  /** Days between herb refills. */
  herbCadenceDays: number;
}

export const planLengths = [2, 4, 6, 8] as const;
export const acupunctureCadences = [1, 2, 3] as const;
export const herbCadences = [
  { days: 7, key: "plan.weekly" },
  { days: 14, key: "plan.biweekly" },
  { days: 28, key: "plan.monthly" },
] as const;

export function defaultPlanSetup(today: string): PlanSetup {
  return { startedOn: today, weeks: 4, acupunctureCadence: 2, herbCadenceDays: 7 };
}

/** Days after each week's first day: 1 → 0; 2 → 0, 3; 3 → 0, 2, 4; n ≥ 4 → 0 … n − 1; none or fewer → as for 2. */
export function weekOffsets(cadence: number): number[] {
  if (cadence === 1) return [0];
  if (cadence === 3) return [0, 2, 4];
  if (cadence >= 4) return Array.from({ length: cadence }, (_, day) => day);
  return [0, 3];
}

export interface PlanPreview {
  acupuncture: string[];
  herbRefills: string[];
  /** The first day after the plan. */
  endDate: string;
}

/**
 * The dates of a plan, or null while the start date is not a date. A plan lasts `weeks` weeks
 * (fewer than 2 count as one); acupuncture falls on each week's offsets and refills every
 * `herbCadenceDays` days (at least 1) from the start, both only before the end date.
 */
export function planPreview(setup: PlanSetup, refills: boolean): PlanPreview | null {
  const start = parseLocalDate(setup.startedOn);
  if (!start) return null;
  const weeks = setup.weeks >= 2 ? Math.trunc(setup.weeks) : 1;
  const span = 7 * weeks;
  const acupuncture: string[] = [];
  for (let week = 0; week < weeks; week += 1) {
    for (const offset of weekOffsets(setup.acupunctureCadence)) {
      const day = 7 * week + offset;
      if (day < span) acupuncture.push(localDateAfter(start, day));
    }
  }
  const herbRefills: string[] = [];
  if (refills) {
    const step = setup.herbCadenceDays >= 2 ? Math.trunc(setup.herbCadenceDays) : 1;
    for (let day = 0; day < span; day += step) herbRefills.push(localDateAfter(start, day));
  }
  return { acupuncture, herbRefills, endDate: localDateAfter(start, span) };
}
