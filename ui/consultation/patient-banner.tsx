// The head of a consultation for a known patient, and the notice of the visit it was pre-filled
// from, with that visit's diagnosis on request.

import { useState } from "react";

import type { Patient, Visit } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { PatientAvatar } from "../shell/patient-avatar";
import { priorDiagnosisLines } from "./intake-records";
import "../shell/form-kit.css";
import "./consultation.css";

export function PatientBanner({ patient }: { patient: Patient }) {
  const { t } = useI18n();
  return (
    <div className="patient-banner" data-testid="patient-banner">
      <PatientAvatar gender={patient.gender} name={patient.name} size={36} />
      <div>
        <p className="patient-banner__name">
          {patient.name}
          {patient.constitution && <span className="cs-chip">{patient.constitution}</span>}
        </p>
        {patient.allergies && (
          <p className="patient-banner__allergy">
            {t("patient.field.allergy")}: {patient.allergies}
          </p>
        )}
      </div>
    </div>
  );
}

export function PrefillNotice({ visit }: { visit: Visit }) {
  const { t, locale } = useI18n();
  const [open, setOpen] = useState(false);
  const prior = open && visit.diagnosis ? priorDiagnosisLines(visit.diagnosis, locale) : null;
  return (
    <div className="prefill-notice" data-testid="prefill-notice">
      <p>
        ℹ {t("consult.prefill.banner", { date: visit.date })}{" "}
        <button type="button" className="cs-link-button" onClick={() => setOpen(!open)}>
          {open ? t("consult.prefill.hidePrior") : t("consult.prefill.showPrior")}
        </button>
      </p>
      {prior && (
        <div className="prefill-notice__prior">
          <h4>{t("consult.prefill.priorTitle")}</h4>
          {"raw" in prior ? <p>{prior.raw}</p> : prior.lines.map((line, index) => <p key={index}>{line}</p>)}
        </div>
      )}
    </div>
  );
}
