// The appointment slot of the visit: date, time and length, and the insurer and plan pickers
// (shown only when the directory offers something to pick, or the visit already names one).

import { apiClient } from "../cloud/client";
import { directoryChoices } from "../cloud/directory-choices";
import type { InsurancePlan, Insurer } from "../cloud/types";
import { useI18n } from "../i18n/use-i18n";
import { Field, NumberField, Select } from "../shell/form-kit";
import { useLoad } from "../shell/use-load";
import { type IntakeForm, withInsurer } from "./intake-form";
import "./consultation.css";

export interface SlotBarProps {
  form: IntakeForm;
  onChange: (form: IntakeForm) => void;
}

/** A directory name with its detail in parentheses when it has one. */
const withDetail = (name: string, detail: string | undefined) => (detail ? `${name} (${detail})` : name);

export function SlotBar({ form, onChange }: SlotBarProps) {
  const { t } = useI18n();
  const insurers = useLoad<Insurer[]>(() => apiClient.getInsurers(), []);
  const plans = useLoad<InsurancePlan[]>(
    () => (form.insurerId ? apiClient.getPlans(form.insurerId) : Promise.resolve([])),
    [form.insurerId],
  );
  const insurerChoices = directoryChoices(insurers.status === "ready" ? insurers.value : null, form.insurerId, (insurer) =>
    withDetail(insurer.name, insurer.region),
  );
  const planChoices = directoryChoices(plans.status === "ready" ? plans.value : null, form.planId, (plan) =>
    withDetail(plan.name, plan.plan_type),
  );

  return (
    <section className="slot-bar" aria-label={t("consult.schedule.title")}>
      <h3 className="slot-bar__title">{t("consult.schedule.title")}</h3>
      <div className="slot-bar__fields">
        <Field label={t("consult.schedule.date")}>
          <input type="date" value={form.date} onChange={(event) => onChange({ ...form, date: event.target.value })} />
        </Field>
        <Field label={t("consult.schedule.time")}>
          <input type="time" value={form.time} onChange={(event) => onChange({ ...form, time: event.target.value })} />
        </Field>
        <Field label={t("consult.schedule.duration")}>
          <span className="slot-bar__length">
            <NumberField
              value={form.durationMin}
              min={15}
              max={180}
              step={15}
              whenNotANumber={60}
              wholeNumber
              zeroIsNotANumber
              onChange={(durationMin) => onChange({ ...form, durationMin })}
            />
            <span className="muted">{t("consult.schedule.minutes")}</span>
          </span>
        </Field>
        {insurerChoices.length > 0 && (
          <Field label={t("billing.insurer")}>
            <Select
              value={form.insurerId}
              blank={t("billing.noInsurer")}
              options={insurerChoices}
              onChange={(insurerId) => onChange(withInsurer(form, insurerId))}
            />
          </Field>
        )}
        {planChoices.length > 0 && (
          <Field label={t("billing.selectPlan")}>
            <Select
              value={form.planId}
              blank="—"
              options={planChoices}
              onChange={(planId) => onChange({ ...form, planId })}
            />
          </Field>
        )}
      </div>
    </section>
  );
}
