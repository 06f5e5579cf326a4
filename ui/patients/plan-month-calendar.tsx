import { useMemo, useState } from "react";

import type { CoverageMark } from "../coverage/coverage-count";
import type { PlanSession, TreatmentPlan } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { monthTitle, weekdayHeads } from "../lib/calendar-text";
import { localDateText, monthGrid, parseLocalDate } from "../shell/dates";
import { dayTone, sessionDots } from "./plan-calendar";
import "./patient-detail.css";

export interface PlanCalendarProps {
  plan: Pick<TreatmentPlan, "started_on" | "ends_on">;
  /** In schedule order. */
  sessions: readonly PlanSession[];
  /** The sessions' numbers in their year under the insurance plan's limit, when it has one. */
  marks?: ReadonlyMap<string, CoverageMark>;
  onDay: (date: string) => void;
}

/** A month of the plan: its days shaded, each day's sessions as dots; a click opens the day. */
export function PlanCalendar({ plan, sessions, marks, onDay }: PlanCalendarProps) {
  const { locale, t } = useI18n();
  const [month, setMonth] = useState(() => {
    const start = parseLocalDate(plan.started_on) ?? new Date();
    return new Date(start.getFullYear(), start.getMonth(), 1);
  });
  const byDate = useMemo(() => {
    const days = new Map<string, PlanSession[]>();
    for (const session of sessions) {
      const day = days.get(session.scheduled_date);
      if (day) day.push(session);
      else days.set(session.scheduled_date, [session]);
    }
    return days;
  }, [sessions]);
  const today = localDateText(new Date());
  const anyPast = sessions.some((session) => marks?.get(session.id)?.past);
  const step = (months: number) => setMonth(new Date(month.getFullYear(), month.getMonth() + months, 1));

  return (
    <div className="plan-calendar">
      <div className="plan-calendar__head">
        <button type="button" className="plan-calendar__step" aria-label="prev month" onClick={() => step(-1)}>
          ‹
        </button>
        <span className="plan-calendar__title">{monthTitle(month, locale)}</span>
        <button type="button" className="plan-calendar__step" aria-label="next month" onClick={() => step(1)}>
          ›
        </button>
      </div>
      <div className="plan-calendar__grid">
        {weekdayHeads(t("detail.weekdayInitials")).map((head, index) => (
          <span key={index} className="plan-calendar__weekday">
            {head}
          </span>
        ))}
        {monthGrid(month).map((cell, index) => {
          if (!cell) return <span key={`blank-${index}`} />;
          const tone = dayTone(cell.date, today, plan);
          return (
            <button
              key={cell.date}
              type="button"
              className={`plan-calendar__day plan-calendar__day--${tone}`}
              data-date={cell.date}
              onClick={() => onDay(cell.date)}
            >
              <span>{cell.day}</span>
              <span className="plan-calendar__dots">
                {sessionDots(byDate.get(cell.date) ?? [], t).map((dot) => {
                  const past = marks?.get(dot.id)?.past;
                  return (
                  <span
                    key={dot.id}
                    role="img"
                    title={past ? `${dot.title} · ${t("coverage.pastMark")}` : dot.title}
                    aria-label={dot.label}
                    data-past={past || undefined}
                    className={[
                      "plan-dot",
                      dot.acupuncture ? "plan-dot--acu" : "plan-dot--herb",
                      dot.done && "plan-dot--done",
                      past && "plan-dot--past",
                    ]
                      .filter(Boolean)
                      .join(" ")}
                  />
                  );
                })}
              </span>
            </button>
          );
        })}
      </div>
      <div className="plan-calendar__legend">
        <span>
          <span className="plan-dot plan-dot--acu" /> {t("detail.acuCadence")}
        </span>
        <span>
          <span className="plan-dot plan-dot--herb" /> {t("detail.legendHerbs")}
        </span>
        <span>
          <span className="plan-dot plan-dot--acu plan-dot--done" /> {t("schedule.done")}
        </span>
        {anyPast && (
          <span data-testid="legend-past">
            <span className="plan-dot plan-dot--acu plan-dot--past" /> {t("coverage.pastMark")}
          </span>
        )}
      </div>
    </div>
  );
}
