import { useState } from "react";
import { useSearchParams } from "react-router-dom";

import { useI18n } from "../i18n/use-i18n";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { useLoad } from "../shell/use-load";
import { invokeCommand } from "../host/bridge";
import type { PatientCreate } from "../host/records";
import { PatientForm } from "./patient-form";
import { patientErrorText } from "./patient-record";

/** The patient's page; for now it names the patient and opens the form to edit them. */
export function PatientDetailScreen() {
  const { t } = useI18n();
  const id = useSearchParams()[0].get("id") ?? "";
  const lookup = useLoad(() => invokeCommand("get_patient", { id }), [id]);
  const patient = lookup.status === "ready" ? lookup.value : null;
  const [editing, setEditing] = useState(false);

  useSetBreadcrumb([{ label: t("nav.patients"), to: "/patients" }, ...(patient ? [{ label: patient.name }] : [])]);

  const save = async (record: PatientCreate) => {
    await invokeCommand("update_patient", { id, data: record });
    return id;
  };

  return (
    <div className="patient-list">
      {lookup.status === "loading" && <p className="muted">{t("common.loading")}</p>}
      {patient && (
        <div className="patient-list__head">
          <h1 data-testid="patient-name">{patient.name}</h1>
          <button type="button" className="btn" onClick={() => setEditing(true)}>
            {t("patient.editProfile")}
          </button>
        </div>
      )}
      {lookup.status === "ready" && !patient && <p>{t("patient.notFound")}</p>}
      {lookup.status === "failed" && (
        <p className="error-box" role="alert">
          {patientErrorText(lookup.error)}
        </p>
      )}
      {editing && patient && (
        <PatientForm
          mode="edit"
          patient={patient}
          onSave={save}
          onSaved={() => {
            setEditing(false);
            lookup.reload();
          }}
          onClose={() => setEditing(false)}
        />
      )}
    </div>
  );
}
