import type { ReactNode } from "react";
import { Link } from "react-router-dom";

import type { Visit } from "../host/records";
import type { Locale } from "../i18n/i18n";
import { useI18n } from "../i18n/use-i18n";
import { type JsonObject, objectList, textOf } from "../lib/stored-json";
import { Card } from "../shell/card";
import { cptChips, icd10Chips, pulseLine, reportActions, symptomList, tongueLine } from "./visit-report";
import { localText, patternName, storedDiagnosis } from "./visit-texts";
import "./patients.css";
import "./visit-report.css";

export interface VisitReportViewProps {
  visit: Visit;
  /** The route's patient id, carried to the paperwork screens. */
  patientId: string;
}

/** One visit as stored: the intake, the diagnosis, the billing data and the doorways to its paperwork. */
export function VisitReportView({ visit, patientId }: VisitReportViewProps) {
  const { locale, t } = useI18n();
  const diagnosis = storedDiagnosis(visit);
  const actions = reportActions(visit, patientId);
  const symptoms = symptomList(visit.symptoms);
  const tongue = tongueLine(visit.tongue, locale);
  const pulse = pulseLine(visit.pulse, locale);

  return (
    <div className="visit-report">
      {actions.length > 0 && (
        <div className="visit-report__actions">
          {actions.map((action) => (
            <Link key={action.label} to={action.to} className={action.primary ? "btn btn--seal" : "btn"}>
              {t(action.label)}
            </Link>
          ))}
        </div>
      )}

      <Card accent="ink" title={`${t("visit.title")} · ${visit.date}`}>
        {visit.chief_complaint && (
          <Item label={t("visit.chief")}>
            <p className="visit-report__text">{visit.chief_complaint}</p>
          </Item>
        )}
        {symptoms.length > 0 && (
          <Item label={t("visit.symptoms")}>
            <div className="chips">
              {symptoms.map((symptom, index) => (
                <span key={index} className="chip">
                  {symptom}
                </span>
              ))}
            </div>
          </Item>
        )}
        {(tongue || pulse) && (
          <div className="visit-report__columns">
            {tongue && (
              <Item label={t("visit.tongue")}>
                <p className="visit-report__text" data-testid="tongue-line">
                  {tongue}
                </p>
              </Item>
            )}
            {pulse && (
              <Item label={t("visit.pulse")}>
                <p className="visit-report__text" data-testid="pulse-line">
                  {pulse}
                </p>
              </Item>
            )}
          </div>
        )}
        {visit.notes && (
          <Item label={t("visit.notes")}>
            <p className="visit-report__text">{visit.notes}</p>
          </Item>
        )}
      </Card>

      {diagnosis && <DiagnosisCards diagnosis={diagnosis} locale={locale} />}

      <Card accent="gold" title={t("billing.codes")}>
        <BillingLines visit={visit} />
      </Card>
    </div>
  );
}

function Item({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="visit-report__item">
      <h3 className="visit-report__label">{label}</h3>
      {children}
    </div>
  );
}

/** "English (中文)" in English when the English twin is present, else the Chinese name. */
function withChinese(entry: JsonObject, cnKey: string, enKey: string, locale: Locale): string {
  const cn = textOf(entry, cnKey) ?? "";
  const en = textOf(entry, enKey);
  return locale === "en" && en ? `${en} (${cn})` : cn;
}

