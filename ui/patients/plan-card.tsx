import { useState } from "react";
import { Link } from "react-router-dom";

import type { CoverageRecords } from "../coverage/coverage-load";
import type { Patient, PlanSession, TreatmentPlan } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import type { ReferenceKind } from "../knowledge/reference-lookup";
import { Card } from "../shell/card";
import { localDateText } from "../shell/dates";
import { PlanDialog } from "./plan-dialog";
import { acupointChips, adherence, formulaSummary, planProgress } from "./plan-progress";
import "./patient-detail.css";
import "./visit-report.css";

export interface PlanCardProps {
  patient: Patient;
  plan: TreatmentPlan | null;
  sessions: readonly PlanSession[];
  onReference: (kind: ReferenceKind, name: string) => void;
  /** Called after the plan dialog stored its changes. */
  onPlanSaved: () => void;
  coverage: CoverageRecords;
}

/** The active plan: progress, formula and points, cadences and adherence. */
export function PlanCard({ patient, plan, sessions, onReference, onPlanSaved, coverage }: PlanCardProps) {
  const { t } = useI18n();
  const [modifying, setModifying] = useState(false);
  const newVisit = `/patients/${encodeURIComponent(patient.id)}/visits/new`;

  if (!plan) {
    return (
      <Card accent="seal" title={t("detail.card.plan")}>
        <p className="muted">{t("detail.noActivePlan")}</p>
        <Link to={newVisit} className="btn btn--seal">
          {t("detail.startFirst")}
        </Link>
      </Card>
    );
  }

  const today = localDateText(new Date());
  const progress = planProgress(plan, today);
  const formula = formulaSummary(plan.formula_json);
  const points = acupointChips(plan.acupoints_json);
  const done = adherence(sessions, today);

  return (
    <Card
      accent="seal"
      title={t("detail.card.activePlan")}
      action={
        progress && (
          <span className="plan-card__day" data-testid="plan-day">
            {t("detail.dayOf", { current: progress.current, total: progress.total })}
          </span>
        )
      }
      className="plan-card"
    >
      {progress && (
        <div className="plan-card__progress">
          <div className="plan-card__bar">
            <div className="plan-card__fill" style={{ width: `${progress.percent}%` }} />
          </div>
          <div className="plan-card__ends">
            <span>{plan.started_on}</span>
            <span>{plan.ends_on}</span>
          </div>
        </div>
      )}

      {formula && (
        <div className="plan-card__section">
          <p className="plan-card__label">
            {t("detail.formulaLabel")}
            {formula.name && ` · ${formula.name}`}
          </p>
          <div className="chips">
            {formula.herbs.map((herb, index) => (
              <button
                key={index}
                type="button"
                className="chip chip--button"
                title="Click for details"
                onClick={() => onReference("herb", herb.name)}
              >
                {herb.label}
              </button>
            ))}
            {formula.more > 0 && <span className="chip">+{formula.more}</span>}
          </div>
        </div>
      )}

      {points && (
        <div className="plan-card__section">
          <p className="plan-card__label">{t("detail.acupoints")}</p>
          <div className="chips">
            {points.map((point, index) => (
              <button
                key={index}
                type="button"
                className="chip chip--button chip--seal"
                onClick={() => onReference("acupoint", point.name)}
              >
                {point.label}
              </button>
            ))}
          </div>
        </div>
      )}

      <div className={formula ? "plan-card__cadences plan-card__cadences--two" : "plan-card__cadences"}>
        <div>
          <span className="plan-card__label">{t("detail.acuCadence")}</span>
          <strong>{t("detail.perWeek", { n: plan.acupuncture_cadence })}</strong>
        </div>
        {formula && (
          <div>
            <span className="plan-card__label">{t("detail.herbCadence")}</span>
            <strong>{t("detail.perDays", { n: plan.herb_cadence_days })}</strong>
          </div>
        )}
      </div>

      {coverage.plan?.referral_rules?.required && (
        <p className="plan-card__referral">
          <span className="chip chip--warning" data-testid="referral-required">
            {t("coverage.referral")}
          </span>
        </p>
      )}

      {done.due > 0 && (
        <div className="plan-card__adherence">
          <span>{t("detail.adherence", { done: done.done, due: done.due })}</span>
          <span className={`chip chip--${done.tone}`} data-testid="adherence">
            {done.percent}%
          </span>
        </div>
      )}

      <div className="plan-card__buttons">
        <button type="button" className="btn" onClick={() => setModifying(true)}>
          {t("detail.editPlan")}
        </button>
        <Link to={newVisit} className="btn btn--seal">
          {t("detail.newFollowUp")}
        </Link>
      </div>

      {modifying && (
        <PlanDialog
          patient={patient}
          plan={plan}
          sessions={sessions}
          onReference={onReference}
          coverage={coverage}
          onSaved={() => {
            setModifying(false);
            onPlanSaved();
          }}
          onClose={() => setModifying(false)}
        />
      )}
    </Card>
  );
}
