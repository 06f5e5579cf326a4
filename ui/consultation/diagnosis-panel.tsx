// The body of the diagnosis result column: patterns, billing codes, the treatment plan, safety,
// dietary advice and citations of the latest diagnosis. The layout draws the column and its
// head; the consultation screen supplies the values through the "tcm-diagnosis-result" event.

import { useState } from "react";
import { Link } from "react-router-dom";

import type { DiagnosisResult, PatternFinding } from "../cloud/types";
import { invokeCommand } from "../host/bridge";
import type { Patient } from "../host/records";
import type { Locale } from "../i18n/i18n";
import { useI18n } from "../i18n/use-i18n";
import { ReferenceDetailDialog } from "../knowledge/reference-detail-dialog";
import type { ReferenceKind } from "../knowledge/reference-lookup";
import { cardVariant } from "../knowledge/reference-text";
import { Card } from "../shell/card";
import { takeLostFocus } from "../shell/lost-focus";
import { patientDetailPath } from "../shell/patient-link";
import { useLoad } from "../shell/use-load";
import { BillingCard } from "./billing-card";
import { readDefaultCptCodes } from "./billing-codes";
import { PlanSection } from "./plan-section";
import "../shell/form-kit.css";
import "./consultation.css";

export interface DiagnosisPanelProps {
  result: DiagnosisResult;
  patient: Patient | null;
  visitId: string | null;
  visitTime: string | null;
  visitDurationMin: number | null;
}

/** Above 0.7 reads as confident. */
export function confidenceTone(confidence: number): "success" | "warning" {
  return confidence > 0.7 ? "success" : "warning";
}

/** The pattern's other name (Chinese in English, English in Chinese) and its framework. */
function patternAside(pattern: PatternFinding, locale: Locale): string {
  const other = locale === "en" && pattern.pattern_name_en ? pattern.pattern_name_cn : (pattern.pattern_name_en ?? "");
  return [other, pattern.framework].filter(Boolean).join(" · ");
}

export function DiagnosisPanel(props: DiagnosisPanelProps) {
  const { locale } = useI18n();
  const profile = useLoad(() => invokeCommand("get_clinic_profile"), []);
  // A new response or a change of language starts the panel's own state afresh: the plan is
  // drafted again and the billing and activation marks are cleared.
  const [basis, setBasis] = useState({ result: props.result, locale, round: 0 });
  if (basis.result !== props.result || basis.locale !== locale) {
    setBasis({ result: props.result, locale, round: basis.round + 1 });
  }
  const defaults =
    profile.status === "loading" ? null : profile.status === "ready" ? readDefaultCptCodes(profile.value?.default_cpt_codes) : [];
  return <PanelSections key={basis.round} {...props} defaults={defaults} />;
}

function PanelSections({
  result,
  patient,
  visitId,
  visitTime,
  visitDurationMin,
  defaults,
}: DiagnosisPanelProps & { defaults: ReturnType<typeof readDefaultCptCodes> | null }) {
  const { t, locale } = useI18n();
  const [confirmed, setConfirmed] = useState(false);
  const [activated, setActivated] = useState(false);
  const [allCitations, setAllCitations] = useState(false);
  const [detail, setDetail] = useState<{ kind: ReferenceKind; name: string } | null>(null);

  const patterns = result.patterns ?? [];
  const warnings = result.safety_warnings ?? [];
  const citations = result.citations ?? [];
  const dietary = cardVariant(result.dietary_advice, result.dietary_advice_en, locale);
  const shownCitations = allCitations ? citations : citations.slice(0, 3);

  return (
    <div className="diagnosis-panel">
      {patient && (
        <p className="diagnosis-panel__patient">
          {t("diagnosis.patient")}
          <Link to={patientDetailPath(patient.id)}>{patient.name}</Link>
        </p>
      )}

      <Card accent="ink" padding="tight" title={t("diagnosis.pattern")}>
        {patterns.map((pattern, index) => (
          <div className="cs-pattern" key={index} data-testid="pattern">
            <div className="cs-pattern__badges">
              <span className={index === 0 ? "cs-chip cs-chip--seal" : "cs-chip"}>
                {index === 0 ? t("diagnosis.primaryPattern") : t("diagnosis.secondaryPattern")}
              </span>
              <span className={`cs-chip cs-chip--${confidenceTone(pattern.confidence)}`} data-testid="confidence">
                {t("diagnosis.confidence")}: {Math.round(pattern.confidence * 100)}%
              </span>
            </div>
            <h4 className="cs-pattern__name">{cardVariant(pattern.pattern_name_cn, pattern.pattern_name_en, locale)}</h4>
            <p className="cs-pattern__aside muted">{patternAside(pattern, locale)}</p>
            <p className="cs-pattern__explanation">{cardVariant(pattern.explanation, pattern.explanation_en, locale)}</p>
          </div>
        ))}
      </Card>

      {result.insurance_codes &&
        (confirmed ? (
          <p className="success-box diagnosis-panel__confirmed" tabIndex={-1} ref={takeLostFocus}>
            ✓ {t("billing.confirmed")}
          </p>
        ) : (
          defaults && (
            <BillingCard
              codes={result.insurance_codes}
              defaults={defaults}
              visitId={visitId}
              onConfirmed={() => setConfirmed(true)}
            />
          )
        ))}

      {patient &&
        visitId &&
        (activated ? (
          <p className="success-box diagnosis-panel__activated" tabIndex={-1} ref={takeLostFocus}>
            ✓ {t("plan.activated")}{" "}
            <Link to={patientDetailPath(patient.id)}>{t("plan.viewPatient")}</Link>
          </p>
        ) : (
          <PlanSection
            result={result}
            patientId={patient.id}
            visitId={visitId}
            visitTime={visitTime}
            visitDurationMin={visitDurationMin}
            onActivated={() => setActivated(true)}
            onDetail={(kind, name) => setDetail({ kind, name })}
          />
        ))}

      {warnings.length > 0 && (
        <section className="cs-safety" data-testid="safety">
          <h3 className="cs-panel-heading">⚠ {t("diagnosis.safety")}</h3>
          {warnings.map((warning, index) => (
            <p className="cs-safety__line" key={index}>
              <span className={warning.severity === "high" ? "cs-chip cs-chip--danger" : "cs-chip cs-chip--warning"}>{warning.severity}</span>{" "}
              {cardVariant(warning.message, warning.message_en, locale)}
              {warning.herbs_involved?.length > 0 && ` (${warning.herbs_involved.join(", ")})`}
            </p>
          ))}
        </section>
      )}

      {dietary && (
        <Card accent="gold" padding="tight" title={t("diagnosis.dietary")}>
          <p className="diagnosis-panel__text">{dietary}</p>
        </Card>
      )}

      {citations.length > 0 && (
        <Card accent="seal" padding="tight" title={t("diagnosis.citations")}>
          {shownCitations.map((citation, index) => (
            <blockquote className="cs-citation" key={index} data-testid="citation">
              <p className="cs-citation__source">
                《{citation.book_title}》{citation.section_title ? ` · ${citation.section_title}` : ""}
              </p>
              <p className="cs-citation__quote">"{citation.quote}"</p>
            </blockquote>
          ))}
          {citations.length > 3 && (
            <button type="button" className="cs-link-button" onClick={() => setAllCitations((all) => !all)}>
              {allCitations ? t("diagnosis.hide") : t("diagnosis.showMore", { n: citations.length - 3 })}
            </button>
          )}
        </Card>
      )}

      {detail && <ReferenceDetailDialog kind={detail.kind} name={detail.name} onClose={() => setDetail(null)} />}
    </div>
  );
}
