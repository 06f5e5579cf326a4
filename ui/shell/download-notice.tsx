import { useEffect, useState } from "react";

import { useI18n } from "../i18n/use-i18n";
import { type DownloadReport, listenToDownloads } from "./download";

const savedNoticeMs = 4000;

/**
 * Where the host saved a file this screen offered, for four seconds, or why it could not; a
 * cancelled download says nothing.
 */
export function DownloadNotice({ className }: { className: string }) {
  const { t } = useI18n();
  const [report, setReport] = useState<DownloadReport | null>(null);

  useEffect(() => listenToDownloads((next) => next.status !== "cancelled" && setReport(next)), []);
  useEffect(() => {
    if (report?.status !== "saved") return;
    const timer = setTimeout(() => setReport(null), savedNoticeMs);
    return () => clearTimeout(timer);
  }, [report]);

  if (report?.status === "saved") {
    return (
      <p className={`success-box ${className}`} role="status">
        {t("download.saved", { path: report.path })}
      </p>
    );
  }
  if (report?.status === "failed") {
    return (
      <p className={`error-box ${className}`} role="alert">
        {t("download.failed", { file: report.file, error: report.error })}
      </p>
    );
  }
  return null;
}
