// A screen's save of a record it loaded, which another seat may have saved meanwhile. A refusal
// puts into the form what only the other seat changed and saves again at once; fields both
// changed are asked in the conflict dialog. What was typed is never dropped, and a closed dialog
// leaves the form as it is with nothing saved.

import { useState } from "react";

import { type EditConflict, type FieldConflict, parseConflict } from "../host/conflict";
import { fieldsToAsk, fieldsToTake } from "../host/edit-base";
import type { ConflictChoices } from "./conflict-dialog";

export interface EditSaveOptions<V, L> {
  /** The record (or records) as the screen loaded it. */
  loaded: L;
  /** Writes `values` as an edit of `loaded`; a refusal is thrown as the host's failure. */
  write: (values: V, loaded: L) => Promise<unknown>;
  /** `loaded` with the refused fields as stored now. */
  afterConflict: (loaded: L, conflict: EditConflict) => L;
  /** The form with one refused field taken as saved. */
  take: (values: V, field: FieldConflict) => V;
  /** Puts values taken as saved into the form. */
  setValues: (values: V) => void;
  /**
   * `loaded` once `values` are stored, for a screen that stays open after saving: its next save is
   * an edit of what this one stored, not of what the screen first loaded.
   */
  saved?: (loaded: L, values: V) => L;
  onSaved: () => void;
  /** Any failure but a refusal. */
  onFailed: (failure: unknown) => void;
}

export interface EditSave<V> {
  save: (values: V) => void;
  busy: boolean;
  /** The fields to ask about, while the dialog is open. */
  conflict: EditConflict | null;
  resolve: (choices: ConflictChoices) => void;
  dismiss: () => void;
}

export function useEditSave<V, L>(options: EditSaveOptions<V, L>): EditSave<V> {
  const { write, afterConflict, take, setValues, saved, onSaved, onFailed } = options;
  // The record as last known stored: as loaded, then with what a refusal reported.
  const [loaded, setLoaded] = useState(options.loaded);
  const [busy, setBusy] = useState(false);
  const [asking, setAsking] = useState<{ conflict: EditConflict; values: V } | null>(null);

  const attempt = async (values: V, base: L, again: boolean): Promise<void> => {
    try {
      await write(values, base);
      if (saved) setLoaded(saved(base, values));
      onSaved();
      return;
    } catch (failure) {
      const refused = parseConflict(failure);
      if (!refused) return onFailed(failure);
      const next = afterConflict(base, refused);
      setLoaded(next);
      const taken = fieldsToTake(refused).reduce(take, values);
      setValues(taken);
      const ask = fieldsToAsk(refused);
      // Only the other seat's fields: saved again once with them; a second refusal asks all.
      if (!ask && again) return attempt(taken, next, false);
      setAsking({ conflict: ask ?? refused, values: taken });
    }
  };

  const run = (values: V, base: L) => {
    setBusy(true);
    void attempt(values, base, true).finally(() => setBusy(false));
  };

  return {
    save: (values) => run(values, loaded),
    busy,
    conflict: asking?.conflict ?? null,
    resolve: (choices) => {
      if (!asking) return;
      const next = fieldsToTake(asking.conflict, choices).reduce(take, asking.values);
      setAsking(null);
      setValues(next);
      run(next, loaded);
    },
    dismiss: () => setAsking(null),
  };
}
