// What opens when a save is refused because another seat saved the same fields meanwhile: per
// field, the practitioner's own value beside the one saved, and the choice between them. Nothing
// is written from here; the screen saves again with what was chosen.

import { useState } from "react";

import type { EditConflict } from "../host/conflict";
import type { DictionaryKey } from "../i18n/keys";
import { useI18n } from "../i18n/use-i18n";
import { entryTime, fieldLabel } from "../lib/audit-text";
import { Dialog } from "./dialog";
import "./conflict-dialog.css";

export type ConflictChoice = "mine" | "theirs";
export type ConflictChoices = Record<string, ConflictChoice>;

const choiceButtons = [
  ["theirs", "conflict.takeTheirs"],
  ["mine", "conflict.keepMine"],
] as const satisfies readonly (readonly [ConflictChoice, DictionaryKey])[];

export interface ConflictDialogProps {
  conflict: EditConflict;
  /** A field's value as the screen shows it; the stored text when absent. */
  show?: (field: string, value: string | null) => string;
  /** Called once every field has its choice. */
  onResolve: (choices: ConflictChoices) => void;
  /** Closed without choosing: the screen keeps what was typed, and nothing is saved. */
  onClose: () => void;
}

export function ConflictDialog({ conflict, show, onResolve, onClose }: ConflictDialogProps) {
  const { t } = useI18n();
  const [choices, setChoices] = useState<ConflictChoices>({});
  const shown = (field: string, value: string | null) => {
    const text = show ? show(field, value) : (value ?? "");
    return text.trim() === "" ? t("conflict.empty") : text;
  };
  const savedBy = t("conflict.savedBy", {
    who: conflict.changed_by ?? t("conflict.someone"),
    when: conflict.changed_at ? entryTime(conflict.changed_at) : "—",
  });

  const choose = (field: string, choice: ConflictChoice) => {
    const next = { ...choices, [field]: choice };
    setChoices(next);
    if (conflict.fields.every((item) => next[item.field])) onResolve(next);
  };

  const title = t("conflict.title");
  return (
    <Dialog label={title} onClose={onClose} className="dialog conflict-dialog" role="alertdialog">
      <h2 className="conflict-dialog__title">{title}</h2>
      <p className="dialog__message">{t("conflict.intro")}</p>
      {conflict.fields.map(({ field, saved, yours }) => (
        <section key={field} className="conflict-dialog__field" aria-label={fieldLabel(field, t)}>
          <h3>{fieldLabel(field, t)}</h3>
          <dl>
            <dt>{t("conflict.yours")}</dt>
            <dd data-value="yours">{shown(field, yours)}</dd>
            <dt>{savedBy}</dt>
            <dd data-value="saved">{shown(field, saved)}</dd>
          </dl>
          <div className="dialog__actions">
            {choiceButtons.map(([choice, label]) => (
              <button
                key={choice}
                type="button"
                className={choices[field] === choice ? "btn btn--seal" : "btn"}
                aria-pressed={choices[field] === choice}
                onClick={() => choose(field, choice)}
              >
                {t(label)}
              </button>
            ))}
          </div>
        </section>
      ))}
    </Dialog>
  );
}
