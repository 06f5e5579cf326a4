import { type ChangeEvent, type FormEvent, useEffect, useRef, useState } from "react";

import { apiClient } from "../cloud/client";
import { directoryChoices } from "../cloud/directory-choices";
import { invokeCommand, toAssetUrl } from "../host/bridge";
import { type EditConflict, parseConflict } from "../host/conflict";
import type { CardSide, Patient, PatientCreate } from "../host/records";
import type { DictionaryKey } from "../i18n/keys";
import { useI18n } from "../i18n/use-i18n";
import { type ConflictChoices, ConflictDialog } from "../shell/conflict-dialog";
import { Dialog } from "../shell/dialog";
import { Field, Section, Select, TextArea } from "../shell/form-kit";
import { useLoad } from "../shell/use-load";
import { cardProblem, cardProblemText } from "./card-picture";
import { insurerLabel, planLabel } from "./insurer-options";
import {
  type FormField,
  type FormValues,
  type PatientEdit,
  emptyValues,
  loadedAfterConflict,
  namesGiven,
  patientEdit,
  storedValueText,
  takeSaved,
  valuesFromPatient,
} from "./patient-record";
import { type PickedCards, savePatient } from "./patient-save";
import "./patients.css";

export interface PatientFormProps {
  mode: "create" | "edit";
  /** The stored patient, in edit mode. */
  patient?: Patient;
  /**
   * Writes the record (creates or updates the patient) and answers the patient's id. In edit
   * mode `edit` holds only the fields changed since the patient was loaded, with what was loaded
   * for each, for the host to refuse what another computer saved meanwhile.
   */
  onSave: (record: PatientCreate, edit?: PatientEdit) => Promise<string>;
  /** Called once the record and its card pictures are all stored. */
  onSaved: (id: string) => void;
  onClose: () => void;
}

type Previews = Partial<Record<CardSide, string>>;

const sides: readonly CardSide[] = ["front", "back"];

/** The stored card pictures' addresses; a side without a picture, or whose path is not found, has none. */
async function storedPreviews(patient: Patient | undefined): Promise<Previews> {
  const previews: Previews = {};
  if (!patient) return previews;
  const stored = { front: patient.insurance_card_front, back: patient.insurance_card_back };
  await Promise.all(
    sides.map(async (side) => {
      if (!stored[side]) return;
      const path = await invokeCommand("get_insurance_card_path", { patientId: patient.id, side }).catch(() => null);
      if (path) previews[side] = toAssetUrl(path);
    }),
  );
  return previews;
}

