import { Link } from "react-router-dom";

import type { CoverageMark } from "../coverage/coverage-count";
import { CoverageMarkSign } from "../coverage/coverage-line";
import type { PlanSessionWithPatient } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { fullDayTitle } from "../lib/calendar-text";
import { Card } from "../shell/card";
import { localDateText } from "../shell/dates";
import { patientDetailPath } from "../shell/patient-link";
import {
  byTime,
  conflictingIds,
  hourHeight,
  lengthOf,
  timelineBlock,
  timelineEndHour,
  timelineLanes,
  timelineStartHour,
} from "./schedule-sessions";
import "./schedule.css";

export interface DayViewProps {
  cursor: Date;
  days: ReadonlyMap<string, PlanSessionWithPatient[]>;
  today: string;
  /** Sessions counted against their patient's insurance limit. */
  marks: ReadonlyMap<string, CoverageMark>;
  onOpen: (session: PlanSessionWithPatient) => void;
  onToggle: (session: PlanSessionWithPatient) => void;
}

const hours = Array.from({ length: timelineEndHour - timelineStartHour }, (_, i) => timelineStartHour + i);
const noSessions: PlanSessionWithPatient[] = [];

/** The block's share of the timeline's width, with a gap between neighbours. */
const laneStyle = (lane: number, lanes: number) => ({
  left: `calc(8px + (100% - 16px) * ${lane / lanes})`,
  width: `calc((100% - 16px) / ${lanes} - ${lanes > 1 ? 4 : 0}px)`,
});


export function DayView({ cursor, days, today, marks, onOpen, onToggle }: DayViewProps) {
  const { locale, t } = useI18n();
  const day = days.get(localDateText(cursor)) ?? noSessions;
  const timed = day.filter((s) => s.kind === "acupuncture" && s.scheduled_time);
  const pickups = byTime(day.filter((s) => !(s.kind === "acupuncture" && s.scheduled_time)));
  const marked = conflictingIds(timed);
  const lanes = timelineLanes(timed);
  const todays = byTime(days.get(today) ?? noSessions);
  const minutes = t("consult.schedule.minutes");

  return (
    <div className="schedule-day">
      <Card accent="ink" title={fullDayTitle(cursor, locale)} className="schedule-day__main">
        {pickups.length > 0 && (
          <div className="schedule-day__pickups">
            {pickups.map((session) => (
              <button
                key={session.id}
                type="button"
                title={t("schedule.herbPickup")}
                className={session.completed_at ? "schedule-pickup schedule-pickup--done" : "schedule-pickup"}
                onClick={() => onToggle(session)}
              >
                <span className="schedule-pickup__dot" aria-hidden="true" />
                {session.patient_name} · {t("schedule.herbPickup")}
              </button>
            ))}
          </div>
        )}
        <div className="schedule-timeline" style={{ height: hours.length * hourHeight }}>
          {hours.map((hour) => (
            <div key={hour} className="schedule-timeline__hour" style={{ top: (hour - timelineStartHour) * hourHeight }}>
              <span className="schedule-timeline__label">{String(hour).padStart(2, "0")}:00</span>
            </div>
          ))}
          {timed.map((session) => {
            const block = timelineBlock(session);
            if (!block) return null;
            // Every session with a block has a lane: both read the same time.
            const { lane, lanes: shared } = lanes.get(session.id)!;
            const conflict = marked.has(session.id);
            const past = marks.get(session.id)?.past;
            const length = lengthOf(session);
            const title = [session.patient_name, session.scheduled_time, `${length}${minutes}`]
              .concat(conflict ? [t("schedule.conflictTitle")] : [])
              .concat(past ? [t("coverage.pastMark")] : [])
              .join(" · ");
            const classes = ["schedule-block", session.completed_at && "schedule-block--done", conflict && "schedule-block--conflict"];
            return (
              <button
                key={session.id}
                type="button"
                className={classes.filter(Boolean).join(" ")}
                style={{ top: block.top, height: block.height, ...laneStyle(lane, shared) }}
                title={title}
                data-testid="timeline-block"
                onClick={() => onOpen(session)}
              >
                <span className="schedule-block__line">
                  {session.scheduled_time} {session.patient_name}
                  {conflict && " ⚠"}
                  {past && <> <CoverageMarkSign title={t("coverage.pastMark")} /></>}
                </span>
                {block.showsLength && (
                  <span className="schedule-block__length">
                    {length} {minutes}
                  </span>
                )}
              </button>
            );
          })}
          {day.length === 0 && <p className="schedule-timeline__empty muted">{t("schedule.noSessions")}</p>}
        </div>
      </Card>

      <Card accent="seal" title={t("schedule.todayList", { date: today })} className="schedule-day__today">
        {todays.length === 0 ? (
          <p className="muted">{t("schedule.noSessions")}</p>
        ) : (
          <ul className="schedule-today">
            {todays.map((session) => (
              <li key={session.id} className={session.completed_at ? "schedule-today__row schedule-today__row--done" : "schedule-today__row"}>
                <span className="schedule-today__time">{session.scheduled_time ?? "—"}</span>
                <span className="schedule-today__who">
                  <Link to={patientDetailPath(session.patient_id)}>{session.patient_name}</Link>
                  <small>{t(session.kind === "acupuncture" ? "schedule.acupuncture" : "schedule.herbPickup")}</small>
                </span>
                <button type="button" className="btn schedule-today__toggle" onClick={() => onToggle(session)}>
                  {t(session.completed_at ? "schedule.undo" : "schedule.markDone")}
                </button>
              </li>
            ))}
          </ul>
        )}
      </Card>
    </div>
  );
}
