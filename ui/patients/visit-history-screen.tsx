import { useState } from "react";
import { Link, useParams } from "react-router-dom";

import { invokeCommand } from "../host/bridge";
import { useI18n } from "../i18n/use-i18n";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { useLoad } from "../shell/use-load";
import { patientDetailPath } from "../shell/patient-link";
import { VisitReportView } from "./visit-report-view";
import { primaryPatternName, visitTimeText } from "./visit-texts";
import "./visit-report.css";

/** All visits of a patient beside the report of the selected one. */
export function VisitHistoryScreen() {
  const { locale, t } = useI18n();
  const patientId = useParams().patientId ?? "";
  // The list reads the visits' summaries (a decade of full visits is megabytes); the one shown
  // beside it is read whole.
  const load = useLoad(
    () =>
      Promise.all([invokeCommand("get_patient", { id: patientId }), invokeCommand("list_visit_summaries", { patientId })]),
    [patientId],
  );
  // A failed read shows an empty list.
  const [patient, visits] = load.status === "ready" ? load.value : [null, []];
  const [chosen, setChosen] = useState<string | null>(null);
  // The most recently created visit until another is chosen.
  const selected = visits.find((v) => v.id === chosen) ?? visits[0];
  const shown = useLoad(
    () => (selected ? invokeCommand("get_visit", { id: selected.id }) : Promise.resolve(null)),
    [selected?.id],
  );
  const report = shown.latest?.id === selected?.id ? shown.latest : null;

  useSetBreadcrumb(
    patient
      ? [
          { label: t("nav.patients"), to: "/patients" },
          { label: patient.name, to: patientDetailPath(patientId) },
          { label: t("visits.history") },
        ]
      : [{ label: t("visits.history") }],
  );

  if (load.status === "loading") return <p className="muted visits">{t("common.loading")}</p>;

  return (
    <div className="visits">
      <aside>
        <Link to={patientDetailPath(patientId)}>← {patient?.name ?? ""}</Link>
        <h1 className="visits__title">
          {t("visits.history")} ({visits.length})
        </h1>
        <ul className="visits__list">
          {visits.map((visit) => {
            const pattern = primaryPatternName(visit, locale);
            return (
              <li key={visit.id}>
                <button
                  type="button"
                  className={visit === selected ? "visit-entry visit-entry--selected" : "visit-entry"}
                  aria-current={visit === selected}
                  onClick={() => setChosen(visit.id)}
                >
                  <span className="visit-entry__when">
                    {visit.date} {visitTimeText(visit)}
                  </span>
                  {visit.chief_complaint && <span className="visit-entry__chief">{visit.chief_complaint}</span>}
                  {pattern && <span className="chip">{pattern}</span>}
                </button>
              </li>
            );
          })}
        </ul>
      </aside>
      <section>
        {report ? (
          <VisitReportView visit={report} patientId={patientId} />
        ) : selected ? null : (
          <p className="muted">{t("visits.selectVisit")}</p>
        )}
      </section>
    </div>
  );
}