function DiagnosisCards({ diagnosis, locale }: { diagnosis: JsonObject; locale: Locale }) {
  const { t } = useI18n();
  const patterns = objectList(diagnosis.patterns);
  const formulas = objectList(diagnosis.herbal_treatment);
  const points = objectList(diagnosis.acupuncture_treatment);
  const warnings = objectList(diagnosis.safety_warnings);
  return (
    <>
      {patterns.length > 0 && (
        <Card accent="seal" title={t("visit.diagnosis")}>
          {patterns.map((pattern, index) => {
            const other = locale === "en" ? textOf(pattern, "pattern_name_cn") : textOf(pattern, "pattern_name_en");
            const confidence = typeof pattern.confidence === "number" ? Math.round(pattern.confidence * 100) : null;
            return (
              <div key={index} className="visit-report__block">
                <p className="visit-report__name">
                  {patternName(pattern, locale)}
                  {confidence !== null && <span className="chip chip--success">{confidence}%</span>}
                </p>
                <p className="visit-report__small">
                  {[other, textOf(pattern, "framework")].filter(Boolean).join(" · ")}
                </p>
                <p className="visit-report__text">{localText(pattern, "explanation", locale)}</p>
              </div>
            );
          })}
        </Card>
      )}
      {formulas.length > 0 && (
        <Card accent="seal" title={t("visit.herbal")}>
          {formulas.map((formula, index) => {
            const modifications = localText(formula, "modifications", locale);
            return (
              <div key={index} className="visit-report__block">
                <p className="visit-report__name">{withChinese(formula, "formula_name_cn", "formula_name_en", locale)}</p>
                <div className="chips">
                  {objectList(formula.composition).map((herb, i) => (
                    <span key={i} className="chip">
                      {withChinese(herb, "herb", "herb_en", locale)} {textOf(herb, "dosage") ?? ""}
                    </span>
                  ))}
                </div>
                {modifications && (
                  <p className="visit-report__text">
                    {t("visit.modifications")}: {modifications}
                  </p>
                )}
                <p className="visit-report__text">{localText(formula, "rationale", locale)}</p>
              </div>
            );
          })}
        </Card>
      )}
      {points.length > 0 && (
        <Card accent="seal" title={t("visit.acupuncture")}>
          <div className="chips">
            {points.map((point, index) => {
              const name = (locale === "en" ? textOf(point, "point_name_en") : undefined) ?? textOf(point, "point_name_cn") ?? "";
              const code = textOf(point, "point_code");
              return (
                <span key={index} className="chip" title={localText(point, "indication", locale)}>
                  {code ? `${name} (${code})` : name}
                </span>
              );
            })}
          </div>
        </Card>
      )}
      {warnings.length > 0 && (
        <Card accent="seal" title={t("diagnosis.safety")}>
          {warnings.map((warning, index) => {
            const severity = textOf(warning, "severity") ?? "";
            return (
              <p key={index} className="visit-report__warning">
                <span className={severity === "high" ? "chip chip--danger" : "chip chip--warning"}>{severity}</span>
                {localText(warning, "message", locale)}
              </p>
            );
          })}
        </Card>
      )}
    </>
  );
}

function BillingLines({ visit }: { visit: Visit }) {
  const { t } = useI18n();
  const icd = icd10Chips(visit);
  const cpt = cptChips(visit);
  const figures: [string, string][] = [];
  if (visit.pain_scale_pre !== null) figures.push([t("consult.painPre"), `${visit.pain_scale_pre}/10`]);
  if (visit.pain_scale_post !== null) figures.push([t("consult.painPost"), `${visit.pain_scale_post}/10`]);
  if (visit.treatment_start && visit.treatment_end) {
    figures.push([t("consult.treatmentStart"), `${visit.treatment_start} – ${visit.treatment_end}`]);
  }
  return (
    <>
      {figures.length > 0 && (
        <div className="visit-report__figures">
          {figures.map(([label, value]) => (
            <div key={label} className="visit-report__figure">
              <span className="visit-report__label">{label}</span>
              <strong>{value}</strong>
            </div>
          ))}
        </div>
      )}
      {icd.length > 0 && (
        <Item label={t("billing.icd10")}>
          <div className="chips">
            {icd.map((text, index) => (
              <span key={index} className="chip chip--mono">
                {text}
              </span>
            ))}
          </div>
        </Item>
      )}
      {cpt.length > 0 && (
        <Item label={t("billing.cpt")}>
          <div className="chips">
            {cpt.map((text, index) => (
              <span key={index} className="chip chip--mono">
                {text}
              </span>
            ))}
          </div>
        </Item>
      )}
    </>
  );
}
