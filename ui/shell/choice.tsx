// A row of buttons of which the chosen one is drawn filled, under a field label.

import type { ReactNode } from "react";

import { Field } from "./form-kit";
import "./choice.css";

export function ChoiceGroup({ label, children }: { label: string; children: ReactNode }) {
  return (
    <Field label={label} group>
      <span className="cs-choice-group">{children}</span>
    </Field>
  );
}

export function Choice({ on, onClick, children }: { on: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" aria-pressed={on} className={on ? "cs-choice cs-choice--on" : "cs-choice"} onClick={onClick}>
      {children}
    </button>
  );
}
