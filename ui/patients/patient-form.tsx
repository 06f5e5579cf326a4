import { type ChangeEvent, type FormEvent, type ReactNode, useEffect, useRef, useState } from "react";

import { apiClient } from "../cloud/client";
import type { InsurancePlan, Insurer } from "../cloud/types";
import type { DictionaryKey } from "../i18n/keys";
import { useI18n } from "../i18n/use-i18n";
import { invokeCommand, toAssetUrl } from "../host/bridge";
import type { CardSide, Patient, PatientCreate } from "../host/records";
import { cardProblem, cardProblemText } from "./card-picture";
import { insurerLabel, planLabel } from "./insurer-options";
import { type FormField, type FormValues, emptyValues, namesGiven, valuesFromPatient } from "./patient-record";
import { type PickedCards, savePatient } from "./patient-save";
import "./patients.css";

export interface PatientFormProps {
  mode: "create" | "edit";
  /** The stored patient, in edit mode. */
  patient?: Patient;
  /** Writes the record (creates or updates the patient) and answers the patient's id. */
  onSave: (record: PatientCreate) => Promise<string>;
  /** Called once the record and its card pictures are all stored. */
  onSaved: (id: string) => void;
  onClose: () => void;
}

type Previews = Partial<Record<CardSide, string>>;

const sides: readonly CardSide[] = ["front", "back"];

