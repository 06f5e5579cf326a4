import { type ReactNode, useCallback, useMemo, useRef, useState } from "react";
import { Link, useSearchParams } from "react-router-dom";

import { countOf, loadCoverage, noCoverage } from "../coverage/coverage-load";
import { invokeCommand } from "../host/bridge";
import { parseConflict } from "../host/conflict";
import { useOutsideChanges, usePatientChanges, writeCount } from "../host/host-changes";
import type { Patient, PatientCreate, PlanSession, TreatmentPlan, VisitSummary } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { ReferenceDetailDialog } from "../knowledge/reference-detail-dialog";
import type { ReferenceKind } from "../knowledge/reference-lookup";
import { errorText } from "../lib/error-text";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { Card } from "../shell/card";
import { localDateText } from "../shell/dates";
import { PatientAvatar } from "../shell/patient-avatar";
import { keptUntilWritten } from "../shell/patient-roster";
import { type LoadState, useLoad } from "../shell/use-load";
import { DayPanel } from "./day-panel";
import { PatientForm } from "./patient-form";
import { PatientHistoryDialog } from "./patient-history-dialog";
import type { PatientEdit } from "./patient-record";
import { ageInYears } from "./patient-list";
import { PlanCard } from "./plan-card";
import { PlanCalendar } from "./plan-month-calendar";
import { type VisitHistory, visitHistory } from "./plan-progress";
import { VisitTimeline } from "./visit-timeline";
import "./patients.css";
import "./patient-detail.css";
import "./visit-report.css";

interface Record {
  patient: Patient | null;
  visits: VisitSummary[];
  plan: TreatmentPlan | null;
  /** The plan's sessions as first read; a failure there still shows the rest of the page. */
  sessions: LoadState<PlanSession[]>;
}

const noSessions: PlanSession[] = [];

// A patient opened again is drawn at once from the page last read, unless anything was written
// since; otherwise a patient with years of visits shows "Loading" for a frame of its own.
const keptPages = keptUntilWritten<Record>();

