import { useState } from "react";
import { Link } from "react-router-dom";

import { invokeCommand } from "../host/bridge";
import type { VisitSummary } from "../host/records";
import { useI18n } from "../i18n/use-i18n";
import { Card } from "../shell/card";
import { ConfirmDialog } from "../shell/confirm-dialog";
import { primaryPatternName, visitTimeText } from "./visit-texts";
import "./patient-detail.css";

export interface VisitTimelineProps {
  patientId: string;
  visits: readonly VisitSummary[];
  /** Called after a visit was deleted, to read the patient again. */
  onDeleted: () => void;
}

const shownVisits = 10;

/** The patient's latest visits, newest first, each a way into the visit. */
export function VisitTimeline({ patientId, visits, onDeleted }: VisitTimelineProps) {
  const { locale, t } = useI18n();
  const [deleting, setDeleting] = useState<string | null>(null);
  const visitsPath = `/patients/${encodeURIComponent(patientId)}/visits`;

  const remove = (visitId: string) =>
    invokeCommand("delete_visit", { visitId }).then(
      () => {
        setDeleting(null);
        onDeleted();
      },
      // The question stays open; a plan made from this visit keeps it from being deleted.
      () => undefined,
    );

  return (
    <Card accent="gold" title={t("detail.card.timeline")} className="visit-timeline">
      <Link to={`${visitsPath}/new`} className="btn btn--seal visit-timeline__new">
        {t("detail.newVisit")}
      </Link>
      {visits.length === 0 ? (
        <p className="muted">{t("detail.noVisits")}</p>
      ) : (
        <ol className="visit-timeline__list">
          {visits.slice(0, shownVisits).map((visit, index) => {
            const pattern = primaryPatternName(visit, locale);
            return (
              <li key={visit.id} className={index === 0 ? "visit-timeline__entry visit-timeline__entry--latest" : "visit-timeline__entry"}>
                <Link to={`${visitsPath}/${encodeURIComponent(visit.id)}`} className="visit-timeline__link">
                  <span className="visit-timeline__when">
                    {visit.date} {visitTimeText(visit)}
                  </span>
                  {visit.chief_complaint && <span className="visit-timeline__chief">{visit.chief_complaint}</span>}
                  {pattern && <span className="chip">{pattern}</span>}
                </Link>
                <button
                  type="button"
                  className="visit-timeline__delete"
                  title={t("common.delete")}
                  aria-label={t("common.delete")}
                  onClick={() => setDeleting(visit.id)}
                >
                  ✕
                </button>
              </li>
            );
          })}
        </ol>
      )}
      <Link to={visitsPath} className="visit-timeline__all">
        {t("detail.viewAllVisits")} ({visits.length}) →
      </Link>
      {deleting && (
        <ConfirmDialog
          danger
          message={t("detail.confirmDeleteVisit")}
          onConfirm={() => void remove(deleting)}
          onCancel={() => setDeleting(null)}
        />
      )}
    </Card>
  );
}
