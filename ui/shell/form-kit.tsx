// The parts every form of the interface is built from, with one stylesheet (form-kit.css):
//
//   <Section title={t("patient.section.basic")}>            a titled group, fields in two columns
//     <Field label={t("patient.field.firstName")} required>  a label over its control
//       <input value={…} onChange={…} />
//     </Field>
//     <Field label={t("consult.schedule.duration")}>
//       <NumberField value={minutes} onChange={setMinutes} min={15} max={180} step={15} whenNotANumber={60} />
//     </Field>
//     <Field label={t("billing.insurer")} wide>              across both columns
//       <Select value={id} onChange={setId} blank={t("billing.noInsurer")} options={[{ value, label }]} />
//     </Field>
//   </Section>
//
// Select, TextArea and NumberField take the native element's attributes (name, aria-label,
// required, disabled…) and call `onChange` with the value itself rather than the event.

import {
  type ReactNode,
  type SelectHTMLAttributes,
  type InputHTMLAttributes,
  type TextareaHTMLAttributes,
  useState,
} from "react";

import { type NumberRule, readNumber } from "./number-entry";
import "./form-kit.css";

export interface SectionProps {
  /** Shown as the group's legend; a section without one is a plain grid. */
  title?: string;
  children: ReactNode;
}

export function Section({ title, children }: SectionProps) {
  return (
    <fieldset className="form-section">
      {title && <legend className="form-section__title">{title}</legend>}
      <div className="form-grid">{children}</div>
    </fieldset>
  );
}

export interface FieldProps {
  label: string;
  /** Marks the label with " *"; the control itself carries `required`. */
  required?: boolean;
  /** Spans both columns of its section. */
  wide?: boolean;
  /** Holds controls of its own (buttons, a nested label), so it cannot itself be a label. */
  group?: boolean;
  /** Names the control for assistive technology only, where a placeholder or an icon shows what it is. */
  hideLabel?: boolean;
  children: ReactNode;
}

export function Field({ label, required, wide, group, hideLabel, children }: FieldProps) {
  const Frame = group ? "div" : "label";
  return (
    <Frame className={wide ? "form-field form-field--wide" : "form-field"}>
      <span className={hideLabel ? "form-field__label form-field__label--hidden" : "form-field__label"}>
        {label}
        {required && <span className="form-field__required"> *</span>}
      </span>
      {children}
    </Frame>
  );
}

export interface SelectOption {
  value: string;
  label: string;
}

export interface SelectProps extends Omit<SelectHTMLAttributes<HTMLSelectElement>, "value" | "onChange"> {
  value: string;
  onChange: (value: string) => void;
  options: readonly SelectOption[];
  /** The text of a first choice whose value is "" (none chosen). */
  blank?: string;
}

export function Select({ value, onChange, options, blank, ...native }: SelectProps) {
  return (
    <select {...native} value={value} onChange={(event) => onChange(event.target.value)}>
      {blank !== undefined && <option value="">{blank}</option>}
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

export interface TextAreaProps extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, "value" | "onChange"> {
  value: string;
  onChange: (value: string) => void;
}

export function TextArea({ value, onChange, rows = 2, ...native }: TextAreaProps) {
  return <textarea {...native} rows={rows} value={value} onChange={(event) => onChange(event.target.value)} />;
}

export interface NumberFieldProps
  extends NumberRule,
    Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "type"> {
  value: number;
  /** Called with the entry as read by the rule, on every keystroke. */
  onChange: (value: number) => void;
}

/**
 * A number input that always has a value: what is typed is read by the rule (`whenNotANumber`,
 * `wholeNumber`, `zeroIsNotANumber`), and on leaving the field it shows the value it counts as.
 */
export function NumberField({
  value,
  onChange,
  whenNotANumber,
  wholeNumber,
  zeroIsNotANumber,
  onBlur,
  ...native
}: NumberFieldProps) {
  const rule: NumberRule = { whenNotANumber, wholeNumber, zeroIsNotANumber };
  const [text, setText] = useState(String(value));
  const [held, setHeld] = useState(value);
  // A value set from outside (a reset, a loaded record) replaces the text; a typed text that
  // reads as the value stays as typed.
  if (value !== held) {
    setHeld(value);
    if (readNumber(text, rule) !== value) setText(String(value));
  }

  return (
    <input
      {...native}
      type="number"
      value={text}
      onChange={(event) => {
        const read = readNumber(event.target.value, rule);
        setText(event.target.value);
        setHeld(read);
        onChange(read);
      }}
      onBlur={(event) => {
        setText(String(readNumber(text, rule)));
        onBlur?.(event);
      }}
    />
  );
}
