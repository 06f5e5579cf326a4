// The treatment plan section of the diagnosis result panel: the drafts from the diagnosis in the
// plan editor, the set-up, and "Activate Plan", which stores the plan and its sessions.

import { useState } from "react";

import clockUrl from "../assets/icon-clock.svg";
import type { DiagnosisResult } from "../cloud/types";
import { CoverageLine } from "../coverage/coverage-line";
import { loadCoverage, plannedCoverage } from "../coverage/coverage-load";
import { invokeCommand } from "../host/bridge";
import { useI18n } from "../i18n/use-i18n";
import type { ReferenceKind } from "../knowledge/reference-lookup";
import { errorText } from "../lib/error-text";
import { PlanEditor } from "../plans/plan-editor";
import { draftAcupoints, draftFormula, hasHerbs, planCreate } from "../plans/plan-drafts";
import { defaultPlanSetup, planPreview } from "../plans/plan-schedule";
import { PlanSetupForm } from "../plans/plan-setup";
import { localDateText } from "../shell/dates";
import { useLoad } from "../shell/use-load";
import "./consultation.css";

export interface PlanSectionProps {
  result: DiagnosisResult;
  patientId: string;
  visitId: string;
  visitTime: string | null;
  visitDurationMin: number | null;
  onActivated: () => void;
  onDetail: (kind: ReferenceKind, name: string) => void;
}

export function PlanSection({ result, patientId, visitId, visitTime, visitDurationMin, onActivated, onDetail }: PlanSectionProps) {
  const { t, locale } = useI18n();
  const [formula, setFormula] = useState(() => draftFormula(result, locale));
  const [acupoints, setAcupoints] = useState(() => draftAcupoints(result, locale));
  const [setup, setSetup] = useState(() => defaultPlanSetup(localDateText(new Date())));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const coverage = useLoad(() => loadCoverage(patientId), [patientId]);
  const dates = planPreview(setup, false)?.acupuncture ?? [];
  const count = coverage.status === "ready" ? plannedCoverage(coverage.value, dates, localDateText(new Date())) : null;

  const activate = async () => {
    setSaving(true);
    setError("");
    try {
      await invokeCommand("create_treatment_plan", {
        data: planCreate(setup, { formula, acupoints }, { patientId, visitId, visitTime, visitDurationMin }),
      });
      onActivated();
    } catch (failure) {
      setError(errorText(failure));
      setSaving(false);
    }
  };

  return (
    <section className="plan-section" data-testid="plan-section">
      <h3 className="cs-panel-heading">{t("diagnosis.plan")}</h3>
      <PlanEditor
        formula={formula}
        acupoints={acupoints}
        onFormulaChange={setFormula}
        onAcupointsChange={setAcupoints}
        onDetail={onDetail}
      />
      {visitTime && (
        <p className="plan-section__slot">
          <img src={clockUrl} alt="" className="cs-icon" />
          {t("plan.slotHint", { time: visitTime, duration: visitDurationMin ?? 60 })}
        </p>
      )}
      <PlanSetupForm value={setup} onChange={setSetup} hasFormula={hasHerbs(formula)} />
      <CoverageLine coverage={count} />
      <button
        type="button"
        className="btn btn--seal plan-section__activate"
        disabled={saving || (formula === null && acupoints === null)}
        onClick={activate}
      >
        {saving ? t("plan.activating") : t("plan.start")}
      </button>
      {error && <p className="error-box">{error}</p>}
    </section>
  );
}
