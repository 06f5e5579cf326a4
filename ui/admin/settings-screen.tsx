import { type ReactNode, useEffect, useState } from "react";
import { Link, useLocation } from "react-router-dom";

import { HostError, invokeCommand } from "../host/bridge";
import type { FieldConflict } from "../host/conflict";
import { storedAfterConflict } from "../host/edit-base";
import type { ClinicProfile, ClinicProfileFields } from "../host/records";
import type { DictionaryKey } from "../i18n/keys";
import { useI18n } from "../i18n/use-i18n";
import { codeListText } from "../consultation/billing-codes";
import { errorText } from "../lib/error-text";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { Card } from "../shell/card";
import { ConflictDialog } from "../shell/conflict-dialog";
import type { FirstRunState } from "../shell/first-run";
import { Field, Section } from "../shell/form-kit";
import { useEditSave } from "../shell/use-edit-save";
import { useLoad } from "../shell/use-load";
import { ArchiveCard } from "./archive-card";
import { BackupsCard } from "./backups-card";
import { CalendarFileCard } from "./calendar-file-card";
import { ClinicServerCard } from "./clinic-server-card";
import {
  type CptRowDraft,
  type SettingsTextField,
  type SettingsTexts,
  blankCptRow,
  draftsFromEntries,
  entriesFromDrafts,
  profileEdit,
  profileKeys,
  readCptRows,
  settingsTextFields,
  textsFromProfile,
} from "./clinic-settings";
import { OffsiteCard } from "./offsite-card";
import "../shell/form-kit.css";

import "./admin.css";

const NOTICE_MS = 3000;

interface SettingsValues {
  texts: SettingsTexts;
  rows: CptRowDraft[];
}

/** The form with one field of the profile as saved; the composed address and name follow their parts. */
/** A profile field's value as the form shows it: the code list by its codes. */
const profileValueText = (field: string, value: string | null) =>
  field === "default_cpt_codes" ? codeListText(value) : (value ?? "");

function takeSaved(values: SettingsValues, { field, saved }: FieldConflict): SettingsValues {
  if (field === "default_cpt_codes") return { ...values, rows: draftsFromEntries(readCptRows(saved)) };
  if ((settingsTextFields as readonly string[]).includes(field))
    return { ...values, texts: { ...values.texts, [field]: saved ?? "" } };
  return values;
}

export function SettingsScreen() {
  const { t } = useI18n();
  useSetBreadcrumb([{ label: t("nav.settings") }]);
  // A profile that cannot be read shows as a fresh installation's: empty fields, the built-in codes.
  const profile = useLoad(() => invokeCommand("get_clinic_profile").catch(() => null), []);
  if (profile.status !== "ready") return <p className="page-loading">{t("common.loading")}</p>;
  return <SettingsForm profile={profile.value} />;
}

