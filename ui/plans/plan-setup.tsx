// The plan set-up: start date, length, acupuncture frequency and (with a formula) herb refill
// frequency, with a live summary and preview of the dates the host will schedule. Like the plan
// editor it keeps no copy of its value:
//
//   <PlanSetupForm value={setup} onChange={setSetup} hasFormula={hasHerbs(formula)} />

import { useState } from "react";

import { useI18n } from "../i18n/use-i18n";
import { Field, Select } from "../shell/form-kit";
import {
  type PlanSetup,
  acupunctureCadences,
  herbCadences,
  planLengths,
  planPreview,
} from "./plan-schedule";
import { Choice, ChoiceGroup } from "../shell/choice";
import "../shell/form-kit.css";
import "./plans.css";

export interface PlanSetupFormProps {
  value: PlanSetup;
  onChange: (value: PlanSetup) => void;
  /** A formula with at least one herb: only then are refills chosen, counted and listed. */
  hasFormula: boolean;
}

export function PlanSetupForm({ value, onChange, hasFormula }: PlanSetupFormProps) {
  const { t } = useI18n();
  const [showDates, setShowDates] = useState(false);
  const preview = planPreview(value, hasFormula);
  const acupointsHeading = t("diagnosis.acupoints").replace("推荐", "").replace("Recommended ", "");

  return (
    <div className="plan-setup">
      <div className="plan-setup__row">
        <Field label={t("plan.startDate")}>
          <input type="date" value={value.startedOn} onChange={(event) => onChange({ ...value, startedOn: event.target.value })} />
        </Field>
        <Field label={t("plan.length")}>
          <Select
            value={String(value.weeks)}
            options={planLengths.map((weeks) => ({ value: String(weeks), label: `${weeks} ${t("plan.weeks")}` }))}
            onChange={(weeks) => onChange({ ...value, weeks: Number(weeks) })}
          />
        </Field>
      </div>
      <ChoiceGroup label={t("plan.acuFreq")}>
        {acupunctureCadences.map((cadence) => (
          <Choice
            key={cadence}
            on={value.acupunctureCadence === cadence}
            onClick={() => onChange({ ...value, acupunctureCadence: cadence })}
          >
            {t("detail.perWeek", { n: cadence })}
          </Choice>
        ))}
      </ChoiceGroup>
      {hasFormula && (
        <ChoiceGroup label={t("plan.herbFreq")}>
          {herbCadences.map(({ days, key }) => (
            <Choice key={days} on={value.herbCadenceDays === days} onClick={() => onChange({ ...value, herbCadenceDays: days })}>
              {t(key)}
            </Choice>
          ))}
        </ChoiceGroup>
      )}
      {preview && (
        <div className="plan-setup__summary" data-testid="plan-summary">
          <dl>
            <div>
              <dt>{t("plan.countAcu")}</dt>
              <dd>{preview.acupuncture.length}</dd>
            </div>
            {hasFormula && (
              <div>
                <dt>{t("plan.countHerb")}</dt>
                <dd>{preview.herbRefills.length}</dd>
              </div>
            )}
            <div>
              <dt>{t("plan.endDate")}</dt>
              <dd>{preview.endDate}</dd>
            </div>
          </dl>
          <button type="button" className="cs-link-button" onClick={() => setShowDates((shown) => !shown)}>
            {showDates ? t("plan.hideDates") : t("plan.previewDates")}
          </button>
          {showDates && (
            <div className="plan-setup__dates">
              <div>
                <h4>{acupointsHeading}</h4>
                <ul data-testid="preview-acupuncture">
                  {preview.acupuncture.map((date, index) => (
                    <li key={index}>{date}</li>
                  ))}
                </ul>
              </div>
              {hasFormula && (
                <div>
                  <h4>{t("detail.herbCadence")}</h4>
                  <ul data-testid="preview-herbs">
                    {preview.herbRefills.map((date) => (
                      <li key={date}>{date}</li>
                    ))}
                  </ul>
                </div>
              )}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
