import { useState } from "react";

import type { CoverageMark } from "../coverage/coverage-count";
import { CoverageMarkSign } from "../coverage/coverage-line";
import { invokeCommand } from "../host/bridge";
import { storedAfterConflict } from "../host/edit-base";
import type { PlanSession, TreatmentPlan } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { type Slot, moveArgs, takeSavedSlot } from "../schedule/session-move";
import { ConfirmDialog } from "../shell/confirm-dialog";
import { ConflictDialog } from "../shell/conflict-dialog";
import { Dialog } from "../shell/dialog";
import { NumberField } from "../shell/form-kit";
import { useEditSave } from "../shell/use-edit-save";
import "./patient-detail.css";

export interface DayPanelProps {
  date: string;
  plan: Pick<TreatmentPlan, "id" | "patient_id" | "formula_json">;
  /** The day's sessions, in schedule order. */
  sessions: readonly PlanSession[];
  /** The sessions' numbers in their year under the insurance plan's limit, when it has one. */
  marks?: ReadonlyMap<string, CoverageMark>;
  /** Reads the plan's sessions again after a change. */
  onRefresh: () => void;
  onClose: () => void;
}

type Kind = "acupuncture" | "herb_refill";

/**
 * One day's appointments: complete or reopen, move (same date), delete, add. A refused command
 * shows nothing and leaves the panel as it was, an open edit row or add form included.
 */
export function DayPanel({ date, plan, sessions, marks, onRefresh, onClose }: DayPanelProps) {
  const { t } = useI18n();
  // Decided once: a day that was empty as the panel opened offers the add form at once, for good.
  const [startedEmpty] = useState(sessions.length === 0);
  const [adding, setAdding] = useState(startedEmpty);
  const [editing, setEditing] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);

  const run = (work: () => Promise<unknown>, after: () => void = () => undefined) =>
    void work().then(
      () => {
        after();
        onRefresh();
      },
      () => undefined,
    );

  return (
    <>
      <Dialog label={t("schedule.manageDay", { date })} onClose={onClose} className="dialog day-panel">
        <div className="day-panel__head">
          <h2>{t("schedule.manageDay", { date })}</h2>
          <button type="button" className="day-panel__close" aria-label={t("common.cancel")} onClick={onClose}>
            ✕
          </button>
        </div>
        <ul className="day-panel__rows">
          {sessions.map((session) =>
            editing === session.id ? (
              <EditRow
                key={session.id}
                session={session}
                onSaved={() => {
                  setEditing(null);
                  onRefresh();
                }}
                onCancel={() => setEditing(null)}
              />
            ) : (
              <SessionRow
                key={session.id}
                session={session}
                mark={marks?.get(session.id)}
                onToggle={() =>
                  run(() =>
                    invokeCommand(session.completed_at ? "uncomplete_session" : "complete_session", {
                      sessionId: session.id,
                    }),
                  )
                }
                onEdit={() => setEditing(session.id)}
                onDelete={() => setDeleting(session.id)}
              />
            ),
          )}
        </ul>
        {adding ? (
          <AddForm
            hasFormula={Boolean(plan.formula_json)}
            onSave={(kind, time, length) =>
              run(
                () =>
                  invokeCommand("add_plan_session", {
                    planId: plan.id,
                    patientId: plan.patient_id,
                    kind,
                    scheduledDate: date,
                    ...(kind === "acupuncture" ? { scheduledTime: time, durationMin: length } : {}),
                  }),
                () => setAdding(false),
              )
            }
            onCancel={startedEmpty ? undefined : () => setAdding(false)}
          />
        ) : (
          <button type="button" className="btn day-panel__add" onClick={() => setAdding(true)}>
            {t("schedule.addAppt")}
          </button>
        )}
      </Dialog>
      {deleting && (
        <ConfirmDialog
          danger
          message={t("schedule.confirmDelete")}
          onConfirm={() => run(() => invokeCommand("delete_session", { sessionId: deleting }), () => setDeleting(null))}
          onCancel={() => setDeleting(null)}
        />
      )}
    </>
  );
}

interface SessionRowProps {
  session: PlanSession;
  mark: CoverageMark | undefined;
  onToggle: () => void;
  onEdit: () => void;
  onDelete: () => void;
}

