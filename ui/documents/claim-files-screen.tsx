import { useEffect, useState } from "react";
import { Link, useSearchParams } from "react-router-dom";

import { invokeCommand } from "../host/bridge";
import type { ClaimFileInfo } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { ConfirmDialog } from "../shell/confirm-dialog";
import { patientDetailPath } from "../shell/patient-link";
import { useLoad } from "../shell/use-load";
import { fileSizeText, fileTimeText, folderOf } from "./claim-files";
import "./claim.css";

const NOTICE_MS = 4000;

/** A patient's claim folder: `/claim/files?patientId=…`, with `created=…` after a claim was written. */
export function ClaimFilesScreen() {
  const { t } = useI18n();
  const [query] = useSearchParams();
  const patientId = query.get("patientId") ?? "";
  const created = query.get("created") ?? "";
  const load = useLoad(
    async () =>
      patientId
        ? Promise.all([
            // A folder that cannot be read shows as an empty one.
            invokeCommand("list_claim_files", { patientId }).catch((): ClaimFileInfo[] => []),
            invokeCommand("get_patient", { id: patientId }).catch(() => null),
          ])
        : null,
    [patientId],
  );
  const name = load.status === "ready" ? load.value?.[1]?.name : undefined;
  const detailPath = patientDetailPath(patientId);
  useSetBreadcrumb(
    name === undefined
      ? [{ label: t("claim.filesTitle") }]
      : [{ label: t("nav.patients"), to: "/patients" }, { label: name, to: detailPath }, { label: t("claim.filesTitle") }],
  );

  if (!patientId) return <p className="claim__missing">{t("claim.missingPatient")}</p>;
  if (load.status !== "ready" || !load.value) return <p className="page-loading">{t("common.loading")}</p>;
  return (
    <ClaimFileList
      key={patientId}
      patientId={patientId}
      name={name ?? ""}
      detailPath={detailPath}
      files={load.value[0]}
      created={created}
    />
  );
}

interface ClaimFileListProps {
  patientId: string;
  name: string;
  detailPath: string;
  files: ClaimFileInfo[];
  created: string;
}

function ClaimFileList({ patientId, name, detailPath, files: loaded, created }: ClaimFileListProps) {
  const { t } = useI18n();
  // Deleting shrinks the list shown; it is read again only when the screen opens.
  const [files, setFiles] = useState(loaded);
  const [asking, setAsking] = useState<string | null>(null);
  const [notice, setNotice] = useState(created !== "");

  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(false), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  const remove = async (filename: string) => {
    setAsking(null);
    try {
      await invokeCommand("delete_claim_file", { patientId, filename });
      setFiles((shown) => shown.filter((file) => file.filename !== filename));
    } catch {
      // The file stays listed; nothing else is said.
    }
  };

  const openFolder = () => {
    // A folder that cannot be shown is not reported.
    invokeCommand("open_claim_folder", { patientId }).catch(() => {});
  };

  return (
    <div className="claim-files">
      <div className="claim__head">
        <div>
          <h1>{t("claim.filesTitle")}</h1>
          {name && <Link to={detailPath}>{name}</Link>}
        </div>
        <span className="muted" data-testid="file-count">
          {t(files.length === 1 ? "claim.fileCountOne" : "claim.fileCount", { n: files.length })}
        </span>
      </div>

      <div className="claim-files__folder">
        <code title={files[0] ? folderOf(files[0].path) : undefined}>{files[0] ? folderOf(files[0].path) : ""}</code>
        <button type="button" className="btn" onClick={openFolder}>
          {t("claim.openFolder")}
        </button>
      </div>

      {notice && (
        <p className="success-box" role="status">
          {t("claim.fileCreated")}
        </p>
      )}

      {files.length === 0 ? (
        <p className="muted claim-files__empty">{t("claim.filesEmpty")}</p>
      ) : (
        <ul className="claim-files__list">
          {files.map((file) => (
            <li key={file.filename} className="card claim-files__file">
              <div className="claim-files__name-row">
                <code title={file.filename}>{file.filename}</code>
                <button type="button" className="link-danger" onClick={() => setAsking(file.filename)}>
                  {t("claim.delete")}
                </button>
              </div>
              <span className="muted">
                {fileSizeText(file.size_bytes)} · {fileTimeText(file.created_at)}
              </span>
            </li>
          ))}
        </ul>
      )}

      {asking !== null && (
        <ConfirmDialog
          danger
          message={t("claim.deleteConfirm")}
          onConfirm={() => remove(asking)}
          onCancel={() => setAsking(null)}
        />
      )}
    </div>
  );
}
