import { useEffect, useState } from "react";

import { invokeCommand } from "../host/bridge";
import type { OffsiteStatus } from "../host/records";
import type { TextKey } from "../i18n/i18n";
import { useI18n } from "../i18n/use-i18n";
import { entryTime } from "../lib/audit-text";
import { errorText } from "../lib/error-text";
import { Card } from "../shell/card";
import { ConfirmDialog } from "../shell/confirm-dialog";
import { Field, NumberField, Select } from "../shell/form-kit";
import { useLoad } from "../shell/use-load";
import { formatSize } from "./backups";
import { type Outcome, OutcomeBox } from "./outcome-box";
import { intervalChoices, intervalText, offsiteFormProblem } from "./offsite";
import { PassphraseFields } from "./passphrase-fields";

import "./admin.css";

// While a copy runs (the one after start-up, say) the card asks again this often.
const POLL_MS = 2000;


/**
 * This computer's off-site copies of the practice: the folder, how often and how many to keep,
 * and the passphrase (asked twice, kept only in the keyring); the last copy's date, size and
 * result, and a copy now.
 */
export function OffsiteCard() {
  const { t } = useI18n();
  const loaded = useLoad(() => invokeCommand("get_offsite_status"), []);
  // Each action answers the status as it then is; until the first, the loaded one holds.
  const [answered, setStatus] = useState<OffsiteStatus | null>(null);
  const status = answered ?? (loaded.status === "ready" ? loaded.value : null);

  return (
    <Card accent="ink" title={t("offsite.title")} className="offsite">
      <p className="muted backups__hint">{t("offsite.hint")}</p>
      {loaded.status === "loading" && <p className="muted">{t("common.loading")}</p>}
      {loaded.status === "failed" && (
        <p className="error-box" role="alert">
          {errorText(loaded.error, "Error")}
        </p>
      )}
      {status && <OffsiteForm status={status} onStatus={setStatus} />}
    </Card>
  );
}

function OffsiteForm({ status, onStatus }: { status: OffsiteStatus; onStatus: (status: OffsiteStatus) => void }) {
  const { t } = useI18n();
  const [folder, setFolder] = useState(status.folder ?? "");
  const [intervalDays, setIntervalDays] = useState(status.interval_days);
  const [keep, setKeep] = useState(status.keep);
  const [passphrase, setPassphrase] = useState("");
  const [repeated, setRepeated] = useState("");
  const [busy, setBusy] = useState<"saving" | "copying" | null>(null);
  const [asking, setAsking] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const setUp = status.folder !== null;

  useEffect(() => {
    if (!status.running) return;
    const timer = window.setTimeout(() => {
      invokeCommand("get_offsite_status").then(onStatus, () => {});
    }, POLL_MS);
    return () => window.clearTimeout(timer);
  }, [status, onStatus]);

  const run = async (kind: "saving" | "copying", work: () => Promise<OffsiteStatus>, done?: TextKey) => {
    setBusy(kind);
    setOutcome(null);
    try {
      onStatus(await work());
      if (done) setOutcome({ done });
    } catch (error) {
      setOutcome({ failed: errorText(error, "Error") });
    } finally {
      setBusy(null);
    }
  };
  const save = () =>
    run(
      "saving",
      async () => {
        const next = await invokeCommand("set_offsite_settings", {
          folder: folder.trim(),
          intervalDays,
          keep,
          ...(passphrase ? { passphrase } : {}),
        });
        setPassphrase("");
        setRepeated("");
        return next;
      },
      "offsite.saved",
    );
  const turnOff = () =>
    run("saving", async () => {
      const next = await invokeCommand("clear_offsite_settings");
      setFolder("");
      return next;
    });
  const copyNow = () => run("copying", () => invokeCommand("copy_offsite_now"));

  const problem = offsiteFormProblem(folder, passphrase, repeated, status.passphrase_kept);
  const last = status.last;
  const good = status.last_good;

  return (
    <>
      {!setUp && <p className="muted">{t("offsite.notSetUp")}</p>}
      {setUp && (
        <dl className="offsite__status" data-testid="offsite-last">
          <dt>{t("offsite.lastCopy")}</dt>
          <dd>
            {last === null && t("offsite.noneYet")}
            {last?.ok &&
              t("offsite.lastOk", { when: entryTime(last.at), size: formatSize(last.size) })}
            {last?.ok === false && t("offsite.lastFailed", { when: entryTime(last.at) })}
          </dd>
          {last?.ok === false && good && (
            <>
              <dt>{t("offsite.lastGood")}</dt>
              <dd>{t("offsite.lastOk", { when: entryTime(good.at), size: formatSize(good.size) })}</dd>
            </>
          )}
        </dl>
      )}
      {status.running && (
        <p className="muted" role="status">
          {t("offsite.running")}
        </p>
      )}
      {last?.ok === false && (
        <p className="error-box" role="alert" data-testid="offsite-failure">
          {last.error}
        </p>
      )}
      {status.folder_missing && (
        <p className="warning-box" role="alert">
          {t("offsite.warnFolderMissing", { folder: status.folder })}
        </p>
      )}
      <Field label={t("offsite.folder")} wide>
        <input
          name="offsiteFolder"
          value={folder}
          placeholder="/media/…/velmora-copies"
          onChange={(event) => setFolder(event.target.value)}
        />
      </Field>
      <div className="archive__passphrases">
        <Field label={t("offsite.interval")}>
          <Select
            name="offsiteInterval"
            value={String(intervalDays)}
            onChange={(value) => setIntervalDays(Number(value))}
            options={intervalChoices(intervalDays).map((days) => {
              const text = intervalText(days);
              return { value: String(days), label: t(text.key, text.params) };
            })}
          />
        </Field>
        <Field label={t("offsite.keep")}>
          <NumberField
            name="offsiteKeep"
            value={keep}
            onChange={setKeep}
            min={1}
            max={1000}
            wholeNumber
            zeroIsNotANumber
            whenNotANumber={14}
          />
        </Field>
      </div>
      <PassphraseFields
        name="offsitePassphrase"
        passphrase={passphrase}
        repeated={repeated}
        onPassphrase={setPassphrase}
        onRepeated={setRepeated}
        placeholder={status.passphrase_kept ? t("offsite.passphraseKept") : undefined}
        warning="offsite.passphraseWarning"
      />
      <div className="archive__actions">
        {setUp && (
          <button type="button" className="btn" disabled={busy !== null} onClick={() => setAsking(true)}>
            {t("offsite.turnOff")}
          </button>
        )}
        {setUp && (
          <button
            type="button"
            className="btn"
            disabled={busy !== null || status.running}
            onClick={() => void copyNow()}
          >
            {busy === "copying" ? t("offsite.copying") : t("offsite.copyNow")}
          </button>
        )}
        <button
          type="button"
          className="btn btn--ink"
          disabled={busy !== null || problem !== null}
          onClick={() => void save()}
        >
          {busy === "saving" ? "..." : t("common.save")}
        </button>
      </div>
      <OutcomeBox outcome={outcome} />
      {asking && (
        <ConfirmDialog
          danger
          message={t("offsite.turnOffConfirm")}
          onConfirm={() => {
            setAsking(false);
            void turnOff();
          }}
          onCancel={() => setAsking(false)}
        />
      )}
    </>
  );
}
