import { useState } from "react";

import { invokeCommand } from "../host/bridge";
import type { AuditEntry, AuditVerdict } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { actionLabel, auditActions, auditRecordKinds, changeLines, entryTime, recordKindLabel } from "../lib/audit-text";
import { errorText } from "../lib/error-text";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { Card } from "../shell/card";
import { localDateText } from "../shell/dates";
import { type DownloadReport, listenToDownloads, saveGeneratedFile } from "../shell/download";
import { useLoad } from "../shell/use-load";
import {
  ACTIVITY_PAGE,
  type ActivityFilters,
  activityCsv,
  activityCsvName,
  activityQuery,
  noFilters,
} from "./activity";

import "./activity.css";

/** Entries fetched per call while exporting: the host's largest page. */
const EXPORT_BATCH = 1000;

/** The practice's activity log: the chain check first, then the entries by filter and page. */
export function ActivityScreen() {
  const { t } = useI18n();
  useSetBreadcrumb([{ label: t("nav.settings"), to: "/settings" }, { label: t("audit.activity") }]);
  const verdict = useLoad(() => invokeCommand("verify_audit_log"), []);
  const [draft, setDraft] = useState<ActivityFilters>(noFilters);
  const [filters, setFilters] = useState<ActivityFilters>(noFilters);
  const [page, setPage] = useState(0);
  const entries = useLoad(() => invokeCommand("list_audit_entries", activityQuery(filters, page)), [filters, page]);
  const [report, setReport] = useState<DownloadReport | null>(null);
  const [exportError, setExportError] = useState("");

  const exportCsv = async () => {
    setReport(null);
    setExportError("");
    try {
      const all: AuditEntry[] = [];
      for (let offset = 0; ; offset += EXPORT_BATCH) {
        const batch = await invokeCommand("list_audit_entries", {
          ...activityQuery(filters, 0),
          limit: EXPORT_BATCH,
          offset,
        });
        all.push(...batch);
        if (batch.length < EXPORT_BATCH) break;
      }
      const stop = listenToDownloads((found) => {
        setReport(found);
        stop();
      });
      saveGeneratedFile(activityCsv(all), activityCsvName(localDateText(new Date())), "text/csv");
    } catch (error) {
      setExportError(errorText(error));
    }
  };

  const shown = entries.latest ?? [];
  return (
    <div className="admin-screen activity">
      <ChainVerdict verdict={verdict.status === "ready" ? verdict.value : null} failure={verdict.status === "failed" ? verdict.error : null} />
      <Card accent="ink" title={t("audit.activity")}>
        <p className="muted activity__hint">{t("audit.activityHint")}</p>
        <form
          className="activity__filters"
          onSubmit={(event) => {
            event.preventDefault();
            setPage(0);
            setFilters(draft);
          }}
        >
          <label>
            <span>{t("audit.filterPerson")}</span>
            <input name="actor" value={draft.actor} onChange={(e) => setDraft({ ...draft, actor: e.target.value })} />
          </label>
          <label>
            <span>{t("audit.filterFrom")}</span>
            <input type="date" name="from" value={draft.from} onChange={(e) => setDraft({ ...draft, from: e.target.value })} />
          </label>
          <label>
            <span>{t("audit.filterTo")}</span>
            <input type="date" name="to" value={draft.to} onChange={(e) => setDraft({ ...draft, to: e.target.value })} />
          </label>
          <label>
            <span>{t("audit.filterAction")}</span>
            <select
              name="action"
              value={draft.action}
              onChange={(e) => setDraft({ ...draft, action: e.target.value as ActivityFilters["action"] })}
            >
              <option value="">{t("audit.any")}</option>
              {auditActions.map((action) => (
                <option key={action} value={action}>
                  {actionLabel(action, t)}
                </option>
              ))}
            </select>
          </label>
          <label>
            <span>{t("audit.filterKind")}</span>
            <select
              name="recordKind"
              value={draft.recordKind}
              onChange={(e) => setDraft({ ...draft, recordKind: e.target.value as ActivityFilters["recordKind"] })}
            >
              <option value="">{t("audit.any")}</option>
              {auditRecordKinds.map((kind) => (
                <option key={kind} value={kind}>
                  {recordKindLabel(kind, t)}
                </option>
              ))}
            </select>
          </label>
          <div className="activity__buttons">
            <button type="submit" className="btn btn--ink">
              {t("audit.apply")}
            </button>
            <button type="button" className="btn btn--seal" onClick={() => void exportCsv()}>
              {t("audit.exportCsv")}
            </button>
          </div>
        </form>
        {report?.status === "saved" && (
          <p className="success-box activity__report" role="status">
            {t("download.saved", { path: report.path })}
          </p>
        )}
        {report?.status === "failed" && (
          <p className="error-box activity__report" role="alert">
            {t("download.failed", { file: report.file, error: report.error })}
          </p>
        )}
        {exportError && (
          <p className="error-box activity__report" role="alert">
            {exportError}
          </p>
        )}
        {entries.status === "failed" && (
          <p className="error-box" role="alert">
            {errorText(entries.error)}
          </p>
        )}
        {entries.status === "loading" && shown.length === 0 && <p className="muted">{t("common.loading")}</p>}
        {entries.status === "ready" && shown.length === 0 && <p className="muted">{t("audit.noEntries")}</p>}
        {shown.length > 0 && <ActivityTable entries={shown} />}
        <div className="activity__pages">
          <button type="button" className="btn" disabled={page === 0} onClick={() => setPage(page - 1)}>
            {t("audit.previous")}
          </button>
          <span className="muted">{t("audit.page", { n: page + 1 })}</span>
          <button type="button" className="btn" disabled={shown.length < ACTIVITY_PAGE} onClick={() => setPage(page + 1)}>
            {t("audit.next")}
          </button>
        </div>
      </Card>
    </div>
  );
}

function ChainVerdict({ verdict, failure }: { verdict: AuditVerdict | null; failure: unknown }) {
  const { t } = useI18n();
  if (failure !== null)
    return (
      <p className="error-box" role="alert" data-testid="chain-verdict">
        {errorText(failure)}
      </p>
    );
  if (!verdict)
    return (
      <p className="muted" data-testid="chain-verdict">
        {t("audit.chainChecking")}
      </p>
    );
  return verdict.ok ? (
    <p className="success-box" role="status" data-testid="chain-verdict">
      {t("audit.chainOk", { n: verdict.entries })}
    </p>
  ) : (
    <p className="error-box" role="alert" data-testid="chain-verdict">
      {t("audit.chainBad", { n: verdict.first_bad, total: verdict.entries })}
    </p>
  );
}

function ActivityTable({ entries }: { entries: readonly AuditEntry[] }) {
  const { t } = useI18n();
  return (
    <table className="activity__table">
      <thead>
        <tr>
          <th>{t("audit.when")}</th>
          <th>{t("audit.who")}</th>
          <th>{t("audit.what")}</th>
          <th>{t("audit.changes")}</th>
        </tr>
      </thead>
      <tbody>
        {entries.map((entry) => (
          <tr key={entry.seq} data-testid="activity-row">
            <td className="activity__when">{entryTime(entry.at)}</td>
            <td>
              {entry.actor}
              <div className="muted activity__host">{entry.host}</div>
            </td>
            <td>
              {actionLabel(entry.action, t)} · {recordKindLabel(entry.record_kind, t)}
            </td>
            <td>
              {changeLines(entry, t).map((line, i) => (
                <div key={i} className="activity__change">
                  {line}
                </div>
              ))}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
