import { useState } from "react";
import { Link } from "react-router-dom";

import { invokeCommand } from "../host/bridge";
import { storedAfterConflict } from "../host/edit-base";
import type { PlanSessionWithPatient } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { ConfirmDialog } from "../shell/confirm-dialog";
import { ConflictDialog } from "../shell/conflict-dialog";
import { Dialog } from "../shell/dialog";
import { Field, NumberField } from "../shell/form-kit";
import { patientDetailPath } from "../shell/patient-link";
import { useEditSave } from "../shell/use-edit-save";
import { firstConflict } from "./schedule-sessions";
import { type Slot, moveArgs, takeSavedSlot } from "./session-move";
import "./schedule.css";

export interface RescheduleDialogProps {
  session: PlanSessionWithPatient;
  /** The loaded rows, searched for a conflict with the new slot. */
  rows: readonly PlanSessionWithPatient[];
  /** Called after a change was stored, to read the range again. */
  onChanged: () => void;
  /** Completes or reopens the session (and reads the range again). */
  onToggle: () => Promise<void>;
  onClose: () => void;
}

/**
 * Moves, completes or cancels one session. A failure shows nothing and leaves the dialog open,
 * so the practitioner can try again or close it; a move refused because another seat moved the
 * session meanwhile asks which slot to keep.
 */
export function RescheduleDialog({ session, rows, onChanged, onToggle, onClose }: RescheduleDialogProps) {
  const { t } = useI18n();
  const acupuncture = session.kind === "acupuncture";
  const [date, setDate] = useState(session.scheduled_date);
  const [time, setTime] = useState(session.scheduled_time ?? "");
  const [length, setLength] = useState(session.duration_min || 60);
  const [pending, setPending] = useState<{ slot: Slot; message: string } | null>(null);
  const [askingCancel, setAskingCancel] = useState(false);

  const attempt = (work: () => Promise<unknown>, after: () => void) =>
    work().then(
      () => {
        onChanged();
        after();
      },
      () => undefined,
    );

  const move = useEditSave<Slot, PlanSessionWithPatient>({
    loaded: session,
    write: (slot, loaded) => invokeCommand("reschedule_session", moveArgs(loaded, slot)),
    afterConflict: storedAfterConflict,
    take: takeSavedSlot,
    setValues: (slot) => {
      setDate(slot.scheduledDate);
      setTime(slot.scheduledTime ?? "");
      setLength(slot.durationMin || 60);
    },
    onSaved: () => {
      onChanged();
      onClose();
    },
    onFailed: () => undefined,
  });
  const store = (slot: Slot) => {
    setPending(null);
    move.save(slot);
  };

  const save = () => {
    // A herb refill has no time and no length; an empty time is none.
    const slot: Slot = acupuncture
      ? { scheduledDate: date, scheduledTime: time || null, durationMin: length }
      : { scheduledDate: date, scheduledTime: null, durationMin: null };
    const proposed = {
      id: session.id,
      kind: session.kind,
      scheduled_date: slot.scheduledDate,
      scheduled_time: slot.scheduledTime,
      duration_min: slot.durationMin,
    };
    const clash = firstConflict(proposed, rows);
    if (!clash) return void store(slot);
    setPending({ slot, message: t("schedule.conflictBody", { name: clash.patient_name, time: clash.scheduled_time }) });
  };

  const kindText = t(acupuncture ? "schedule.acupuncture" : "schedule.herbPickup");

  return (
    <>
      <Dialog label={t("schedule.reschedule")} onClose={onClose} className="dialog reschedule">
        <h2 className="reschedule__title">{t("schedule.reschedule")}</h2>
        <p className="reschedule__who">
          <Link to={patientDetailPath(session.patient_id)}>{session.patient_name}</Link> · {kindText}
        </p>
        <div className="reschedule__fields">
          <Field label={t("schedule.rescheduleDate")}>
            <input type="date" value={date} onChange={(event) => setDate(event.target.value)} />
          </Field>
          {acupuncture && (
            <>
              <Field label={t("schedule.rescheduleTime")}>
                <input type="time" value={time} onChange={(event) => setTime(event.target.value)} />
              </Field>
              <Field label={t("schedule.rescheduleDuration")}>
                <NumberField
                  value={length}
                  onChange={setLength}
                  min={15}
                  max={180}
                  step={15}
                  whenNotANumber={60}
                  zeroIsNotANumber
                />
              </Field>
            </>
          )}
        </div>
        <div className="dialog__actions reschedule__actions">
          <button type="button" className="btn btn--seal" onClick={save}>
            {t("schedule.rescheduleSave")}
          </button>
          <button type="button" className="btn" onClick={() => void onToggle().then(onClose, () => undefined)}>
            {t(session.completed_at ? "schedule.undo" : "schedule.markDone")}
          </button>
          <button type="button" className="btn" onClick={onClose}>
            {t("common.cancel")}
          </button>
        </div>
        <button type="button" className="link-danger reschedule__cancel" onClick={() => setAskingCancel(true)}>
          {t("schedule.deleteAppt")}
        </button>
      </Dialog>

      {pending && (
        <ConfirmDialog
          danger
          message={pending.message}
          onConfirm={() => store(pending.slot)}
          onCancel={() => setPending(null)}
        />
      )}
      {move.conflict && <ConflictDialog conflict={move.conflict} onResolve={move.resolve} onClose={move.dismiss} />}
      {askingCancel && (
        <ConfirmDialog
          danger
          message={t("schedule.confirmDelete")}
          onConfirm={() =>
            void attempt(
              () => invokeCommand("delete_session", { sessionId: session.id }),
              () => {
                setAskingCancel(false);
                onClose();
              },
            )
          }
          onCancel={() => setAskingCancel(false)}
        />
      )}
    </>
  );
}
