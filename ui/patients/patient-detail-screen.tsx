import { useEffect, useState } from "react";
import { useSearchParams } from "react-router-dom";

import { useI18n } from "../i18n/use-i18n";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { invokeCommand } from "../shell/bridge";
import type { Patient } from "../shell/host-records";
import { errorText } from "./patient-record";

type Lookup = { state: "loading" } | { state: "found"; patient: Patient } | { state: "missing" } | { state: "failed"; error: string };

/** The patient's page; for now it names the patient the list or the form led to. */
export function PatientDetailScreen() {
  const { t } = useI18n();
  const id = useSearchParams()[0].get("id") ?? "";
  const [lookup, setLookup] = useState<Lookup>({ state: "loading" });

  useSetBreadcrumb([
    { label: t("nav.patients"), to: "/patients" },
    ...(lookup.state === "found" ? [{ label: lookup.patient.name }] : []),
  ]);

  useEffect(() => {
    let live = true;
    setLookup({ state: "loading" });
    invokeCommand<Patient | null>("get_patient", { id }).then(
      (patient) => live && setLookup(patient ? { state: "found", patient } : { state: "missing" }),
      (error: unknown) => live && setLookup({ state: "failed", error: errorText(error) }),
    );
    return () => {
      live = false;
    };
  }, [id]);

  return (
    <div className="patient-list">
      {lookup.state === "loading" && <p className="muted">{t("common.loading")}</p>}
      {lookup.state === "found" && <h1 data-testid="patient-name">{lookup.patient.name}</h1>}
      {lookup.state === "missing" && <p>{t("patient.notFound")}</p>}
      {lookup.state === "failed" && (
        <p className="error-box" role="alert">
          {lookup.error}
        </p>
      )}
    </div>
  );
}
