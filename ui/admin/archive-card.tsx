import { useEffect, useRef, useState } from "react";

import { invokeCommand } from "../host/bridge";
import type { ArchiveProgress } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { errorText } from "../lib/error-text";
import { Card } from "../shell/card";
import { ConfirmDialog } from "../shell/confirm-dialog";
import { Field } from "../shell/form-kit";
import { keepRestoredOutcome, passphraseProblem, progressPercent, restoredOutcome, stageKey, takeRestoredOutcome } from "./archive";
import { formatSize } from "./backups";
import { type Outcome, OutcomeBox } from "./outcome-box";
import { PassphraseFields } from "./passphrase-fields";

import "./admin.css";

/** Starts the interface again on the restored records, as after a fresh start. */
function reloadInterface() {
  window.location.reload();
}

/**
 * The whole practice in one file: written encrypted (the passphrase asked twice) or, on
 * request and with a warning, in the clear; restored after a confirmation; or exported as
 * spreadsheets. A run shows its stage and share and can be cancelled; the host leaves nothing
 * half-written either way.
 */
export function ArchiveCard({
  onRestored = reloadInterface,
  focusRestore = false,
}: {
  onRestored?: () => void;
  /** Set when the practitioner chose to restore from the welcome: the card comes into view, ready for the path. */
  focusRestore?: boolean;
}) {
  const { t } = useI18n();
  const pathField = useRef<HTMLInputElement>(null);
  const [path, setPath] = useState("");
  const [passphrase, setPassphrase] = useState("");
  const [repeated, setRepeated] = useState("");
  const [plain, setPlain] = useState(false);
  const [folder, setFolder] = useState("");
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<ArchiveProgress | null>(null);
  const [asking, setAsking] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);

  // An import's outcome, said again once the interface has started afresh on its records.
  useEffect(() => {
    const kept = takeRestoredOutcome();
    if (kept) setOutcome(kept);
  }, []);

  useEffect(() => {
    if (!focusRestore) return;
    pathField.current?.scrollIntoView?.({ block: "center" }); // not in every test DOM
    pathField.current?.focus();
  }, [focusRestore]);

  useEffect(() => {
    if (!busy) return;
    const timer = window.setInterval(() => {
      invokeCommand("get_archive_progress").then(setProgress, () => {});
    }, 250);
    return () => window.clearInterval(timer);
  }, [busy]);

  const run = async (work: () => Promise<Outcome>) => {
    setBusy(true);
    setOutcome(null);
    setProgress(null);
    try {
      setOutcome(await work());
    } catch (error) {
      setOutcome({ failed: errorText(error, "Error") });
    } finally {
      setBusy(false);
    }
  };

  const target = path.trim();
  const problem = plain ? null : passphraseProblem(passphrase, repeated);
  const write = () =>
    run(async () => {
      const report = await invokeCommand(
        "export_practice_archive",
        plain ? { path: target, encrypt: false } : { path: target, passphrase },
      );
      return { done: "archive.written", params: { path: target, size: formatSize(report.size) } };
    });
  const restore = () =>
    run(async () => {
      const report = await invokeCommand("import_practice_archive", passphrase ? { path: target, passphrase } : { path: target });
      const said = restoredOutcome(report);
      keepRestoredOutcome(said);
      onRestored();
      return said;
    });
  const sheets = () =>
    run(async () => {
      const names = await invokeCommand("export_spreadsheets", { folder: folder.trim() });
      return { done: "archive.sheetsWritten", params: { files: names.join(", ") } };
    });
  const percent = progress ? progressPercent(progress) : 0;

  return (
    <Card accent="ink" title={t("archive.title")} className="archive">
      <p className="muted archive__hint">{t("archive.hint")}</p>
      <Field label={t("archive.path")} wide>
        <input
          ref={pathField}
          name="archivePath"
          value={path}
          placeholder="/media/…/practice.velmora"
          onChange={(event) => setPath(event.target.value)}
        />
      </Field>
      <PassphraseFields
        name="archivePassphrase"
        passphrase={passphrase}
        repeated={repeated}
        onPassphrase={setPassphrase}
        onRepeated={setRepeated}
        single={plain}
        warning="archive.passphraseWarning"
      />
      <label className="archive__plain">
        <input type="checkbox" name="archivePlain" checked={plain} onChange={(event) => setPlain(event.target.checked)} />
        {t("archive.plain")}
      </label>
      {plain && (
        <p className="warning-box archive__note" role="note">
          {t("archive.plainWarning")}
        </p>
      )}
      <div className="archive__actions">
        <button type="button" className="btn" disabled={busy || !target} onClick={() => setAsking(true)}>
          {t("archive.restore")}
        </button>
        <button
          type="button"
          className="btn btn--ink"
          disabled={busy || !target || problem !== null}
          onClick={() => void write()}
        >
          {t("archive.write")}
        </button>
      </div>
      <Field label={t("archive.sheetsFolder")} wide>
        <input
          name="sheetsFolder"
          value={folder}
          placeholder="/home/…/Documents"
          onChange={(event) => setFolder(event.target.value)}
        />
      </Field>
      <div className="archive__actions">
        <button type="button" className="btn" disabled={busy || !folder.trim()} onClick={() => void sheets()}>
          {t("archive.sheets")}
        </button>
      </div>
      {busy && (
        <div className="archive__progress" role="status" data-testid="archive-progress">
          <span>
            {t(stageKey(progress?.stage ?? "starting"))} · {percent}%
          </span>
          <progress max={100} value={percent} />
          <button type="button" className="btn" onClick={() => void invokeCommand("cancel_archive")}>
            {t("archive.cancel")}
          </button>
        </div>
      )}
      <OutcomeBox outcome={outcome} doneTestId="archive-done" />
      {asking && (
        <ConfirmDialog
          danger
          message={t("archive.restoreConfirm", { path: target })}
          onConfirm={() => {
            setAsking(false);
            void restore();
          }}
          onCancel={() => setAsking(false)}
        />
      )}
    </Card>
  );
}
