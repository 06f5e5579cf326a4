import { useState } from "react";

import { type CalendarFileSettings, readCalendarSettings, storeCalendarSettings, writeCalendarFile } from "../host/calendar-file";
import { useI18n } from "../i18n/use-i18n";
import { Card } from "../shell/card";
import { errorText } from "../lib/error-text";
import { Field } from "../shell/form-kit";

import "./admin.css";

type Outcome = { written: string } | { stopped: true } | { failed: string };

/**
 * The calendar file kept in a folder of the practitioner's choice: the folder, and whether
 * events carry full names (off by default, with the warning beside it). Saving writes the file
 * at once, so a wrong folder is said here rather than found later.
 */
export function CalendarFileCard() {
  const { t } = useI18n();
  const [settings, setSettings] = useState<CalendarFileSettings>(() => readCalendarSettings());
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);

  const save = async () => {
    setBusy(true);
    setOutcome(null);
    try {
      const path = await writeCalendarFile({ ...settings, folder: settings.folder.trim() });
      storeCalendarSettings(settings);
      setOutcome(path ? { written: path } : { stopped: true });
    } catch (error) {
      setOutcome({ failed: errorText(error, "Error") });
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card accent="ink" title={t("settings.calendar")} className="calendar-file">
      <p className="muted calendar-file__hint">{t("settings.calendarHint")}</p>
      <Field label={t("settings.calendarFolder")} wide>
        <input
          name="calendarFolder"
          value={settings.folder}
          placeholder="/home/…/Calendars"
          onChange={(event) => setSettings({ ...settings, folder: event.target.value })}
        />
        <small className="muted">{t("settings.calendarOff")}</small>
      </Field>
      <label className="calendar-file__names">
        <input
          type="checkbox"
          name="calendarFullNames"
          checked={settings.fullNames}
          onChange={(event) => setSettings({ ...settings, fullNames: event.target.checked })}
        />
        {t("settings.calendarFullNames")}
      </label>
      <p className={settings.fullNames ? "warning-box calendar-file__warning" : "muted calendar-file__warning"} role="note">
        {t("settings.calendarFullNamesWarning")}
      </p>
      <div className="calendar-file__actions">
        <button type="button" className="btn btn--ink" disabled={busy} onClick={() => void save()}>
          {busy ? t("common.loading") : t("settings.calendarSave")}
        </button>
      </div>
      {outcome && "written" in outcome && (
        <p className="success-box" role="status" data-testid="calendar-written">
          {t("settings.calendarWritten", { path: outcome.written })}
        </p>
      )}
      {outcome && "stopped" in outcome && (
        <p className="success-box" role="status">
          {t("settings.calendarStopped")}
        </p>
      )}
      {outcome && "failed" in outcome && (
        <p className="error-box" role="alert">
          {outcome.failed}
        </p>
      )}
    </Card>
  );
}
