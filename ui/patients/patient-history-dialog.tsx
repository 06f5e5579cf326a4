import { useState } from "react";

import { invokeCommand } from "../host/bridge";
import type { AuditEntry, Patient } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { actionLabel, changeLines, entryTime, recordKindLabel } from "../lib/audit-text";
import { errorText } from "../lib/error-text";
import { Dialog } from "../shell/dialog";
import { useLoad } from "../shell/use-load";

import "./patient-history.css";

/** Entries asked for at a time; "Show more" asks for the next ones. */
export const HISTORY_PAGE = 50;

/** Who saw and changed this patient's records, newest first, with each change's old and new value. */
export function PatientHistoryDialog({ patient, onClose }: { patient: Patient; onClose: () => void }) {
  const { t } = useI18n();
  const [pages, setPages] = useState(1);
  const entries = useLoad(
    () => invokeCommand("list_audit_entries", { patientId: patient.id, limit: HISTORY_PAGE * pages }),
    [patient.id, pages],
  );
  // The entries shown stay while the next page is asked for.
  const list: readonly AuditEntry[] = entries.latest ?? [];

  return (
    <Dialog label={t("audit.historyTitle", { name: patient.name })} onClose={onClose} className="dialog patient-history">
      <h2 className="patient-history__title">{t("audit.historyTitle", { name: patient.name })}</h2>
      {entries.status === "failed" && (
        <p className="error-box" role="alert">
          {errorText(entries.error)}
        </p>
      )}
      {entries.status === "loading" && list.length === 0 && <p className="muted">{t("common.loading")}</p>}
      {entries.status === "ready" && list.length === 0 && <p className="muted">{t("audit.historyEmpty")}</p>}
      <ol className="patient-history__list">
        {list.map((entry) => (
          <li key={entry.seq} className="patient-history__entry" data-testid="history-entry">
            <div className="patient-history__head">
              <strong>
                {actionLabel(entry.action, t)} · {recordKindLabel(entry.record_kind, t)}
              </strong>
              <span className="muted">
                {entryTime(entry.at)} · {entry.actor}
              </span>
            </div>
            {changeLines(entry, t).map((line, i) => (
              <p key={i} className="patient-history__change" data-testid="history-change">
                {line}
              </p>
            ))}
          </li>
        ))}
      </ol>
      <div className="dialog__actions">
        {list.length === HISTORY_PAGE * pages && (
          <button type="button" className="btn" onClick={() => setPages(pages + 1)}>
            {t("audit.more")}
          </button>
        )}
        <button type="button" className="btn btn--ink" onClick={onClose}>
          {t("audit.close")}
        </button>
      </div>
    </Dialog>
  );
}
