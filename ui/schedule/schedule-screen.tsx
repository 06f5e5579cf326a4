import { useCallback, useMemo, useState } from "react";

import { useSessionCoverage } from "../coverage/use-session-coverage";
import { invokeCommand } from "../host/bridge";
import { useOutsideChanges } from "../host/host-changes";
import { calendarText, keptRange, readCalendarSettings } from "../host/calendar-file";
import type { PlanSessionWithPatient } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { errorText } from "../lib/error-text";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { localDateText, parseLocalDate } from "../shell/dates";
import { saveGeneratedFile } from "../shell/download";
import { DownloadNotice } from "../shell/download-notice";
import { useLoad } from "../shell/use-load";
import { RescheduleDialog } from "./reschedule-dialog";
import { DayView } from "./schedule-day";
import { MonthView } from "./schedule-month";
import { type ScheduleView, counters, loadedRange, rowsByDate, stepCursor } from "./schedule-sessions";
import "./schedule.css";

const noRows: PlanSessionWithPatient[] = [];

/** Every patient's plan sessions on a month grid or a day timeline. */
export function ScheduleScreen() {
  const { t } = useI18n();
  const [view, setView] = useState<ScheduleView>("month");
  const [cursor, setCursor] = useState(() => new Date());
  const [opened, setOpened] = useState<PlanSessionWithPatient | null>(null);

  useSetBreadcrumb([{ label: t("nav.schedule") }]);

  const range = loadedRange(view, cursor);
  const load = useLoad(() => invokeCommand("list_sessions_in_range", range), [range.start, range.end]);
  useOutsideChanges(load.reload);
  // A failed load keeps the rows shown before it.
  const rows = load.latest ?? noRows;
  const days = useMemo(() => rowsByDate(rows), [rows]);
  const today = localDateText(new Date());
  const counts = useMemo(() => counters(rows, today), [rows, today]);
  const marks = useSessionCoverage(range, rows);

  /** Done sessions are reopened, any other completed; then the range is read again. */
  const { reload } = load;
  const toggle = useCallback(
    async (session: PlanSessionWithPatient) => {
      await invokeCommand(session.completed_at ? "uncomplete_session" : "complete_session", { sessionId: session.id });
      reload();
    },
    [reload],
  );

  // A failed toggle shows nothing; the rows stay as they were.
  const toggleQuietly = useCallback(
    (session: PlanSessionWithPatient) => void toggle(session).catch(() => undefined),
    [toggle],
  );

  // The shown month in month view; in day view the sessions from today on.
  const exportCalendar = async () => {
    const { start, end } = view === "month" ? range : { start: today, end: keptRange(new Date()).end };
    const sessions = view === "month" ? rows : await invokeCommand("list_sessions_in_range", { start, end });
    saveGeneratedFile(calendarText(sessions, readCalendarSettings().fullNames), `velmora_${start}_${end}.ics`, "text/calendar");
  };

  const openDay = useCallback((date: string) => {
    const day = parseLocalDate(date);
    if (!day) return;
    setCursor(day);
    setView("day");
  }, []);

  return (
    <div className="schedule">
      <div className="schedule__bar">
        <div className="schedule__toggle" role="group">
          {(["day", "month"] as const).map((option) => (
            <button
              key={option}
              type="button"
              aria-pressed={view === option}
              className={view === option ? "schedule__toggle-btn schedule__toggle-btn--on" : "schedule__toggle-btn"}
              onClick={() => setView(option)}
            >
              {t(option === "day" ? "schedule.dayView" : "schedule.monthView")}
            </button>
          ))}
        </div>
        <button type="button" className="btn" onClick={() => setCursor(stepCursor(view, cursor, -1))}>
          {t("schedule.prevDay")}
        </button>
        <button type="button" className="btn" onClick={() => setCursor(new Date())}>
          {t("schedule.today")}
        </button>
        <button type="button" className="btn" onClick={() => setCursor(stepCursor(view, cursor, 1))}>
          {t("schedule.nextDay")}
        </button>
        {view === "day" && (
          <input
            type="date"
            aria-label={t("consult.schedule.date")}
            value={localDateText(cursor)}
            onChange={(event) => {
              const chosen = parseLocalDate(event.target.value);
              if (chosen) setCursor(chosen);
            }}
          />
        )}
        <button
          type="button"
          className="btn"
          title={t("schedule.exportCalendarHint")}
          onClick={() => void exportCalendar().catch(() => undefined)}
        >
          {t("schedule.exportCalendar")}
        </button>
        <div className="schedule__counters">
          <span className="schedule__counter" data-testid="count-upcoming">
            {t("schedule.upcoming")} <b>{counts.upcoming}</b>
          </span>
          <span className="schedule__counter schedule__counter--warning" data-testid="count-overdue">
            {t("schedule.overdue")} <b>{counts.overdue}</b>
          </span>
          <span className="schedule__counter schedule__counter--success" data-testid="count-done">
            {t("schedule.done")} <b>{counts.done}</b>
          </span>
        </div>
      </div>

      <DownloadNotice className="schedule__download" />
      {load.pending && <p className="muted schedule__loading">{t("common.loading")}</p>}
      {/* An empty grid would read as a free month. */}
      {load.status === "failed" && (
        <p className="error-box" role="alert">
          {errorText(load.error)}
        </p>
      )}

      {view === "month" ? (
        <MonthView cursor={cursor} days={days} today={today} marks={marks} onOpen={setOpened} onDay={openDay} />
      ) : (
        <DayView cursor={cursor} days={days} today={today} marks={marks} onOpen={setOpened} onToggle={toggleQuietly} />
      )}

      {opened && (
        <RescheduleDialog
          session={opened}
          rows={rows}
          onChanged={load.reload}
          onToggle={() => toggle(opened)}
          onClose={() => setOpened(null)}
        />
      )}
    </div>
  );
}
