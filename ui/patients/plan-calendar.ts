// The patient detail's month calendar: each day's place in the plan and its session dots.

import type { Translate } from "../i18n/i18n";
import type { PlanSession, TreatmentPlan } from "../host/records";

export type DayTone = "today" | "inPlan" | "plain";

/** Today's cell is marked first; a day from the plan's first day up to (not including) its end is in the plan. */
export function dayTone(date: string, today: string, plan: Pick<TreatmentPlan, "started_on" | "ends_on">): DayTone {
  if (date === today) return "today";
  return plan.started_on <= date && date < plan.ends_on ? "inPlan" : "plain";
}

export interface SessionDot {
  id: string;
  acupuncture: boolean;
  done: boolean;
  title: string;
  label: string;
}

type DotSession = Pick<PlanSession, "id" | "kind" | "scheduled_date" | "scheduled_time" | "duration_min" | "completed_at">;

/** Up to three dots for a day's sessions, in session order, with their tooltips. */
export function sessionDots(sessions: readonly DotSession[], t: Translate): SessionDot[] {
  return sessions.slice(0, 3).map((session) => {
    const acupuncture = session.kind === "acupuncture";
    const when = session.scheduled_time ? `${session.scheduled_date} ${session.scheduled_time}` : session.scheduled_date;
    const parts = [when, t(acupuncture ? "patient.acuChipShort" : "detail.dotHerb")];
    if (session.duration_min !== null) parts.push(`${session.duration_min}min`);
    if (session.completed_at) parts.push(t("detail.dotDone"));
    return {
      id: session.id,
      acupuncture,
      done: Boolean(session.completed_at),
      title: parts.join(" · "),
      label: `${acupuncture ? "acupuncture" : "herb refill"} ${session.scheduled_date}`,
    };
  });
}
