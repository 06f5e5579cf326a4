import { useState } from "react";

import { invokeCommand } from "../host/bridge";
import type { BackupInfo } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { errorText } from "../lib/error-text";
import { Card } from "../shell/card";
import { ConfirmDialog } from "../shell/confirm-dialog";
import { useLoad } from "../shell/use-load";
import { backupKindKey, formatSize } from "./backups";

import "./admin.css";

/** Starts the interface again on the restored records, as after a fresh start. */
function reloadInterface() {
  window.location.reload();
}

/**
 * The copies in the backup folders, each restorable after a confirmation. The host checks the
 * copy and keeps the current database as a "before a restore" copy; the interface then reloads,
 * since every screen's data may have changed. A seat on the clinic server (`onServer`) keeps no
 * copies: the server's backups are the clinic's, and the card says so instead.
 */
export function BackupsCard({ onRestored = reloadInterface, onServer = false }: { onRestored?: () => void; onServer?: boolean }) {
  const { t } = useI18n();
  if (onServer) {
    return (
      <Card accent="ink" title={t("settings.backups")} className="backups">
        <p className="backups__hint" data-testid="backups-on-server">
          {t("settings.backupsOnServer")}
        </p>
      </Card>
    );
  }
  return <FileBackups onRestored={onRestored} />;
}

function FileBackups({ onRestored }: { onRestored: () => void }) {
  const { t } = useI18n();
  const backups = useLoad(() => invokeCommand("list_backups"), []);
  const [asking, setAsking] = useState<BackupInfo | null>(null);
  const [restoring, setRestoring] = useState(false);
  const [failure, setFailure] = useState("");

  const restore = async (backup: BackupInfo) => {
    setAsking(null);
    setRestoring(true);
    setFailure("");
    try {
      await invokeCommand("restore_backup", { kind: backup.kind, filename: backup.filename });
      onRestored();
    } catch (error) {
      setFailure(errorText(error, "Error"));
      backups.reload();
    } finally {
      setRestoring(false);
    }
  };

  return (
    <Card accent="ink" title={t("settings.backups")} className="backups">
      <p className="muted backups__hint">{t("settings.backupsHint")}</p>
      {failure && (
        <p className="error-box" role="alert">
          {failure}
        </p>
      )}
      {backups.status === "loading" && <p className="muted">{t("common.loading")}</p>}
      {backups.status === "failed" && (
        <p className="error-box" role="alert">
          {errorText(backups.error, "Error")}
        </p>
      )}
      {backups.status === "ready" && backups.value.length === 0 && <p className="muted">{t("settings.noBackups")}</p>}
      {backups.status === "ready" && backups.value.length > 0 && (
        <table className="backups__table">
          <thead>
            <tr>
              <th>{t("settings.backupDate")}</th>
              <th>{t("settings.backupKind")}</th>
              <th>{t("settings.backupSize")}</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {backups.value.map((backup) => (
              <tr key={`${backup.kind}/${backup.filename}`} data-testid="backup-row">
                <td>{backup.date}</td>
                <td>{t(backupKindKey(backup.kind))}</td>
                <td>{formatSize(backup.size_bytes)}</td>
                <td>
                  <button type="button" className="btn" disabled={restoring} onClick={() => setAsking(backup)}>
                    {restoring ? t("settings.restoring") : t("settings.restore")}
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {asking && (
        <ConfirmDialog
          danger
          message={t("settings.restoreConfirm", { date: asking.date, kind: t(backupKindKey(asking.kind)) })}
          onConfirm={() => void restore(asking)}
          onCancel={() => setAsking(null)}
        />
      )}
    </Card>
  );
}
