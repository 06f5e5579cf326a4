// The letters screen (/letters?visitId=…&patientId=…&type=prior_auth|appeal): the cloud writes a
// prior-authorization request or an appeal of a claim denial from the visit, the practitioner
// edits it section by section, the draft is kept on the visit and the letter saved as a PDF.

import { useEffect, useState } from "react";
import { Link, useSearchParams } from "react-router-dom";
import { apiClient } from "../cloud/client";
import type { LetterType } from "../cloud/types";
import { invokeCommand } from "../host/bridge";
import type { DictionaryKey } from "../i18n/keys";
import { useI18n } from "../i18n/use-i18n";
import { type Message, messageText } from "../lib/error-text";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { Card } from "../shell/card";
import { useOffline } from "../shell/connection";
import { Field, NumberField, TextArea } from "../shell/form-kit";
import { useLoad } from "../shell/use-load";
import { documentFileName, utcDateText } from "./file-names";
import { hasSectionText, initialLetterFields, letterDraftOf, letterKind, loadLetterSources, type LetterFields, type LetterSources } from "./letter-data";
import { buildLetterRequest, clinicAddress, letterSectionKeys } from "./letter-request";
import { PaperLetterhead, PaperSigner, visitDocumentTrail } from "./paper";
import { buildPdf } from "./pdf/build-pdf";
import { buildLetter, letterDate } from "./pdf/letter-layout";
import { savePdfToPatientFolder } from "./pdf/save-pdf";
import { withLetterDraft } from "./report-draft";
import { readDiagnosis, readIcd10List, readCptList, readRecord } from "./visit-columns";
import "./documents.css";

const noticeTime = 4000;

function titleKey(kind: LetterType): DictionaryKey {
  return kind === "appeal" ? "letter.appealTitle" : "letter.priorAuthTitle";
}

export function LettersScreen() {
  const [query] = useSearchParams();
  const visitId = query.get("visitId") ?? "";
  const kind = letterKind(query.get("type"));
  const { t } = useI18n();
  const offline = useOffline();
  // Read with the connection as it is on opening: coming back online does not reload the edits.
  const load = useLoad(() => loadLetterSources(visitId, kind, offline).catch(() => null), [visitId, kind]);
  const sources = load.status === "ready" ? load.value : null;
  const title = t(titleKey(kind));

  useSetBreadcrumb(visitDocumentTrail(t, sources, title));

  if (load.status === "loading") return <p className="muted">{t("common.loading")}</p>;
  if (!sources) return <p className="error-box">{t("letter.notFound")}</p>;
  return <LetterEditor key={`${sources.visit.id}:${kind}`} sources={sources} kind={kind} title={title} />;
}

interface EditorProps {
  sources: LetterSources;
  kind: LetterType;
  title: string;
}

type Notice = { message: Message; failed: boolean };