function SessionRow({ session, mark, onToggle, onEdit, onDelete }: SessionRowProps) {
  const { t } = useI18n();
  const acupuncture = session.kind === "acupuncture";
  return (
    <li className="day-panel__row">
      <span className={acupuncture ? "day-panel__bar day-panel__bar--acu" : "day-panel__bar day-panel__bar--herb"} />
      <div className="day-panel__text">
        <span className={session.completed_at ? "day-panel__what day-panel__what--done" : "day-panel__what"}>
          {session.scheduled_time ?? "—"} · {t(acupuncture ? "schedule.acupuncture" : "schedule.herbPickup")}
        </span>
        {acupuncture && session.duration_min !== null && (
          <span className="muted day-panel__length">
            {session.duration_min} {t("consult.schedule.minutes")}
          </span>
        )}
        {mark?.past && (
          <span className="coverage-note" data-testid="day-past-coverage">
            <CoverageMarkSign /> {t("coverage.pastMark")} · {t("coverage.sessionOf", { n: mark.number, limit: mark.limit })}
          </span>
        )}
      </div>
      <button
        type="button"
        className="day-panel__icon"
        title={t(session.completed_at ? "schedule.undo" : "schedule.markDone")}
        aria-label={t(session.completed_at ? "schedule.undo" : "schedule.markDone")}
        onClick={onToggle}
      >
        {session.completed_at ? "↺" : "✓"}
      </button>
      {acupuncture && (
        <button type="button" className="day-panel__icon" title={t("common.edit")} aria-label={t("common.edit")} onClick={onEdit}>
          ✎
        </button>
      )}
      <button
        type="button"
        className="day-panel__icon day-panel__icon--danger"
        title={t("common.delete")}
        aria-label={t("common.delete")}
        onClick={onDelete}
      >
        ✕
      </button>
    </li>
  );
}

function SlotFields({ time, length, onTime, onLength }: { time: string; length: number; onTime: (v: string) => void; onLength: (v: number) => void }) {
  const { t } = useI18n();
  return (
    <>
      <input type="time" aria-label={t("consult.schedule.time")} value={time} onChange={(event) => onTime(event.target.value)} />
      <NumberField
        aria-label={t("consult.schedule.duration")}
        className="day-panel__minutes"
        value={length}
        onChange={onLength}
        min={15}
        max={180}
        step={15}
        whenNotANumber={60}
      />
      <span>{t("consult.schedule.minutes")}</span>
    </>
  );
}

/** A session's time and length in place; a move another seat made meanwhile is asked about. */
function EditRow({ session, onSaved, onCancel }: { session: PlanSession; onSaved: () => void; onCancel: () => void }) {
  const { t } = useI18n();
  const [slot, setSlot] = useState<Slot>({
    scheduledDate: session.scheduled_date,
    scheduledTime: session.scheduled_time ?? "09:00",
    durationMin: session.duration_min ?? 60,
  });
  const move = useEditSave<Slot, PlanSession>({
    loaded: session,
    write: (next, loaded) => invokeCommand("reschedule_session", moveArgs(loaded, next)),
    afterConflict: storedAfterConflict,
    take: takeSavedSlot,
    setValues: setSlot,
    onSaved,
    onFailed: () => undefined,
  });
  return (
    <li className="day-panel__row day-panel__row--edit">
      <SlotFields
        time={slot.scheduledTime ?? ""}
        length={slot.durationMin ?? 60}
        onTime={(scheduledTime) => setSlot({ ...slot, scheduledTime })}
        onLength={(durationMin) => setSlot({ ...slot, durationMin })}
      />
      <button type="button" className="btn btn--seal" disabled={move.busy} onClick={() => move.save(slot)}>
        {t("common.save")}
      </button>
      <button type="button" className="btn" onClick={onCancel}>
        {t("common.cancel")}
      </button>
      {move.conflict && <ConflictDialog conflict={move.conflict} onResolve={move.resolve} onClose={move.dismiss} />}
    </li>
  );
}

function AddForm({
  hasFormula,
  onSave,
  onCancel,
}: {
  hasFormula: boolean;
  onSave: (kind: Kind, time: string, length: number) => void;
  /** Absent when the day had no sessions as the panel opened: the form then stays. */
  onCancel?: () => void;
}) {
  const { t } = useI18n();
  const [kind, setKind] = useState<Kind>("acupuncture");
  const [time, setTime] = useState("09:00");
  const [length, setLength] = useState(60);
  const kinds: [Kind, "schedule.addAcu" | "schedule.addHerb"][] = [["acupuncture", "schedule.addAcu"]];
  if (hasFormula) kinds.push(["herb_refill", "schedule.addHerb"]);
  return (
    <div className="day-panel__add-form" data-testid="add-form">
      <div className="day-panel__kinds" role="group">
        {kinds.map(([value, label]) => (
          <button
            key={value}
            type="button"
            aria-pressed={kind === value}
            className={kind === value ? "btn btn--ink" : "btn"}
            onClick={() => setKind(value)}
          >
            {t(label)}
          </button>
        ))}
      </div>
      <div className="day-panel__row day-panel__row--edit">
        {kind === "acupuncture" && <SlotFields time={time} length={length} onTime={setTime} onLength={setLength} />}
        <button type="button" className="btn btn--seal" onClick={() => onSave(kind, time, length)}>
          {t("common.save")}
        </button>
        {onCancel && (
          <button type="button" className="btn" onClick={onCancel}>
            {t("common.cancel")}
          </button>
        )}
      </div>
    </div>
  );
}
