// The five step cards of the intake. Each draws part of the form and reports every edit as a
// whole new form; the screen holds the form and the current step.

import { type ReactNode, useState } from "react";

import type { DictionaryKey } from "../i18n/keys";
import { useI18n } from "../i18n/use-i18n";
import { Field, Select, TextArea } from "../shell/form-kit";
import {
  type IntakeForm,
  addSymptom,
  defaultTongueSwatch,
  pulsePositions,
  pulseQualities,
  removeSymptom,
  toggleQuality,
  toggleZone,
  tongueCoatings,
  tongueColors,
  tongueShapes,
  moistureFor,
  withMoistureSlider,
} from "./intake-form";
import type { TonguePart } from "./intake-records";
import { Choice, ChoiceGroup } from "../shell/choice";
import { TongueDiagram } from "./tongue-diagram";
import "../shell/choice.css";
import "./consultation.css";

export interface StepProps {
  form: IntakeForm;
  onChange: (form: IntakeForm) => void;
}

const circled = ["①", "②", "③", "④", "⑤"];
export const stepKeys = [
  "consult.step.chief",
  "consult.step.symptoms",
  "consult.step.tongue",
  "consult.step.pulse",
  "consult.step.history",
] as const;

export function StepHeading({ step }: { step: number }) {
  const { t } = useI18n();
  return (
    <h3 className="step-card__title">
      {circled[step]} {t(stepKeys[step])}
    </h3>
  );
}

export function ComplaintStep({ form, onChange }: StepProps) {
  const { t } = useI18n();
  const setPain = (value: string) => onChange({ ...form, painPre: Number(value) });
  return (
    <>
      <TextArea
        rows={4}
        className="step-card__wide"
        value={form.chiefComplaint}
        placeholder={t("consult.chief.placeholder")}
        aria-label={t("consult.step.chief")}
        onChange={(chiefComplaint) => onChange({ ...form, chiefComplaint })}
      />
      <Field label={t("consult.painPre")} group>
        <div className="pain-scale">
          <span className="muted">{t("consult.noPain")}</span>
          <input
            type="range"
            min={0}
            max={10}
            value={form.painPre ?? 0}
            aria-label={t("consult.painPre")}
            onChange={(event) => setPain(event.target.value)}
            // A click that leaves the thumb where it was still sets the score (0 from unset).
            onClick={(event) => setPain(event.currentTarget.value)}
          />
          <span className="muted">{t("consult.worstPain")}</span>
          <strong className={form.painPre !== null && form.painPre > 6 ? "pain-scale__value pain-scale__value--high" : "pain-scale__value"}>
            {form.painPre ?? "–"}
          </strong>
        </div>
      </Field>
    </>
  );
}

export function SymptomsStep({ form, onChange }: StepProps) {
  const { t } = useI18n();
  const [entry, setEntry] = useState("");
  const add = () => {
    onChange({ ...form, symptoms: addSymptom(form.symptoms, entry) });
    setEntry("");
  };
  return (
    <>
      <div className="symptom-entry">
        <input
          value={entry}
          placeholder={t("consult.symptoms.placeholder")}
          aria-label={t("consult.step.symptoms")}
          onChange={(event) => setEntry(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== "Enter") return;
            event.preventDefault();
            add();
          }}
        />
        <button type="button" className="btn" onClick={add}>
          {t("consult.symptoms.add")}
        </button>
      </div>
      <ul className="cs-chip-list">
        {form.symptoms.map((symptom, index) => (
          <li className="cs-chip cs-chip--removable" key={index}>
            {symptom}
            <button
              type="button"
              aria-label={`${t("common.delete")} ${symptom}`}
              onClick={() => onChange({ ...form, symptoms: removeSymptom(form.symptoms, index) })}
            >
              ×
            </button>
          </li>
        ))}
      </ul>
    </>
  );
}

const moistureKeys = { 燥: "consult.tongue.dry", 适中: "consult.tongue.mid", 润: "consult.tongue.moist" } as const;

/** A tongue sign as shown: its English label in English, the Chinese term itself in Chinese. */
export function useTongueLabel(): (part: TonguePart, value: string) => string {
  const { t, locale } = useI18n();
  return (part, value) => (locale === "en" ? t(`consult.tongue.${part}.${value}` as DictionaryKey) : value);
}

export interface TongueStepProps extends StepProps {
  /** The photo picker and its preview, drawn by the screen that holds the picture. */
  photo: ReactNode;
}

