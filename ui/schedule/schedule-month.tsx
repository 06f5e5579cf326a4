import { memo } from "react";

import type { CoverageMark } from "../coverage/coverage-count";
import { CoverageMarkSign } from "../coverage/coverage-line";
import type { PlanSessionWithPatient } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { monthTitle, weekdayHeads } from "../lib/calendar-text";
import { Card } from "../shell/card";
import { monthGrid } from "../shell/dates";
import { byTime } from "./schedule-sessions";
import "./schedule.css";

export interface MonthViewProps {
  cursor: Date;
  days: ReadonlyMap<string, PlanSessionWithPatient[]>;
  today: string;
  /** Sessions counted against their patient's insurance limit. */
  marks: ReadonlyMap<string, CoverageMark>;
  onOpen: (session: PlanSessionWithPatient) => void;
  /** A click on a cell outside its sessions: that day in day view. */
  onDay: (date: string) => void;
}

const shownPerDay = 4;

export function MonthView({ cursor, days, today, marks, onOpen, onDay }: MonthViewProps) {
  const { locale, t } = useI18n();
  return (
    <Card accent="ink" title={monthTitle(cursor, locale, true)} className="schedule-month">
      <div className="schedule-month__grid">
        {weekdayHeads(t("detail.weekdayInitials")).map((head, index) => (
          <div key={index} className="schedule-month__head">
            {head}
          </div>
        ))}
        {monthGrid(cursor).map((cell, index) =>
          cell ? (
            <MonthCell
              key={cell.date}
              date={cell.date}
              day={cell.day}
              isToday={cell.date === today}
              sessions={days.get(cell.date)}
              marks={marks}
              onOpen={onOpen}
              onDay={onDay}
            />
          ) : (
            <div key={`blank-${index}`} className="schedule-month__blank" />
          ),
        )}
      </div>
    </Card>
  );
}

interface MonthCellProps {
  date: string;
  day: number;
  isToday: boolean;
  sessions: PlanSessionWithPatient[] | undefined;
  marks: ReadonlyMap<string, CoverageMark>;
  onOpen: (session: PlanSessionWithPatient) => void;
  onDay: (date: string) => void;
}

// A cell redraws only when its own sessions change (or the coverage marks come).
const MonthCell = memo(function MonthCell({ date, day, isToday, sessions = [], marks, onOpen, onDay }: MonthCellProps) {
  const { t } = useI18n();
  const ordered = byTime(sessions);
  const hidden = ordered.length - shownPerDay;
  return (
    <div
      className={isToday ? "schedule-month__cell schedule-month__cell--today" : "schedule-month__cell"}
      data-date={date}
      onClick={() => onDay(date)}
    >
      <span className="schedule-month__day">{day}</span>
      {ordered.slice(0, shownPerDay).map((session) => {
        const when = session.scheduled_time ?? t("schedule.herbPickup");
        const past = marks.get(session.id)?.past;
        return (
          <button
            key={session.id}
            type="button"
            className={`schedule-chip schedule-chip--${sessionTone(session)}`}
            title={past ? `${when} ${session.patient_name} · ${t("coverage.pastMark")}` : `${when} ${session.patient_name}`}
            onClick={(event) => {
              event.stopPropagation();
              onOpen(session);
            }}
          >
            {when} {session.patient_name}
            {past && <> <CoverageMarkSign /></>}
          </button>
        );
      })}
      {hidden > 0 && <span className="schedule-month__more">+{hidden}</span>}
    </div>
  );
});

export function sessionTone(session: PlanSessionWithPatient): "done" | "acu" | "herb" {
  if (session.completed_at) return "done";
  return session.kind === "acupuncture" ? "acu" : "herb";
}