export function PatientForm({ mode, patient, onSave, onSaved, onClose }: PatientFormProps) {
  const { t, locale } = useI18n();
  const [values, setValues] = useState<FormValues>(() => (patient ? valuesFromPatient(patient) : emptyValues()));
  const [insurers, setInsurers] = useState<Insurer[]>([]);
  const [plans, setPlans] = useState<InsurancePlan[]>([]);
  const [picked, setPicked] = useState<PickedCards>({});
  const [previews, setPreviews] = useState<Previews>({});
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  // A new patient whose row exists although a later step failed: saving again updates it.
  const [createdId, setCreatedId] = useState<string>();
  const objectUrls = useRef(new Set<string>());

  useEffect(() => {
    let live = true;
    apiClient.getInsurers().then(
      (list) => live && setInsurers(list),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const insurerId = values.insurance_id;
  useEffect(() => {
    setPlans([]);
    if (!insurerId) return;
    let live = true;
    apiClient.getPlans(insurerId).then(
      (list) => live && setPlans(list),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [insurerId]);

  useEffect(() => {
    if (!patient) return;
    let live = true;
    const stored = { front: patient.insurance_card_front, back: patient.insurance_card_back };
    for (const side of sides) {
      if (!stored[side]) continue;
      invokeCommand("get_insurance_card_path", { patientId: patient.id, side }).then(
        (path) => live && path && setPreviews((shown) => (shown[side] ? shown : { ...shown, [side]: toAssetUrl(path) })),
        () => {},
      );
    }
    return () => {
      live = false;
    };
  }, [patient]);

  useEffect(() => {
    const urls = objectUrls.current;
    return () => urls.forEach((url) => URL.revokeObjectURL(url));
  }, []);

  const set = (field: FormField) => (event: ChangeEvent<HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement>) => {
    const value = event.target.value;
    setValues((current) =>
      field === "insurance_id"
        ? { ...current, insurance_id: value, insurance_plan_id: "" }
        : { ...current, [field]: value },
    );
  };

  const dropPreview = (side: CardSide) => {
    const url = previews[side];
    if (url && objectUrls.current.delete(url)) URL.revokeObjectURL(url);
  };

  const pick = (side: CardSide) => async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (!file) return;
    const problem = await cardProblem(file);
    if (problem) {
      setError(cardProblemText(problem, file.name, locale));
      return;
    }
    const url = URL.createObjectURL(file);
    objectUrls.current.add(url);
    dropPreview(side);
    setError("");
    setPicked((current) => ({ ...current, [side]: file }));
    setPreviews((current) => ({ ...current, [side]: url }));
  };

  const remove = (side: CardSide) => {
    dropPreview(side);
    setPicked(({ [side]: _, ...rest }) => rest);
    setPreviews(({ [side]: _, ...rest }) => rest);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError("");
    const ownId = patient?.id ?? createdId;
    const write =
      createdId === undefined
        ? onSave
        : async (record: PatientCreate) => {
            await invokeCommand("update_patient", { id: createdId, data: record });
            return createdId;
          };
    const outcome = await savePatient({
      values,
      stored: { front: patient?.insurance_card_front, back: patient?.insurance_card_back },
      picked,
      patientId: ownId,
      write,
    });
    setBusy(false);
    if (outcome.ok) {
      onSaved(outcome.id);
      return;
    }
    setError(outcome.error);
    if (!patient && outcome.id) setCreatedId(outcome.id);
  };

  const text = (field: FormField, label: DictionaryKey, extra: { required?: boolean; type?: string; placeholder?: string; wide?: boolean } = {}) => (
    <Field label={t(label)} required={extra.required} wide={extra.wide}>
      <input
        name={field}
        type={extra.type ?? "text"}
        value={values[field]}
        onChange={set(field)}
        required={extra.required}
        placeholder={extra.placeholder}
      />
    </Field>
  );

  const longText = (field: FormField, label: DictionaryKey) => (
    <Field label={t(label)} wide>
      <textarea name={field} rows={2} value={values[field]} onChange={set(field)} />
    </Field>
  );

  const cardPicker = (side: CardSide, label: DictionaryKey) => (
    <Field label={t(label)} group>
      <div className="card-picker" data-side={side}>
        {previews[side] ? (
          <>
            <img className="card-picker__thumb" src={previews[side]} alt={t(label)} />
            <button type="button" className="btn" onClick={() => remove(side)}>
              {t("patient.field.removeCard")}
            </button>
          </>
        ) : (
          <label className="btn card-picker__upload">
            {t("patient.field.uploadCard")}
            <input type="file" accept="image/*" name={`card_${side}`} onChange={pick(side)} />
          </label>
        )}
      </div>
    </Field>
  );

  return (
    <div className="dialog-backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <form className="patient-form" onSubmit={submit} aria-label={t(mode === "create" ? "patient.newTitle" : "patient.editTitle")}>
        <header className="patient-form__head">
          <h2>{t(mode === "create" ? "patient.newTitle" : "patient.editTitle")}</h2>
          <button type="button" className="patient-form__close" onClick={onClose}>
            ✕
          </button>
        </header>
        {error && (
          <p className="error-box" role="alert">
            {error}
          </p>
        )}

        <Section title={t("patient.section.basic")}>
          {text("first_name", "patient.field.firstName", { required: true })}
          {text("last_name", "patient.field.lastName", { required: true })}
          {text("dob", "patient.field.dob", { placeholder: "YYYY-MM-DD" })}
          <Field label={t("patient.field.gender")}>
            <select name="gender" value={values.gender} onChange={set("gender")}>
              <option value="">--</option>
              <option value="male">{t("patient.genderMale")}</option>
              <option value="female">{t("patient.genderFemale")}</option>
            </select>
          </Field>
          {text("constitution", "patient.field.constitution")}
          {text("allergies", "patient.field.allergies")}
          {text("notes", "patient.field.notes", { wide: true })}
        </Section>

        <Section title={t("patient.section.contact")}>
          {text("phone", "patient.field.phone")}
          {text("email", "patient.field.email", { type: "email" })}
          {text("street", "patient.field.street", { wide: true })}
          {text("city", "patient.field.city")}
          {text("state", "patient.field.state")}
          {text("zip", "patient.field.zip")}
        </Section>

        <Section title={t("patient.section.insurance")}>
          <Field label={t("patient.insurerId")}>
            <select name="insurance_id" value={values.insurance_id} onChange={set("insurance_id")}>
              <option value="">{t("billing.noInsurer")}</option>
              {insurers.map((insurer) => (
                <option key={insurer.id} value={insurer.id}>
                  {insurerLabel(insurer)}
                </option>
              ))}
            </select>
          </Field>
          <Field label={t("billing.selectPlan")}>
            <select name="insurance_plan_id" value={values.insurance_plan_id} onChange={set("insurance_plan_id")}>
              <option value="">—</option>
              {plans.map((plan) => (
                <option key={plan.id} value={plan.id}>
                  {planLabel(plan)}
                </option>
              ))}
            </select>
          </Field>
          {text("insurance_policy", "patient.policyNumber")}
          {text("insurance_group", "patient.groupNumber")}
          {cardPicker("front", "patient.field.cardFront")}
          {cardPicker("back", "patient.field.cardBack")}
        </Section>

        <Section title={t("patient.section.medical")}>
          {longText("chronic_conditions", "patient.field.chronicConditions")}
          {longText("surgeries", "patient.field.surgeries")}
          {longText("medications", "patient.field.medications")}
          {longText("family_history", "patient.field.familyHistory")}
        </Section>

        <Section title={t("patient.section.emergency")}>
          {text("ec_name", "patient.field.ecName")}
          {text("ec_phone", "patient.field.ecPhone")}
          {text("ec_relationship", "patient.field.ecRelationship")}
        </Section>

        <footer className="patient-form__actions">
          <button type="submit" className="btn btn--seal" disabled={busy || !namesGiven(values)}>
            {t(busy ? "common.loading" : "common.save")}
          </button>
          <button type="button" className="btn" onClick={onClose}>
            {t("common.cancel")}
          </button>
        </footer>
      </form>
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <fieldset className="patient-form__section">
      <legend>{title}</legend>
      <div className="patient-form__grid">{children}</div>
    </fieldset>
  );
}

interface FieldProps {
  label: string;
  required?: boolean;
  wide?: boolean;
  /** Holds controls of its own (buttons, a nested label), so it cannot itself be a label. */
  group?: boolean;
  children: ReactNode;
}

function Field({ label, required, wide, group, children }: FieldProps) {
  const Frame = group ? "div" : "label";
  return (
    <Frame className={wide ? "patient-form__field patient-form__field--wide" : "patient-form__field"}>
      <span className="patient-form__label">
        {label}
        {required && " *"}
      </span>
      {children}
    </Frame>
  );
}
