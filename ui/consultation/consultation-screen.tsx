// The consultation screen (/patients/:patientId/visits/new and /consultation): the appointment
// slot and the intake in five steps, then Submit — the diagnosis first, and only when it
// succeeded (and the consultation has a patient) the visit with the diagnosis stored on it. The
// result goes to the layout's diagnosis column through the "tcm-diagnosis-result" event.

import { useEffect, useRef, useState } from "react";
import { useParams, useSearchParams } from "react-router-dom";

import { apiClient } from "../cloud/client";
import type { DiagnosisResult } from "../cloud/types";
import { invokeCommand } from "../host/bridge";
import { useI18n } from "../i18n/use-i18n";
import { type Message, messageText } from "../lib/error-text";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { localDateText } from "../shell/dates";
import { announceDiagnosis } from "../shell/diagnosis-state";
import { patientDetailPath } from "../shell/patient-link";
import { useLoad } from "../shell/use-load";
import { hasComplaint, newIntakeForm } from "./intake-form";
import { buildDiagnosisRequest, buildVisitCreate, diagnoseFailureKey, prefillFromVisit, summaryLines } from "./intake-records";
import {
  ComplaintStep,
  HistoryStep,
  PulseStep,
  StepHeading,
  SymptomsStep,
  TongueStep,
  stepKeys,
  useTongueLabel,
} from "./intake-steps";
import { PatientBanner, PrefillNotice } from "./patient-banner";
import { PhotoPicker, useTonguePhoto } from "./photo-picker";
import { SlotBar } from "./slot-bar";
import "./consultation.css";

export function ConsultationScreen() {
  const { t } = useI18n();
  const tongueLabel = useTongueLabel();
  const routePatientId = useParams().patientId;
  const queryPatientId = useSearchParams()[0].get("patient_id");
  const patientId = routePatientId || queryPatientId || null;

  const [form, setForm] = useState(() => newIntakeForm(localDateText(new Date())));
  const [step, setStep] = useState(0);
  const photo = useTonguePhoto();
  const [result, setResult] = useState<DiagnosisResult | null>(null);
  const [saved, setSaved] = useState(false);
  const [visitId, setVisitId] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState<Message | null>(null);

  // The patient and their latest visit; a failed visit list only loses the pre-fill.
  const record = useLoad(async () => {
    if (!patientId) return null;
    const patient = await invokeCommand("get_patient", { id: patientId });
    if (!patient) return null;
    const visits = await invokeCommand("list_visits", { patientId }).catch(() => []);
    return { patient, latest: visits[0] ?? null };
  }, [patientId]);
  const patient = record.status === "ready" ? (record.value?.patient ?? null) : null;
  const prior = record.status === "ready" ? (record.value?.latest ?? null) : null;

  const prefilledFrom = useRef<object | null>(null);
  useEffect(() => {
    if (!prior || prefilledFrom.current === prior) return;
    prefilledFrom.current = prior;
    setForm((held) => prefillFromVisit(held, prior));
  }, [prior]);

  useSetBreadcrumb(
    patient
      ? [
          { label: t("nav.patients"), to: "/patients" },
          { label: patient.name, to: patientDetailPath(patient.id) },
          { label: t("detail.newVisit").replace(/^\+ /, "") },
        ]
      : [{ label: t("nav.patients"), to: "/patients" }],
  );

  useEffect(() => {
    announceDiagnosis({ result, saved, patient, visitId, visitTime: form.time, visitDurationMin: form.durationMin });
  }, [result, saved, patient, visitId, form.time, form.durationMin]);

  const submit = async () => {
    setSubmitting(true);
    setError(null);
    setResult(null);
    setSaved(false);
    setVisitId(null);
    try {
      let response: DiagnosisResult;
      try {
        response = await apiClient.diagnose(buildDiagnosisRequest(form, patient, localDateText(new Date())));
      } catch (failure) {
        const key = diagnoseFailureKey(failure);
        setError(key ? { key } : { failure });
        return;
      }
      setResult(response);
      if (!patient) return;
      try {
        const visit = await invokeCommand("create_visit", { data: buildVisitCreate(form, patient.id, photo.current !== null) });
        await invokeCommand("save_diagnosis_to_visit", { visitId: visit.id, diagnosisJson: JSON.stringify(response) });
        setVisitId(visit.id);
        setSaved(true);
      } catch {
        setError({ key: "consult.diagnosisFailed" });
      }
    } finally {
      setSubmitting(false);
    }
  };

  const errorShown = error && messageText(error, t);
  const back = (
    <button type="button" className="btn" onClick={() => setStep(step - 1)}>
      {t("consult.prev")}
    </button>
  );
  const next = (
    <button type="button" className="btn btn--ink" disabled={step === 0 && !hasComplaint(form)} onClick={() => setStep(step + 1)}>
      {t("consult.next")}
    </button>
  );

  return (
    <div className="consultation">
      {patient && <PatientBanner patient={patient} />}
      <SlotBar form={form} onChange={setForm} />
      {prior && <PrefillNotice visit={prior} />}

      <nav className="step-bar" aria-label={t("consult.schedule.title")}>
        {stepKeys.map((key, index) => (
          <button
            key={key}
            type="button"
            aria-current={index === step ? "step" : undefined}
            className={index === step ? "step-bar__step step-bar__step--current" : index < step ? "step-bar__step step-bar__step--done" : "step-bar__step"}
            onClick={() => setStep(index)}
          >
            {"①②③④⑤"[index]} {t(key)}
          </button>
        ))}
      </nav>

      <section className="card card--normal step-card" data-testid="step-card">
        <StepHeading step={step} />
        {step === 0 && <ComplaintStep form={form} onChange={setForm} />}
        {step === 1 && <SymptomsStep form={form} onChange={setForm} />}
        {step === 2 && <TongueStep form={form} onChange={setForm} photo={<PhotoPicker photo={photo} />} />}
        {step === 3 && <PulseStep form={form} onChange={setForm} />}
        {step === 4 && <HistoryStep form={form} onChange={setForm} />}
        <div className="step-card__actions">
          {step > 0 && back}
          {step < 4 ? (
            next
          ) : (
            <button type="button" className="btn btn--seal" disabled={submitting || !hasComplaint(form)} onClick={submit}>
              {submitting ? t("consult.loading") : t("consult.submit")}
            </button>
          )}
        </div>
      </section>

      <div className="intake-summary" data-testid="intake-summary">
        {summaryLines(form, step, tongueLabel).map((line) => (
          <p key={line.key}>
            <strong>{t(line.key)}</strong>
            {line.text}
          </p>
        ))}
      </div>
      {errorShown && (
        <p className="error-box" role="alert">
          {errorShown}
        </p>
      )}
    </div>
  );
}