export function PatientForm({ mode, patient, onSave, onSaved, onClose }: PatientFormProps) {
  const { t, locale } = useI18n();
  const [values, setValues] = useState<FormValues>(() => (patient ? valuesFromPatient(patient) : emptyValues()));
  const [picked, setPicked] = useState<PickedCards>({});
  // Pictures picked here, and the sides whose stored picture was removed from view.
  const [pickedPreviews, setPickedPreviews] = useState<Previews>({});
  const [hidden, setHidden] = useState<Partial<Record<CardSide, true>>>({});
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  // A new patient whose row exists although a later step failed: saving again updates it.
  const [createdId, setCreatedId] = useState<string>();
  // The patient as last known stored: as loaded, then with what another computer saved.
  const [loaded, setLoaded] = useState(patient);
  // A newer record coming in while the form is open (saved at another seat) is announced, never
  // put in place of what is typed.
  const changedMeanwhile =
    patient !== undefined &&
    loaded !== undefined &&
    JSON.stringify(valuesFromPatient(patient)) !== JSON.stringify(valuesFromPatient(loaded));
  const [conflict, setConflict] = useState<EditConflict | null>(null);
  const objectUrls = useRef(new Set<string>());

  const insurerId = values.insurance_id;
  const insurers = useLoad(() => apiClient.getInsurers(), []);
  const plans = useLoad(() => (insurerId ? apiClient.getPlans(insurerId) : Promise.resolve([])), [insurerId]);
  const stored = useLoad(() => storedPreviews(patient), [patient]);
  const storedUrls: Previews = stored.status === "ready" ? stored.value : {};
  const preview = (side: CardSide) => pickedPreviews[side] ?? (hidden[side] ? undefined : storedUrls[side]);

  useEffect(() => {
    const urls = objectUrls.current;
    return () => urls.forEach((url) => URL.revokeObjectURL(url));
  }, []);

  const setField = (field: FormField) => (value: string) =>
    setValues((current) =>
      field === "insurance_id"
        ? { ...current, insurance_id: value, insurance_plan_id: "" }
        : { ...current, [field]: value },
    );

  const dropPreview = (side: CardSide) => {
    const url = pickedPreviews[side];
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
    setPickedPreviews((current) => ({ ...current, [side]: url }));
  };

  const remove = (side: CardSide) => {
    dropPreview(side);
    setPicked(({ [side]: _, ...rest }) => rest);
    setPickedPreviews(({ [side]: _, ...rest }) => rest);
    setHidden((current) => ({ ...current, [side]: true }));
  };

  const save = async (typed: FormValues, base: Patient | undefined) => {
    setBusy(true);
    setError("");
    const ownId = base?.id ?? createdId;
    const write =
      createdId !== undefined
        ? async (record: PatientCreate) => {
            await invokeCommand("update_patient", { id: createdId, data: record });
            return createdId;
          }
        : base
          ? (record: PatientCreate) => onSave(record, patientEdit(base, record))
          : onSave;
    const outcome = await savePatient({
      values: typed,
      stored: { front: base?.insurance_card_front, back: base?.insurance_card_back },
      picked,
      patientId: ownId,
      write,
    });
    setBusy(false);
    if (outcome.ok) {
      onSaved(outcome.id);
      return;
    }
    const refused = base ? parseConflict(outcome.error) : null;
    if (refused && base) {
      // Nothing was written: what was typed stays, and the next save is against what is stored.
      setLoaded(loadedAfterConflict(base, refused));
      setConflict(refused);
      return;
    }
    setError(outcome.error);
    if (!patient && outcome.id) setCreatedId(outcome.id);
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void save(values, loaded);
  };

  // "Take theirs" puts the saved value into the form; "Keep mine" leaves the typing, which is
  // then saved over the value now known.
  const resolve = (choices: ConflictChoices) => {
    if (!conflict) return;
    let next = values;
    for (const { field, saved } of conflict.fields) if (choices[field] === "theirs") next = takeSaved(next, field, saved);
    setValues(next);
    setConflict(null);
    void save(next, loaded);
  };

  const text = (field: FormField, label: DictionaryKey, extra: { required?: boolean; type?: string; placeholder?: string; wide?: boolean } = {}) => (
    <Field label={t(label)} required={extra.required} wide={extra.wide}>
      <input
        name={field}
        type={extra.type ?? "text"}
        value={values[field]}
        onChange={(event) => setField(field)(event.target.value)}
        required={extra.required}
        placeholder={extra.placeholder}
      />
    </Field>
  );

  const longText = (field: FormField, label: DictionaryKey) => (
    <Field label={t(label)} wide>
      <TextArea name={field} value={values[field]} onChange={setField(field)} />
    </Field>
  );

  const cardPicker = (side: CardSide, label: DictionaryKey) => (
    <Field label={t(label)} group>
      <div className="card-picker" data-side={side}>
        {preview(side) ? (
          <>
            <img className="card-picker__thumb" src={preview(side)} alt={t(label)} />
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

  const title = t(mode === "create" ? "patient.newTitle" : "patient.editTitle");
  return (
    <Dialog label={title} onClose={onClose} className="patient-form-dialog">
      <form className="patient-form" onSubmit={submit} aria-label={title}>
        <header className="patient-form__head">
          <h2>{title}</h2>
          <button type="button" className="patient-form__close" onClick={onClose}>
            ✕
          </button>
        </header>
        {error && (
          <p className="error-box" role="alert">
            {error}
          </p>
        )}
        {changedMeanwhile && (
          <p className="warning-box" role="status">
            {t("patient.changedMeanwhile")}
          </p>
        )}

        <Section title={t("patient.section.basic")}>
          {text("first_name", "patient.field.firstName", { required: true })}
          {text("last_name", "patient.field.lastName", { required: true })}
          {text("dob", "patient.field.dob", { placeholder: "YYYY-MM-DD" })}
          <Field label={t("patient.field.gender")}>
            <Select
              name="gender"
              value={values.gender}
              onChange={setField("gender")}
              blank="--"
              options={[
                { value: "male", label: t("patient.genderMale") },
                { value: "female", label: t("patient.genderFemale") },
              ]}
            />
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
            <Select
              name="insurance_id"
              value={values.insurance_id}
              onChange={setField("insurance_id")}
              blank={t("billing.noInsurer")}
              options={directoryChoices(insurers.status === "ready" ? insurers.value : null, insurerId, insurerLabel)}
            />
          </Field>
          <Field label={t("billing.selectPlan")}>
            <Select
              name="insurance_plan_id"
              value={values.insurance_plan_id}
              onChange={setField("insurance_plan_id")}
              blank="—"
              options={directoryChoices(plans.status === "ready" ? plans.value : null, values.insurance_plan_id, planLabel)}
            />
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
      {conflict && (
        <ConflictDialog conflict={conflict} show={storedValueText} onResolve={resolve} onClose={() => setConflict(null)} />
      )}
    </Dialog>
  );
}