/** One patient's page: particulars, visits, the active plan with its calendar, and a short history. */
export function PatientDetailScreen() {
  const { locale, t } = useI18n();
  const id = useSearchParams()[0].get("id") ?? "";
  // Everything is asked for at once (the plan's sessions as soon as the plan is known) and the
  // page is drawn once, when all of it has come.
  const record = useLoad(async (): Promise<Record> => {
    const writes = writeCount();
    const activePlan = invokeCommand("get_active_plan", { patientId: id });
    const planSessions = activePlan
      .then((plan) => (plan ? invokeCommand("list_plan_sessions", { planId: plan.id }) : noSessions))
      .then(
        (value): LoadState<PlanSession[]> => ({ status: "ready", value }),
        (error: unknown): LoadState<PlanSession[]> => ({ status: "failed", error }),
      );
    const [patient, visits, plan, sessions] = await Promise.all([
      invokeCommand("get_patient", { id }),
      invokeCommand("list_visit_summaries", { patientId: id }),
      activePlan,
      planSessions,
    ]);
    const page = { patient, visits, plan, sessions };
    keptPages.keep(id, page, writes);
    return page;
  }, [id]);
  // Another seat's change shows on the open page; a form open on it keeps what is typed.
  useOutsideChanges(record.reload);
  const kept = record.status === "loading" ? keptPages.get(id) : undefined;
  const loaded = record.status === "ready" ? record.value : (kept ?? null);
  const plan = loaded?.plan ?? null;
  // After a change in the day panel only the sessions are read again; a failed refresh keeps
  // the sessions shown before it.
  const refreshed = useSessionRefresh(loaded);
  const firstSessions = loaded?.sessions.status === "ready" ? loaded.sessions.value : undefined;
  const sessions = refreshed.sessions ?? firstSessions ?? noSessions;
  const history = useMemo(() => visitHistory(loaded?.visits ?? [], locale), [loaded, locale]);
  // Read again after every change to the patient or their sessions (the insurance may change
  // with the plan); until it comes the page shows no count.
  const changes = usePatientChanges();
  const coverageLoad = useLoad(() => loadCoverage(id), [id, changes]);
  const coverage = coverageLoad.status === "ready" ? coverageLoad.value : noCoverage;
  const marks = useMemo(
    () => countOf(coverage, localDateText(new Date()), plan ? { planId: plan.id, sessions } : undefined).marks,
    [coverage, plan, sessions],
  );
  const [editing, setEditing] = useState(false);
  const [showingHistory, setShowingHistory] = useState(false);
  const [editError, setEditError] = useState("");
  const [openDay, setOpenDay] = useState<string | null>(null);
  const [reference, setReference] = useState<{ kind: ReferenceKind; name: string } | null>(null);

  const patient = loaded?.patient ?? null;
  useSetBreadcrumb([{ label: t("nav.patients"), to: "/patients" }, ...(patient ? [{ label: patient.name }] : [])]);

  if (record.status === "loading" && !kept) return <p className="muted patient-detail">{t("common.loading")}</p>;
  const sessionsFailed = loaded?.sessions.status === "failed" && !refreshed.sessions ? loaded.sessions.error : null;
  const failure = record.status === "failed" ? record.error : sessionsFailed;
  const errorBox = (failure !== null ? errorText(failure) : "") || editError;
  if (!patient) {
    return (
      <div className="patient-detail">
        {errorBox && <p className="error-box" role="alert">{errorBox}</p>}
        <p>{t("patient.notFound")}</p>
        <Link to="/patients">{t("patient.backToList")}</Link>
      </div>
    );
  }
  const visits = loaded?.visits ?? [];

  const save = async (data: PatientCreate, edit?: PatientEdit) => {
    try {
      await invokeCommand("update_patient", { id, ...(edit ?? { data }) });
      setEditError("");
      return id;
    } catch (error) {
      // A conflict is answered in the form, which stays open with what was typed.
      if (!parseConflict(error)) setEditError(errorText(error));
      throw error;
    }
  };

  return (
    <div className="patient-detail">
      {errorBox && (
        <p className="error-box" role="alert">
          {errorBox}
        </p>
      )}
      <PatientHeader
        patient={patient}
        inTreatment={plan !== null}
        onEdit={() => setEditing(true)}
        onHistory={() => setShowingHistory(true)}
      />
      <div className="patient-detail__columns">
        <VisitTimeline patientId={id} visits={visits} onDeleted={record.reload} />
        <div className="patient-detail__middle">
          <PlanCard
            patient={patient}
            plan={plan}
            sessions={sessions}
            onReference={(kind, name) => setReference({ kind, name })}
            onPlanSaved={record.reload}
            coverage={coverage}
          />
          {plan && (
            <Card accent="ink" title={t("detail.card.calendar")}>
              <PlanCalendar plan={plan} sessions={sessions} marks={marks} onDay={setOpenDay} />
              <p className="muted patient-detail__hint">{t("detail.calendarHintManage")}</p>
            </Card>
          )}
        </div>
        <HistoryCard history={history} />
      </div>

      {plan && openDay && (
        <DayPanel
          date={openDay}
          plan={plan}
          sessions={sessions.filter((s) => s.scheduled_date === openDay)}
          marks={marks}
          onRefresh={refreshed.refresh}
          onClose={() => setOpenDay(null)}
        />
      )}
      {reference && <ReferenceDetailDialog kind={reference.kind} name={reference.name} onClose={() => setReference(null)} />}
      {showingHistory && <PatientHistoryDialog patient={patient} onClose={() => setShowingHistory(false)} />}
      {editing && (
        <PatientForm
          mode="edit"
          patient={patient}
          onSave={save}
          onSaved={() => {
            setEditing(false);
            record.reload();
          }}
          onClose={() => setEditing(false)}
        />
      )}
    </div>
  );
}

/**
 * The plan's sessions read again on demand for the record on display. An answer is taken only
 * while that record is still shown and no later refresh was asked; a failure keeps what is shown.
 */
function useSessionRefresh(record: Record | null) {
  const [fresh, setFresh] = useState<{ record: Record; sessions: PlanSession[] } | null>(null);
  const asked = useRef(0);
  const planId = record?.plan?.id;
  const refresh = useCallback(() => {
    if (!record || !planId) return;
    const round = ++asked.current;
    invokeCommand("list_plan_sessions", { planId }).then(
      (sessions) => round === asked.current && setFresh({ record, sessions }),
      () => undefined,
    );
  }, [record, planId]);
  return { sessions: fresh?.record === record ? fresh.sessions : undefined, refresh };
}

