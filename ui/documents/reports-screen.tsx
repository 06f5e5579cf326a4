// The reports screen (/reports?visitId=…&type=superbill|soap|clinical): one visit as a superbill,
// a SOAP note or a clinical report, with editable texts and codes, the plan's compliance checks,
// AI refinement into English, drafts kept on the visit and the PDF saved to the patient's folder.

import { useEffect, useMemo, useState } from "react";
import { Link, useSearchParams } from "react-router-dom";
import { apiClient } from "../cloud/client";
import type { SoapTexts } from "../cloud/types";
import { visitCoverage } from "../coverage/coverage-load";
import { invokeCommand } from "../host/bridge";
import { useI18n } from "../i18n/use-i18n";
import { errorText, type Message, messageText } from "../lib/error-text";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { Card } from "../shell/card";
import { ConfirmDialog } from "../shell/confirm-dialog";
import { localDateText } from "../shell/dates";
import { useOffline } from "../shell/connection";
import { NumberField } from "../shell/form-kit";
import { useLoad } from "../shell/use-load";
import { complianceWarnings } from "./compliance";
import { documentFileName } from "./file-names";
import { formatMoney, lineAmount, linesTotal } from "./money";
import { PaperLetterhead, PaperSigner, visitDocumentTrail } from "./paper";
import { buildPdf } from "./pdf/build-pdf";
import { savePdfToPatientFolder } from "./pdf/save-pdf";
import { buildSoapNote, buildSuperbill, clinicalSigns } from "./pdf/visit-layouts";
import { initialCodes, loadReportSources, reportType, visitDocument, type ReportSources } from "./report-data";
import { readEnglishDraft, readReportDraft, withSoapTexts, type EnglishReportDraft } from "./report-draft";
import { composeSoap, diagnosisContext, emptySoap } from "./soap";
import { readDiagnosis, readRecord, readTextList, type CptEntry, type Icd10Entry } from "./visit-columns";
import "./documents.css";

const soapKeys = ["soapS", "soapO", "soapA", "soapP"] as const;

export function ReportsScreen() {
  const [query] = useSearchParams();
  const visitId = query.get("visitId") ?? "";
  const type = reportType(query.get("type"));
  const { t, locale } = useI18n();
  const offline = useOffline();
  // Read with the connection as it is on opening: coming back online does not reload the edits.
  const load = useLoad(() => loadReportSources(visitId, offline).catch(() => null), [visitId]);
  const sources = load.status === "ready" ? load.value : null;

  const typeTitle = t(type === "soap" ? "report.soapNote" : type === "clinical" ? "report.clinicalReport" : "report.superbill");
  useSetBreadcrumb(visitDocumentTrail(t, sources, t("report.preview")));

  if (load.status === "loading") return <p className="muted">{t("common.loading")}</p>;
  if (!sources) return <p className="error-box">{t("visit.notFound")}</p>;
  return <ReportEditor key={`${sources.visit.id}:${type}`} sources={sources} type={type} typeTitle={typeTitle} locale={locale} />;
}

interface EditorProps {
  sources: ReportSources;
  type: ReturnType<typeof reportType>;
  typeTitle: string;
  locale: "en" | "zh";
}