function SettingsForm({ profile }: { profile: ClinicProfile | null }) {
  const { t } = useI18n();
  const firstRun = (useLocation().state as FirstRunState | null)?.firstRun === true;
  const [restoring, setRestoring] = useState(false);
  const [notice, setNotice] = useState("");
  const [texts, setTexts] = useState<SettingsTexts>(() => textsFromProfile(profile));
  const [rows, setRows] = useState<CptRowDraft[]>(() => draftsFromEntries(readCptRows(profile?.default_cpt_codes ?? null)));
  // Only the fields changed since the profile was loaded are sent, so two seats changing
  // different fields both keep theirs.
  const edit = useEditSave<SettingsValues, Partial<ClinicProfileFields> | null>({
    loaded: profile,
    write: async (values, loaded) => {
      const { data, base } = profileEdit(loaded, values.texts, entriesFromDrafts(values.rows));
      if (Object.keys(data).length > 0) await invokeCommand("upsert_clinic_profile", { data, base });
    },
    // A profile first saved at another seat is known from here on by the fields refused.
    afterConflict: (loaded, conflict) => storedAfterConflict(loaded ?? {}, conflict, profileKeys),
    take: takeSaved,
    // The form stays open: what it stored is the base of its next save.
    saved: (loaded, values) => ({
      ...loaded,
      ...profileEdit(loaded, values.texts, entriesFromDrafts(values.rows)).data,
    }),
    setValues: (values) => {
      setTexts(values.texts);
      setRows(values.rows);
    },
    onSaved: () => setNotice(t("settings.saved")),
    // The host's failure is a bare text, not an error object, so it is reported as "Error".
    onFailed: (failure) => window.alert(failure instanceof HostError ? "Error" : errorText(failure, "Error")),
  });
  const server = useLoad(() => invokeCommand("get_clinic_server"), []);

  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(""), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  const field = (name: SettingsTextField, label: DictionaryKey, placeholder?: string, wide = false): ReactNode => (
    <Field label={t(label)} wide={wide}>
      <input
        name={name}
        value={texts[name]}
        placeholder={placeholder}
        onChange={(e) => setTexts({ ...texts, [name]: e.target.value })}
      />
    </Field>
  );

  const editRow = (index: number, change: Partial<CptRowDraft>) =>
    setRows(rows.map((row, i) => (i === index ? { ...row, ...change } : row)));

  return (
    <div className="settings">
      {firstRun && (
        <Card accent="gold" title={t("settings.firstRunTitle")} className="settings__welcome">
          <p>{t("settings.firstRunNotice")}</p>
          <button type="button" className="btn" onClick={() => setRestoring(true)}>
            {t("archive.firstRunRestore")}
          </button>
        </Card>
      )}
      {notice && (
        <div className="success-box notice" role="status">
          {notice}
        </div>
      )}
      <Card accent="ink" title={t("settings.clinic")}>
        <Section>
          {field("clinic_name", "settings.clinicName")}
          <span />
          {field("clinic_address_street", "settings.addressStreet", "123 Main St", true)}
          <div className="settings__address-row form-field--wide">
            {field("clinic_address_city", "settings.addressCity")}
            {field("clinic_address_state", "settings.addressState", "CA")}
            {field("clinic_address_zip", "settings.addressZip", "90001")}
          </div>
          {field("clinic_phone", "settings.phone")}
          {field("clinic_fax", "settings.fax")}
        </Section>
      </Card>
      <Card accent="seal" title={t("settings.provider")}>
        <Section>
          {field("provider_first_name", "settings.providerFirstName")}
          {field("provider_last_name", "settings.providerLastName")}
          {field("provider_credentials", "settings.credentials", "L.Ac., DOM")}
          {field("npi_number", "settings.npi", "10-digit NPI")}
          {field("state_license", "settings.license")}
          {field("tax_id", "settings.taxId", "EIN or SSN")}
        </Section>
      </Card>
      <Card accent="gold" title={t("settings.claims")}>
        <Section>{field("oa_submitter_id", "settings.oaSubmitterId", "Office Ally Company ID")}</Section>
        <p className="muted settings__hint">{t("settings.oaSubmitterIdHint")}</p>
      </Card>
      <Card accent="gold" title={t("settings.defaultCpt")}>
        <table className="cpt-table">
          <thead>
            <tr>
              <th>{t("settings.cptCode")}</th>
              <th>{t("settings.cptDesc")}</th>
              <th>{t("billing.units")}</th>
              <th>{t("settings.cptFee")}</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {rows.map((row, i) => (
              <tr key={i} data-testid="cpt-row">
                <td>
                  <input
                    aria-label={t("settings.cptCode")}
                    placeholder="97810"
                    value={row.code}
                    onChange={(e) => editRow(i, { code: e.target.value })}
                  />
                </td>
                <td>
                  <input
                    aria-label={t("settings.cptDesc")}
                    value={row.description}
                    onChange={(e) => editRow(i, { description: e.target.value })}
                  />
                </td>
                <td>
                  <input
                    aria-label={t("billing.units")}
                    type="number"
                    min={1}
                    value={row.units}
                    onChange={(e) => editRow(i, { units: e.target.value })}
                  />
                </td>
                <td>
                  <input
                    aria-label={t("settings.cptFee")}
                    type="number"
                    min={0}
                    step={0.01}
                    value={row.fee}
                    onChange={(e) => editRow(i, { fee: e.target.value })}
                  />
                </td>
                <td>
                  <button type="button" className="link-danger" onClick={() => setRows(rows.filter((_, j) => j !== i))}>
                    {t("settings.removeCpt")}
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <button type="button" className="btn settings__add" onClick={() => setRows([...rows, { ...blankCptRow }])}>
          {t("settings.addCpt")}
        </button>
      </Card>
      <div className="settings__actions">
        <button type="button" className="btn btn--seal" disabled={edit.busy} onClick={() => edit.save({ texts, rows })}>
          {edit.busy ? "..." : t("common.save")}
        </button>
      </div>
      {edit.conflict && (
        <ConflictDialog conflict={edit.conflict} show={profileValueText} onResolve={edit.resolve} onClose={edit.dismiss} />
      )}
      <CalendarFileCard />
      <Card accent="ink" title={t("audit.activity")}>
        <p className="muted settings__activity-hint">{t("audit.activityHint")}</p>
        <Link className="btn settings__activity-link" to="/settings/activity">
          {t("audit.openActivity")}
        </Link>
      </Card>
      <ClinicServerCard server={server} />
      {server.status !== "loading" && (
        <BackupsCard onServer={server.status === "ready" && server.value.in_use !== null} />
      )}
      <OffsiteCard />
      <ArchiveCard focusRestore={restoring} />
    </div>
  );
}