interface PatientHeaderProps {
  patient: Patient;
  inTreatment: boolean;
  onEdit: () => void;
  onHistory: () => void;
}

function PatientHeader({ patient, inTreatment, onEdit, onHistory }: PatientHeaderProps) {
  const { t } = useI18n();
  const age = ageInYears(patient.dob, new Date());
  const gender =
    patient.gender === "male" ? t("patient.genderMale") : patient.gender === "female" ? t("patient.genderFemale") : "—";
  return (
    <Card accent="ink" className="patient-header">
      <div className="patient-header__top">
        <PatientAvatar gender={patient.gender} name={patient.name} size={56} />
        <div className="patient-header__who">
          <h1 className="patient-header__name" data-testid="patient-name">
            {patient.name}
          </h1>
          {patient.constitution && <span className="chip">{patient.constitution}</span>}
          {inTreatment && <span className="chip chip--success">{t("patient.inTreatment")}</span>}
        </div>
        <div className="patient-header__buttons">
          <Link className="btn" to={`/claim/files?patientId=${encodeURIComponent(patient.id)}`}>
            {t("patient.files")}
          </Link>
          <button type="button" className="btn" onClick={onHistory}>
            {t("audit.history")}
          </button>
          <button type="button" className="btn btn--ink" onClick={onEdit}>
            {t("patient.editProfile")}
          </button>
        </div>
      </div>
      <dl className="patient-header__facts">
        <Fact label={t("patient.field.gender")}>{gender}</Fact>
        {/* A fixed label in both languages. */}
        <Fact label="Age">{age !== null ? `${age}${t("patient.age")}` : "—"}</Fact>
        <Fact label={t("patient.field.birth")}>{patient.dob || "—"}</Fact>
        <Fact label={t("patient.field.phone")}>{patient.phone || "—"}</Fact>
        <Fact label={t("patient.field.allergy")}>
          {patient.allergies ? <span className="patient-header__allergy">{patient.allergies}</span> : "—"}
        </Fact>
        {patient.insurance_policy && (
          <Fact label={t("patient.insurance")} wide>
            {patient.insurance_policy}
            {patient.insurance_group && ` · ${patient.insurance_group}`}
          </Fact>
        )}
        {patient.notes && (
          <Fact label={t("patient.field.notes")} full>
            {patient.notes}
          </Fact>
        )}
      </dl>
    </Card>
  );
}

function Fact({ label, wide, full, children }: { label: string; wide?: boolean; full?: boolean; children: ReactNode }) {
  const classes = ["patient-header__fact", wide && "patient-header__fact--wide", full && "patient-header__fact--full"];
  return (
    <div className={classes.filter(Boolean).join(" ")}>
      <dt>{label}</dt>
      <dd>{children}</dd>
    </div>
  );
}

function HistoryCard({ history }: { history: VisitHistory }) {
  const { t } = useI18n();
  return (
    <Card accent="gold" title={t("detail.card.history")} className="history-card">
      <div className="history-card__count">
        <span className="history-card__label">{t("detail.totalVisits")}</span>
        <strong data-testid="visit-count">{history.count}</strong>
      </div>
      {history.topPattern && (
        <div className="history-card__item">
          <span className="history-card__label">{t("detail.topPattern")}</span>
          <p className="history-card__pattern">{history.topPattern.name}</p>
          <span className="muted">{t("detail.timesSeen", { n: history.topPattern.count })}</span>
        </div>
      )}
      {history.recentFormulas.length > 0 && (
        <div className="history-card__item">
          <span className="history-card__label">{t("detail.recentFormulas")}</span>
          <div className="chips">
            {history.recentFormulas.map((name) => (
              <span key={name} className="chip">
                {name}
              </span>
            ))}
          </div>
        </div>
      )}
      {history.count === 0 && <p className="muted">{t("detail.noVisitsLog")}</p>}
    </Card>
  );
}