function ReportEditor({ sources, type, typeTitle, locale }: EditorProps) {
  const { t } = useI18n();
  const { visit, patient, profile, plan } = sources;
  const [base, setBase] = useState<SoapTexts>(() =>
    composeSoap(
      {
        chiefComplaint: visit.chief_complaint,
        symptoms: readTextList(visit.symptoms),
        tongue: readRecord(visit.tongue),
        pulse: readRecord(visit.pulse),
        painPre: visit.pain_scale_pre,
        painPost: visit.pain_scale_post,
        diagnosis: readDiagnosis(visit.diagnosis),
      },
      type,
      locale,
    ),
  );
  const [english, setEnglish] = useState<EnglishReportDraft | null>(() => readEnglishDraft(visit.report_draft_en));
  const [icd10, setIcd10] = useState<Icd10Entry[]>(() => initialCodes(visit).icd10);
  const [cpt, setCpt] = useState<CptEntry[]>(() => initialCodes(visit).cpt);
  const [treatmentStart, setTreatmentStart] = useState(visit.treatment_start ?? "");
  const [treatmentEnd, setTreatmentEnd] = useState(visit.treatment_end ?? "");
  const [draft, setDraft] = useState(() => readReportDraft(visit.report_draft));
  const [notice, setNotice] = useState<{ message: Message; lasting: boolean } | null>(null);
  const [refining, setRefining] = useState(false);
  const [askReRefine, setAskReRefine] = useState(false);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!notice || notice.lasting) return;
    const timer = window.setTimeout(() => setNotice(null), 3000);
    return () => window.clearTimeout(timer);
  }, [notice]);

  const englishMode = english !== null && locale === "en";
  const shown: SoapTexts = englishMode ? english : base;
  const mark = useMemo(() => visitCoverage(plan, sources, visit.date, localDateText(new Date())), [plan, sources, visit.date]);
  const warnings = useMemo(() => {
    const coverage = mark && { mark, text: t("coverage.sessionOf", { n: mark.number, limit: mark.limit }) };
    return complianceWarnings({ plan, treatmentStart, treatmentEnd, icd10, painPre: visit.pain_scale_pre, npi: profile?.npi_number, coverage });
  }, [plan, treatmentStart, treatmentEnd, icd10, visit.pain_scale_pre, profile, mark, t]);

  const editText = (key: (typeof soapKeys)[number], value: string) => {
    if (englishMode) setEnglish({ ...english, [key]: value });
    else setBase({ ...base, [key]: value });
  };

  const saveDraft = async () => {
    const next = withSoapTexts(draft, base);
    try {
      await invokeCommand("update_visit_billing", {
        visitId: visit.id,
        data: {
          pain_scale_pre: visit.pain_scale_pre,
          pain_scale_post: visit.pain_scale_post,
          ...(treatmentStart ? { treatment_start: treatmentStart } : {}),
          ...(treatmentEnd ? { treatment_end: treatmentEnd } : {}),
          icd10_codes: JSON.stringify(icd10),
          cpt_codes: JSON.stringify(cpt),
          report_draft: JSON.stringify(next),
          ...(english ? { report_draft_en: JSON.stringify(english) } : {}),
        },
      });
      setDraft(next);
      setNotice({ message: { key: "settings.saved" }, lasting: false });
    } catch {
      // A failed draft save is not reported; the edits stay on the screen.
    }
  };

  const refine = async () => {
    setAskReRefine(false);
    setRefining(true);
    try {
      const diagnosis = readDiagnosis(visit.diagnosis);
      const payload = { ...base, ...(type === "clinical" && diagnosis ? { diagnosisContext: diagnosisContext(diagnosis) } : {}) };
      const answer = await apiClient.translateReport(type === "clinical" ? "clinical" : "soap", payload);
      const refined: EnglishReportDraft = { ...emptySoap, translatedAt: new Date().toISOString() };
      for (const key of soapKeys) refined[key] = typeof answer.english?.[key] === "string" ? answer.english[key] : "";
      setEnglish(refined);
      setNotice({ message: { key: "report.refinedNotice" }, lasting: false });
      await invokeCommand("update_visit_billing", { visitId: visit.id, data: { report_draft_en: JSON.stringify(refined) } }).catch(() => {});
    } catch (error) {
      window.alert(errorText(error, t("report.translateFailed")));
    } finally {
      setRefining(false);
    }
  };

  const savePdf = async () => {
    setSaving(true);
    try {
      const data = visitDocument(sources, { type, texts: shown, icd10, cpt, treatmentStart, treatmentEnd });
      const bytes =
        type === "superbill"
          ? await buildPdf(buildSuperbill, data)
          : await buildPdf((kit, doc) => buildSoapNote(kit, doc, type === "clinical"), data, type === "clinical" ? clinicalSigns : "");
      const prefix = type === "superbill" ? "Superbill" : type === "soap" ? "SOAP" : "Clinical_Report";
      await savePdfToPatientFolder(patient.id, documentFileName(prefix, patient.name, visit.date), bytes);
      setNotice({ message: { key: "letter.savedToFolder" }, lasting: true });
    } catch (error) {
      window.alert(errorText(error, t("report.pdfFailed")));
    } finally {
      setSaving(false);
    }
  };

  const refineLabel = refining ? t("report.translating") : english ? t("report.retranslateBtn") : t("report.translateBtn");
  const total = linesTotal(cpt);
  const time = treatmentStart && treatmentEnd ? `${treatmentStart} – ${treatmentEnd}` : "";
  const sectionTitles = [t("report.subjective"), t("report.objective"), t("report.assessment"), t("report.plan")];
  const paperTitles = ["SUBJECTIVE (S)", "OBJECTIVE (O)", "ASSESSMENT (A)", "PLAN (P)"];

  return (
    <div className="report">
      {notice && <p className="notice success-box" role="status">{messageText(notice.message, t)}</p>}
      <Link className="report__back" to={`/patients/${patient.id}/visits/${visit.id}`}>
        ← {patient.name} · {visit.date}
      </Link>
      <div className="report__head">
        <h1>
          {t("report.preview")} — {typeTitle}
        </h1>
        <div className="report__actions">
          {type !== "superbill" && (
            <button type="button" className="btn btn--ink" title={t("report.translateTitle")} disabled={refining} onClick={() => (english ? setAskReRefine(true) : void refine())}>
              {refineLabel}
            </button>
          )}
          <button type="button" className="btn" onClick={() => void saveDraft()}>
            {t("report.saveDraft")}
          </button>
          <button type="button" className="btn btn--seal" disabled={saving} onClick={() => void savePdf()}>
            {saving ? t("report.generating") : t("report.exportPdf")}
          </button>
        </div>
      </div>
      {!profile?.clinic_name && <p className="warning-box">{t("report.noClinicProfile")}</p>}
      {warnings.length > 0 ? (
        <div className="warning-box report__compliance">
          <strong>
            {t("report.complianceWarn")} ({warnings.length})
          </strong>
          {warnings.map((warning) => (
            <div key={warning}>• {warning}</div>
          ))}
        </div>
      ) : (
        plan && (
          <p className="success-box report__compliance">
            {t("report.complianceOk")} — {plan.insurer_name} — {plan.name}
          </p>
        )
      )}
      <div className="report__columns">
        <div className="report__panels">
          {type === "superbill" ? (
            <>
              <Card title={t("report.visitInfo")}>
                <div className="report__fields">
                  <label>
                    <span>{t("report.dateOfService")}</span>
                    <input value={visit.date} readOnly />
                  </label>
                  <label>
                    <span>{t("consult.treatmentStart")}</span>
                    <input type="time" value={treatmentStart} onChange={(event) => setTreatmentStart(event.target.value)} />
                  </label>
                  <label>
                    <span>{t("consult.treatmentEnd")}</span>
                    <input type="time" value={treatmentEnd} onChange={(event) => setTreatmentEnd(event.target.value)} />
                  </label>
                </div>
              </Card>
              <Card title={t("billing.icd10")}>
                {icd10.map((entry, index) => (
                  <div className="report__code-row" key={index}>
                    <input className="report__code" aria-label="ICD-10" value={entry.code} onChange={(event) => setIcd10(icd10.map((e, i) => (i === index ? { ...e, code: event.target.value } : e)))} />
                    <input className="report__description" aria-label={t("report.codeDescription", { code: "ICD-10" })} value={entry.description} onChange={(event) => setIcd10(icd10.map((e, i) => (i === index ? { ...e, description: event.target.value } : e)))} />
                    <button type="button" className="link-danger" aria-label={t("report.removeCode")} onClick={() => setIcd10(icd10.filter((_, i) => i !== index))}>
                      ✕
                    </button>
                  </div>
                ))}
                <button type="button" className="btn" onClick={() => setIcd10([...icd10, { code: "", description: "" }])}>
                  {t("billing.addCode")}
                </button>
              </Card>
              <Card title={t("billing.cpt")}>
                {cpt.map((entry, index) => {
                  const change = (patch: Partial<CptEntry>) => setCpt(cpt.map((e, i) => (i === index ? { ...e, ...patch } : e)));
                  return (
                    <div className="report__code-row" key={index}>
                      <input className="report__code" aria-label="CPT" value={entry.code} onChange={(event) => change({ code: event.target.value })} />
                      <input className="report__description" aria-label={t("report.codeDescription", { code: "CPT" })} value={entry.description} onChange={(event) => change({ description: event.target.value })} />
                      <span>×</span>
                      <NumberField className="report__units" aria-label={t("billing.units")} min={1} value={entry.units} whenNotANumber={1} wholeNumber onChange={(units) => change({ units: Math.max(1, units) })} />
                      <span>$</span>
                      <NumberField className="report__fee" aria-label={t("billing.fee")} min={0} step={0.01} value={entry.fee} whenNotANumber={0} onChange={(fee) => change({ fee: Math.max(0, fee) })} />
                      <button type="button" className="link-danger" aria-label={t("report.removeCode")} onClick={() => setCpt(cpt.filter((_, i) => i !== index))}>
                        ✕
                      </button>
                    </div>
                  );
                })}
                <button type="button" className="btn" onClick={() => setCpt([...cpt, { code: "", description: "", units: 1, fee: 0 }])}>
                  {t("billing.addCode")}
                </button>
              </Card>
            </>
          ) : (
            <>
              {english?.translatedAt && (
                <p className="muted">
                  {t("report.refinedAt")} {new Date(english.translatedAt).toLocaleString(locale === "zh" ? "zh-CN" : "en-US")}
                </p>
              )}
              {soapKeys.map((key, index) => (
                <Card key={key} title={`${sectionTitles[index]}${englishMode ? t("report.englishSuffix") : ""}`}>
                  <textarea className="report__text" rows={4} value={shown[key]} onChange={(event) => editText(key, event.target.value)} />
                </Card>
              ))}
            </>
          )}
        </div>
        <article className="paper" aria-label={t("report.preview")}>
          <PaperLetterhead profile={profile} addressStandIn="Address" />
          <div className="paper__pair">
            <div>
              <div>Patient: {patient.name}</div>
              <div>DOB: {patient.dob ?? ""}</div>
              <div>Gender: {patient.gender ?? ""}</div>
            </div>
            <div>
              <div>Date: {visit.date}</div>
              {time && <div>Time: {time}</div>}
            </div>
          </div>
          {type === "superbill" ? (
            <>
              <h2 className="paper__title">SUPERBILL</h2>
              <div className="paper__label">Diagnosis (ICD-10):</div>
              {icd10.map((entry, index) => (
                <div key={index}>
                  {index + 1}. {entry.code} — {entry.description}
                </div>
              ))}
              <div className="paper__label">Procedures (CPT):</div>
              <table className="paper__table">
                <thead>
                  <tr>
                    <th>Code</th>
                    <th>Description</th>
                    <th>Units</th>
                    <th>Fee</th>
                    <th>Total</th>
                  </tr>
                </thead>
                <tbody>
                  {cpt.map((entry, index) => (
                    <tr key={index}>
                      <td>{entry.code}</td>
                      <td>{entry.description}</td>
                      <td>{entry.units}</td>
                      <td>{formatMoney(entry.fee)}</td>
                      <td>{formatMoney(lineAmount(entry))}</td>
                    </tr>
                  ))}
                </tbody>
                <tfoot>
                  <tr>
                    <td colSpan={4}>Total:</td>
                    <td>{formatMoney(total)}</td>
                  </tr>
                </tfoot>
              </table>
            </>
          ) : (
            <>
              <h2 className="paper__title">{type === "clinical" ? "CLINICAL REPORT" : "SOAP NOTE"}</h2>
              {soapKeys.map((key, index) => (
                <section key={key}>
                  <div className="paper__label">{paperTitles[index]}</div>
                  <p className="paper__text">{shown[key] || "—"}</p>
                </section>
              ))}
            </>
          )}
          <footer className="paper__signature">
            <div className="paper__rule" />
            <PaperSigner profile={profile} />
            <div>Date: {visit.date}</div>
          </footer>
        </article>
      </div>
      {askReRefine && (
        <ConfirmDialog
          message={`${t("report.confirmReRefine")} ${t("report.confirmReRefineDesc")}`}
          onConfirm={() => void refine()}
          onCancel={() => setAskReRefine(false)}
        />
      )}
    </div>
  );
}