export function TongueStep({ form, onChange, photo }: TongueStepProps) {
  const { t } = useI18n();
  const label = useTongueLabel();
  const setSign = (part: TonguePart, value: string) =>
    onChange({ ...form, tongue: { ...form.tongue, [part]: value } });
  const swatch = tongueColors.find((color) => color.value === form.tongue.color)?.swatch ?? defaultTongueSwatch;

  return (
    <>
      {photo}
      <div className="tongue-step">
        <div className="tongue-step__diagram">
          <p className="muted">{t("consult.tongue.clickToMark")}</p>
          <TongueDiagram swatch={swatch} zones={form.zones} onToggle={(zone) => onChange({ ...form, zones: toggleZone(form.zones, zone) })} />
          <p className="muted tongue-step__hint">{t("consult.tongue.zoneHint")}</p>
        </div>
        <div className="tongue-step__signs">
          <ChoiceGroup label={t("consult.tongue.color")}>
            {tongueColors.map(({ value, swatch: fill }) => (
              <Choice key={value} on={form.tongue.color === value} onClick={() => setSign("color", value)}>
                <span className="cs-swatch" style={{ background: fill }} />
                {label("color", value)}
              </Choice>
            ))}
          </ChoiceGroup>
          <ChoiceGroup label={t("consult.tongue.coating")}>
            {tongueCoatings.map(({ value, glyph }) => (
              <Choice key={value} on={form.tongue.coating === value} onClick={() => setSign("coating", value)}>
                <span aria-hidden="true">{glyph}</span>
                {label("coating", value)}
              </Choice>
            ))}
          </ChoiceGroup>
          <ChoiceGroup label={t("consult.tongue.shape")}>
            {tongueShapes.map((value) => (
              <Choice key={value} on={form.tongue.shape === value} onClick={() => setSign("shape", value)}>
                {label("shape", value)}
              </Choice>
            ))}
          </ChoiceGroup>
          <Field label={t("consult.tongue.moisture")} group>
            <div className="moisture">
              <span className="muted">{t("consult.tongue.dry")}</span>
              <input
                type="range"
                min={0}
                max={100}
                value={form.moistureSlider}
                aria-label={t("consult.tongue.moisture")}
                onChange={(event) => onChange(withMoistureSlider(form, Number(event.target.value)))}
              />
              <span className="muted">{t("consult.tongue.moist")}</span>
            </div>
            <p className="moisture__label">{t(moistureKeys[moistureFor(form.moistureSlider)])}</p>
          </Field>
        </div>
      </div>
    </>
  );
}

export function PulseStep({ form, onChange }: StepProps) {
  const { t } = useI18n();
  const chosen = form.pulse.quality.split(",").filter(Boolean);
  const qualityOptions = pulseQualities.map((quality) => ({ value: quality, label: t(`consult.pulse.q.${quality}`) }));
  return (
    <>
      <span className="cs-choice-group" role="group">
        {(["left", "right"] as const).map((hand) => (
          <Choice key={hand} on={form.hand === hand} onClick={() => onChange({ ...form, hand })}>
            {t(hand === "left" ? "consult.pulse.leftHand" : "consult.pulse.rightHand")}
          </Choice>
        ))}
      </span>
      <div className="pulse-positions">
        {pulsePositions.map((position) => {
          const key = `${form.hand}-${position}` as const;
          return (
            <div className="pulse-position" key={key}>
              <span className="pulse-position__name">{t(`consult.pulse.pos.${position}`)}</span>
              <Select
                aria-label={`${t(form.hand === "left" ? "consult.pulse.leftHand" : "consult.pulse.rightHand")} ${t(`consult.pulse.pos.${position}`)}`}
                value={form.positions[key]}
                blank={t("consult.pulse.selectQuality")}
                options={qualityOptions}
                onChange={(quality) => onChange({ ...form, positions: { ...form.positions, [key]: quality } })}
              />
            </div>
          );
        })}
      </div>
      <Field label={t("consult.pulse.rate")}>
        <input
          value={form.pulse.rate}
          placeholder={t("consult.pulse.ratePlaceholder")}
          onChange={(event) => onChange({ ...form, pulse: { ...form.pulse, rate: event.target.value } })}
        />
      </Field>
      <ChoiceGroup label={t("consult.pulse.quality")}>
        {pulseQualities.map((quality) => (
          <Choice
            key={quality}
            on={chosen.includes(quality)}
            onClick={() => onChange({ ...form, pulse: { ...form.pulse, quality: toggleQuality(form.pulse.quality, quality) } })}
          >
            {t(`consult.pulse.q.${quality}`)}
          </Choice>
        ))}
      </ChoiceGroup>
    </>
  );
}

export function HistoryStep({ form, onChange }: StepProps) {
  const { t } = useI18n();
  return (
    <>
      <Field label={t("consult.history.duration")}>
        <input
          value={form.illnessDuration}
          placeholder={t("consult.history.durationPlaceholder")}
          onChange={(event) => onChange({ ...form, illnessDuration: event.target.value })}
        />
      </Field>
      <Field label={t("consult.history.past")}>
        <TextArea
          rows={3}
          value={form.pastHistory}
          placeholder={t("consult.history.pastPlaceholder")}
          onChange={(pastHistory) => onChange({ ...form, pastHistory })}
        />
      </Field>
      <label className="cs-check">
        <input type="checkbox" checked={form.pregnant} onChange={(event) => onChange({ ...form, pregnant: event.target.checked })} />
        {t("consult.history.pregnant")}
      </label>
    </>
  );
}
