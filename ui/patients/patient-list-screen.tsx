import { useMemo, useState } from "react";
import { useNavigate } from "react-router-dom";

import { useI18n } from "../i18n/use-i18n";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { invokeCommand } from "../host/bridge";
import { useOutsideChanges } from "../host/host-changes";
import { Card } from "../shell/card";
import { nextSessionMap } from "../shell/dates";
import { useGrowingList } from "../shell/growing-list";
import { useLoad } from "../shell/use-load";
import type { PatientCreate, PatientSummary, PlanSessionWithPatient } from "../host/records";
import { PatientAvatar } from "../shell/patient-avatar";
import { PatientLink, patientDetailPath } from "../shell/patient-link";
import { listSessionWindow, nextSessions, patientRoster } from "../shell/patient-roster";
import {
  type PatientFilter,
  factsLine,
  filterPatientsCaseSensitive,
  patientFilters,
  sessionChip,
} from "./patient-list";
import { PatientForm } from "./patient-form";
import { patientErrorText } from "./patient-record";
import "./patients.css";

const filterKeys = {
  all: "patients.filterAll",
  upcoming: "patients.filterUpcoming",
  archived: "patients.filterArchived",
} as const;

interface Listing {
  patients: PatientSummary[];
  next: Map<string, PlanSessionWithPatient>;
  today: string;
}

const noListing: Listing = { patients: [], next: new Map(), today: "" };

/** The last lists read, drawn while the fresh ones are on their way. */
function lastListing(): Listing | undefined {
  const window = listSessionWindow(new Date());
  const patients = patientRoster.last();
  const sessions = nextSessions.last(window);
  return patients && sessions && { patients, next: nextSessionMap(sessions), today: window.start };
}

export function PatientListScreen() {
  const { t } = useI18n();
  const navigate = useNavigate();
  const [formOpen, setFormOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<PatientFilter>("all");

  useSetBreadcrumb([{ label: t("nav.patients") }]);

  // A failed session list counts as no sessions; a failed patient list keeps the last one shown.
  const listing = useLoad(async (): Promise<Listing> => {
    const window = listSessionWindow(new Date());
    const [patients, sessions] = await Promise.all([
      patientRoster.current(),
      nextSessions.current(window).catch(() => []),
    ]);
    return { patients, next: nextSessionMap(sessions), today: window.start };
  }, []);
  // Another seat's (or a command line's) change shows while the list stays open.
  useOutsideChanges(listing.reload);
  const [held] = useState(lastListing);
  const { patients, next, today } = listing.latest ?? held ?? noListing;

  const shown = useMemo(() => filterPatientsCaseSensitive(patients, search, filter, next), [patients, search, filter, next]);
  const { shown: drawn, endRef } = useGrowingList(shown);

  const create = async (record: PatientCreate) => {
    const created = await invokeCommand("create_patient", { data: record });
    // The patient exists from here on, even if storing its card pictures fails next.
    listing.reload();
    return created.id;
  };

  const now = new Date();

  return (
    <div className="patient-list">
      <div className="patient-list__head">
        <h1 className="patient-list__count">{t("patients.count", { n: patients.length })}</h1>
        <button type="button" className="btn btn--seal" onClick={() => setFormOpen((open) => !open)}>
          {t("patients.new")}
        </button>
      </div>

      <div className="patient-list__tools">
        <input
          type="search"
          className="patient-list__search"
          placeholder={t("patients.searchPlaceholder")}
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        {patientFilters.map((option) => (
          <button
            key={option}
            type="button"
            className="patient-filter"
            aria-pressed={filter === option}
            onClick={() => setFilter(option)}
          >
            {t(filterKeys[option])}
          </button>
        ))}
      </div>

      {listing.status === "failed" && (
        <p className="error-box" role="alert">
          {patientErrorText(listing.error)}
        </p>
      )}

      {formOpen && (
        <PatientForm
          mode="create"
          onSave={create}
          onSaved={(id) => {
            setFormOpen(false);
            navigate(patientDetailPath(id));
          }}
          onClose={() => setFormOpen(false)}
        />
      )}

      {listing.status === "loading" && !held ? (
        <p className="muted">{t("common.loading")}</p>
      ) : patients.length === 0 && listing.status === "ready" ? (
        // A new clinic's first step, offered where the eye lands.
        <Card className="patient-list__empty">
          <p>{t("patients.empty")}</p>
          {!formOpen && (
            <button type="button" className="btn btn--seal patient-list__first" onClick={() => setFormOpen(true)}>
              {t("patients.new")}
            </button>
          )}
        </Card>
      ) : shown.length === 0 ? (
        <Card>{t(patients.length === 0 ? "patients.empty" : "patients.noMatch")}</Card>
      ) : (
        <div className="patient-list__items">
          {drawn.map((patient) => (
            <PatientCard key={patient.id} patient={patient} next={next.get(patient.id)} today={today} now={now} />
          ))}
          {drawn.length < shown.length && <div ref={endRef} aria-hidden="true" />}
        </div>
      )}
    </div>
  );
}

interface PatientCardProps {
  patient: PatientSummary;
  next: PlanSessionWithPatient | undefined;
  today: string;
  now: Date;
}

function PatientCard({ patient, next, today, now }: PatientCardProps) {
  const { t } = useI18n();
  const chip = next && sessionChip(next, today);
  const facts = factsLine(patient, now, t);
  return (
    <PatientLink className="patient-card" patientId={patient.id} data-patient-id={patient.id}>
      <PatientAvatar gender={patient.gender} name={patient.name} size={44} />
      <div className="patient-card__main">
        <div className="patient-card__title">
          <span className="patient-card__name">{patient.name}</span>
          {next && <span className="chip chip--success">{t("patient.inTreatment")}</span>}
          {patient.constitution && <span className="chip">{patient.constitution}</span>}
        </div>
        {facts && <div className="patient-card__facts">{facts}</div>}
        {patient.allergies && (
          <div className="patient-card__allergy">
            {t("patient.field.allergy")}: {patient.allergies}
          </div>
        )}
      </div>
      {next && chip && (
        <div className="patient-card__next">
          <span className={`chip chip--${chip.tone}`} data-testid="next-session">
            {t(chip.kind)}
            {chip.when && ` · ${t(chip.when.key, chip.when.params)}`}
          </span>
          <span className="patient-card__date">{next.scheduled_date}</span>
        </div>
      )}
    </PatientLink>
  );
}
