import { useState } from "react";

import { invokeCommand } from "../host/bridge";
import type { ClinicServerState, ServerTest } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { Card } from "../shell/card";
import { ConfirmDialog } from "../shell/confirm-dialog";
import { Field, Section } from "../shell/form-kit";
import type { LoadState } from "../shell/use-load";
import {
  type ServerDraft,
  describeServer,
  draftFromEntry,
  entryFromDraft,
  sameServer,
  serverFailureText,
} from "./clinic-server";
import "../shell/form-kit.css";

import "./admin.css";

type Outcome = { kind: "ok"; test: ServerTest } | { kind: "failed"; failure: unknown } | { kind: "saved" } | null;

/**
 * Where this seat keeps the practice: this computer's file or the clinic's server (`server`,
 * `get_clinic_server` as the settings screen loaded it). The details are tested before they are
 * kept; the seat switches at its next start, since every screen and the open records belong to
 * the practice it started on.
 */
export function ClinicServerCard({ server }: { server: LoadState<ClinicServerState> }) {
  const { t } = useI18n();
  return (
    <Card accent="ink" title={t("server.title")} className="clinic-server">
      <p className="muted clinic-server__hint">{t("server.hint")}</p>
      {server.status === "loading" && <p className="muted">{t("common.loading")}</p>}
      {server.status === "failed" && (
        <p className="error-box" role="alert">
          {serverFailureText(server.error, t).said}
        </p>
      )}
      {server.status === "ready" && <ServerForm state={server.value} />}
    </Card>
  );
}

function ServerForm({ state: loaded }: { state: ClinicServerState }) {
  const { t } = useI18n();
  const [state, setState] = useState(loaded);
  const [draft, setDraft] = useState<ServerDraft>(() => draftFromEntry(loaded.configured ?? loaded.in_use));
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<Outcome>(null);
  // "Use this server" follows a test that passed for exactly these details.
  const [testedDraft, setTestedDraft] = useState<ServerDraft | null>(null);
  const [askingLocal, setAskingLocal] = useState(false);
  const entry = entryFromDraft(draft);
  const kept = sameServer(entry, state.configured);
  const tested = testedDraft !== null && JSON.stringify(testedDraft) === JSON.stringify(draft);

  const edit = (change: Partial<ServerDraft>) => {
    setDraft({ ...draft, ...change });
    setOutcome(null);
  };
  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (failure) {
      setOutcome({ kind: "failed", failure });
    } finally {
      setBusy(false);
    }
  };
  const test = () =>
    run(async () => {
      setTestedDraft(null);
      const found = await invokeCommand("test_clinic_server", { server: entry, password: password || null });
      setTestedDraft(draft);
      setOutcome({ kind: "ok", test: found });
    });
  const use = () =>
    run(async () => {
      setState(await invokeCommand("use_clinic_server", { server: entry, password: password || null }));
      setPassword("");
      setOutcome({ kind: "saved" });
    });
  const useLocal = () => {
    setAskingLocal(false);
    return run(async () => {
      setState(await invokeCommand("use_clinic_server", { server: null }));
      setOutcome({ kind: "saved" });
    });
  };

  const switching = !state.from_environment && !sameServer(state.in_use, state.configured);
  const failure = outcome?.kind === "failed" ? serverFailureText(outcome.failure, t) : null;
  const field = (name: keyof ServerDraft, label: Parameters<typeof t>[0], placeholder?: string, wide = false) => (
    <Field label={t(label)} wide={wide}>
      <input
        name={`server-${name}`}
        value={draft[name]}
        placeholder={placeholder}
        spellCheck={false}
        onChange={(e) => edit({ [name]: e.target.value })}
      />
    </Field>
  );

  return (
    <>
      <p className="clinic-server__in-use">
        <span className="clinic-server__label">{t("server.inUse")}</span>{" "}
        <strong data-testid="server-in-use">{describeServer(state.in_use, t)}</strong>
      </p>
      {state.from_environment && <p className="muted clinic-server__note">{t("server.fromEnvironment")}</p>}
      {switching && (
        <p className="clinic-server__note clinic-server__next" role="status">
          {t("server.nextStart", { target: describeServer(state.configured, t) })}
        </p>
      )}
      <Section>
        {field("host", "server.host", "clinic-server.lan")}
        {field("port", "server.port", "5432")}
        {field("name", "server.database", "velmora")}
        {field("user", "server.user")}
        <Field label={t("server.password")}>
          <input
            name="server-password"
            type="password"
            autoComplete="off"
            value={password}
            placeholder={kept ? t("server.passwordKept") : undefined}
            onChange={(e) => {
              setPassword(e.target.value);
              setOutcome(null);
            }}
          />
        </Field>
        {field("caCertificate", "server.caCertificate", "/etc/velmora/clinic-ca.crt")}
      </Section>
      {outcome?.kind === "ok" && (
        <p className="success-box clinic-server__result" role="status">
          {t(!outcome.test.ready ? "server.testOkEmpty" : outcome.test.encrypted ? "server.testOk" : "server.testOkPlain")}
        </p>
      )}
      {outcome?.kind === "saved" && (
        <p className="success-box clinic-server__result" role="status">
          {t("server.saved")}
        </p>
      )}
      {failure && (
        <div className="error-box clinic-server__result" role="alert">
          <p>{failure.said}</p>
          {failure.detail && <p className="clinic-server__detail">{failure.detail}</p>}
        </div>
      )}
      <div className="clinic-server__actions">
        <button type="button" className="btn" disabled={busy || !entry.host} onClick={() => void test()}>
          {busy ? t("server.testing") : t("server.test")}
        </button>
        <button type="button" className="btn btn--seal" disabled={busy || !tested} onClick={() => void use()}>
          {t("server.use")}
        </button>
        {(state.configured || state.in_use) && (
          <button type="button" className="btn clinic-server__local" disabled={busy} onClick={() => setAskingLocal(true)}>
            {t("server.useLocal")}
          </button>
        )}
      </div>
      {!tested && <p className="muted clinic-server__note">{t("server.useHint")}</p>}
      {askingLocal && (
        <ConfirmDialog
          message={t("server.useLocalConfirm")}
          onConfirm={() => void useLocal()}
          onCancel={() => setAskingLocal(false)}
        />
      )}
    </>
  );
}