function LetterEditor({ sources, kind, title }: EditorProps) {
  const { t } = useI18n();
  const { visit, patient, profile, insurer } = sources;
  const [fields, setFields] = useState<LetterFields>(() => initialLetterFields(sources.stored, sources.services));
  const [draft, setDraft] = useState(sources.draft);
  const [generating, setGenerating] = useState(false);
  const [saving, setSaving] = useState(false);
  const [notice, setNotice] = useState<Notice | null>(null);

  useEffect(() => {
    if (!notice) return;
    const timer = window.setTimeout(() => setNotice(null), noticeTime);
    return () => window.clearTimeout(timer);
  }, [notice]);

  const change = (patch: Partial<LetterFields>) => setFields((current) => ({ ...current, ...patch }));
  const setSection = (key: string, text: string) => setFields((current) => ({ ...current, sections: { ...current.sections, [key]: text } }));

  // A failed write of the draft is not reported: the letter stays on the screen.
  const storeDraft = async (current: LetterFields) => {
    const next = withLetterDraft(draft, letterDraftOf(kind, current));
    try {
      await invokeCommand("update_visit_billing", { visitId: visit.id, data: { report_draft: JSON.stringify(next) } });
      setDraft(next);
    } catch {
      // Kept on the screen until the next generation or save.
    }
  };

  const generate = async () => {
    setGenerating(true);
    try {
      const request = buildLetterRequest({
        kind,
        patient,
        chiefComplaint: visit.chief_complaint,
        diagnosis: readDiagnosis(visit.diagnosis),
        tongue: readRecord(visit.tongue),
        pulse: readRecord(visit.pulse),
        painPre: visit.pain_scale_pre,
        painPost: visit.pain_scale_post,
        icd10: readIcd10List(visit.icd10_codes),
        cpt: readCptList(visit.cpt_codes),
        sessionsRequested: fields.sessionsRequested,
        treatmentFrequency: fields.treatmentFrequency,
        denialReason: fields.denialReason,
        denialDate: fields.denialDate,
        claimReference: fields.claimReference,
        insurerName: insurer.insurerName,
        plan: insurer.plan,
        profile,
      });
      const answer = await apiClient.generateLetter(request);
      const sections = Object.fromEntries(
        Object.entries(answer.sections ?? {}).filter((entry): entry is [string, string] => typeof entry[1] === "string"),
      );
      // Edits made while the service was writing stay; the sections are the answer's.
      setFields((current) => ({ ...current, sections }));
      setNotice({ message: { key: "letter.generatedSuccess" }, failed: false });
      await storeDraft({ ...fields, sections });
    } catch (error) {
      setNotice({ message: { failure: error, fallbackKey: "letter.generateFailed" }, failed: true });
    } finally {
      setGenerating(false);
    }
  };

  const savePdf = async () => {
    if (!profile) return;
    setSaving(true);
    try {
      const today = new Date();
      const bytes = await buildPdf(buildLetter, {
        kind,
        clinic: { ...profile, clinic_address: clinicAddress(profile) },
        patient,
        insurerName: insurer.insurerName,
        sections: fields.sections,
        today,
      });
      const prefix = kind === "prior_auth" ? "Prior_Auth" : "Appeal_Letter";
      await savePdfToPatientFolder(patient.id, documentFileName(prefix, patient.name, utcDateText(today)), bytes);
      await storeDraft(fields);
      setNotice({ message: { key: "letter.savedToFolder" }, failed: false });
    } catch (error) {
      setNotice({ message: { failure: error, fallbackKey: "letter.saveFailed" }, failed: true });
    } finally {
      setSaving(false);
    }
  };

  const written = hasSectionText(fields.sections);
  const keys = letterSectionKeys[kind];
  const sectionTitle = (key: string) => t(`letter.section.${key}` as DictionaryKey);
  const today = letterDate(new Date());

  return (
    <div className="report">
      {notice && (
        <p className={`notice ${notice.failed ? "error-box" : "success-box"}`} role={notice.failed ? "alert" : "status"}>
          {messageText(notice.message, t)}
        </p>
      )}
      <Link className="report__back" to={`/patients/${patient.id}/visits/${visit.id}`}>
        ← {patient.name} · {visit.date}
      </Link>
      <div className="report__head">
        <h1>{title}</h1>
        <div className="report__actions">
          <button type="button" className="btn btn--ink" disabled={generating} onClick={() => void generate()}>
            {generating ? t("letter.generating") : t("letter.generate")}
          </button>
          {written && (
            <button
              type="button"
              className="btn btn--seal"
              disabled={saving || !profile}
              title={profile ? undefined : t("report.noClinicProfile")}
              onClick={() => void savePdf()}
            >
              {saving ? t("letter.saving") : t("letter.savePdf")}
            </button>
          )}
        </div>
      </div>
      {!profile?.clinic_name && <p className="warning-box">{t("report.noClinicProfile")}</p>}
      <div className="report__columns">
        <div className="report__panels">
          {kind === "prior_auth" ? (
            <Card accent="gold" title={t("letter.requestedServices")}>
              <div className="report__pair">
                <Field label={t("letter.sessionsRequested")}>
                  <NumberField
                    min={1}
                    value={fields.sessionsRequested}
                    whenNotANumber={1}
                    wholeNumber
                    onChange={(sessions) => change({ sessionsRequested: Math.max(1, sessions) })}
                  />
                </Field>
                <Field label={t("letter.treatmentFrequency")}>
                  <input
                    value={fields.treatmentFrequency}
                    placeholder={t("letter.frequencyPlaceholder")}
                    onChange={(event) => change({ treatmentFrequency: event.target.value })}
                  />
                </Field>
              </div>
            </Card>
          ) : (
            <Card accent="seal" title={t("letter.denialInfo")}>
              <div className="report__pair">
                <Field label={t("letter.denialReason")} wide>
                  <TextArea
                    className="report__text"
                    rows={3}
                    value={fields.denialReason}
                    placeholder={t("letter.denialReasonPlaceholder")}
                    onChange={(denialReason) => change({ denialReason })}
                  />
                </Field>
                <Field label={t("letter.denialDate")}>
                  <input value={fields.denialDate} placeholder={t("letter.denialDatePlaceholder")} onChange={(event) => change({ denialDate: event.target.value })} />
                </Field>
                <Field label={t("letter.claimReference")}>
                  <input
                    value={fields.claimReference}
                    placeholder={t("letter.claimReferencePlaceholder")}
                    onChange={(event) => change({ claimReference: event.target.value })}
                  />
                </Field>
              </div>
            </Card>
          )}
          {written
            ? keys.map((key) => (
                <Card key={key} title={sectionTitle(key)}>
                  <TextArea
                    className="report__text"
                    aria-label={sectionTitle(key)}
                    rows={key === "re_line" ? 2 : 5}
                    value={fields.sections[key] ?? ""}
                    onChange={(text) => setSection(key, text)}
                  />
                </Card>
              ))
            : !generating && (
                <div className="letter__empty">
                  <p>{t("letter.emptyState")}</p>
                  <p className="muted">{t("letter.creditCost")}</p>
                </div>
              )}
        </div>
        <article className="paper" aria-label={title}>
          <PaperLetterhead profile={profile} />
          <div>{today}</div>
          {insurer.insurerName && <div>To: {insurer.insurerName}</div>}
          {fields.sections.re_line && <p className="paper__subject">{fields.sections.re_line}</p>}
          <div className="paper__pair">
            <div>
              <div>Patient: {patient.name}</div>
              {patient.dob && <div>DOB: {patient.dob}</div>}
              {patient.insurance_policy && <div>Policy: {patient.insurance_policy}</div>}
            </div>
            {kind === "appeal" && (
              <div>
                {fields.claimReference && <div>Claim Ref: {fields.claimReference}</div>}
                {fields.denialDate && <div>Denial Date: {fields.denialDate}</div>}
              </div>
            )}
          </div>
          <h2 className="paper__title">{kind === "appeal" ? "APPEAL OF CLAIM DENIAL" : "PRIOR AUTHORIZATION REQUEST"}</h2>
          {written ? (
            keys.slice(1).map((key) =>
              fields.sections[key] ? (
                <p key={key} className="paper__text">
                  {fields.sections[key]}
                </p>
              ) : null,
            )
          ) : (
            <p className="muted">{t("letter.previewEmpty")}</p>
          )}
          <footer className="paper__signature">
            <div className="letter__closing">Respectfully,</div>
            <div className="paper__rule" />
            <PaperSigner profile={profile} />
            <div>Date: {today}</div>
          </footer>
        </article>
      </div>
    </div>
  );
}
