import { useCallback, useEffect, useState } from "react";
import { useSearchParams } from "react-router-dom";

import { useI18n } from "../i18n/use-i18n";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { invokeCommand } from "../host/bridge";
import type { Patient, PatientCreate } from "../host/records";
import { PatientForm } from "./patient-form";
import { patientErrorText } from "./patient-record";

type Lookup =
  | { state: "loading" }
  | { state: "found"; patient: Patient }
  | { state: "missing" }
  | { state: "failed"; error: string };

/** The patient's page; for now it names the patient and opens the form to edit them. */
export function PatientDetailScreen() {
  const { t } = useI18n();
  const id = useSearchParams()[0].get("id") ?? "";
  const [lookup, setLookup] = useState<Lookup>({ state: "loading" });
  const [editing, setEditing] = useState(false);

  useSetBreadcrumb([
    { label: t("nav.patients"), to: "/patients" },
    ...(lookup.state === "found" ? [{ label: lookup.patient.name }] : []),
  ]);

  const load = useCallback(
    () =>
      invokeCommand("get_patient", { id }).then(
        (patient): Lookup => (patient ? { state: "found", patient } : { state: "missing" }),
        (error: unknown): Lookup => ({ state: "failed", error: patientErrorText(error) }),
      ),
    [id],
  );

  useEffect(() => {
    let live = true;
    setLookup({ state: "loading" });
    void load().then((found) => live && setLookup(found));
    return () => {
      live = false;
    };
  }, [load]);

  const save = async (record: PatientCreate) => {
    await invokeCommand("update_patient", { id, data: record });
    return id;
  };

  return (
    <div className="patient-list">
      {lookup.state === "loading" && <p className="muted">{t("common.loading")}</p>}
      {lookup.state === "found" && (
        <div className="patient-list__head">
          <h1 data-testid="patient-name">{lookup.patient.name}</h1>
          <button type="button" className="btn" onClick={() => setEditing(true)}>
            {t("patient.editProfile")}
          </button>
        </div>
      )}
      {lookup.state === "missing" && <p>{t("patient.notFound")}</p>}
      {lookup.state === "failed" && (
        <p className="error-box" role="alert">
          {lookup.error}
        </p>
      )}
      {editing && lookup.state === "found" && (
        <PatientForm
          mode="edit"
          patient={lookup.patient}
          onSave={save}
          onSaved={() => {
            setEditing(false);
            void load().then(setLookup);
          }}
          onClose={() => setEditing(false)}
        />
      )}
    </div>
  );
}
