import { Link, useParams } from "react-router-dom";

import { invokeCommand } from "../host/bridge";
import { useI18n } from "../i18n/use-i18n";
import { useSetBreadcrumb } from "../shell/breadcrumbs";
import { useLoad } from "../shell/use-load";
import { patientDetailPath } from "../shell/patient-link";
import { VisitReportView } from "./visit-report-view";
import "./visit-report.css";

/** One visit, reached from the patient's timeline. */
export function VisitDetailScreen() {
  const { t } = useI18n();
  const { patientId = "", visitId = "" } = useParams();
  const load = useLoad(async () => {
    const visit = await invokeCommand("get_visit", { id: visitId });
    const patient = visit ? await invokeCommand("get_patient", { id: visit.patient_id }) : null;
    return { visit, patient };
  }, [visitId]);
  const visit = load.status === "ready" ? load.value.visit : null;
  const patient = load.status === "ready" ? load.value.patient : null;

  useSetBreadcrumb(
    visit && patient
      ? [
          { label: t("nav.patients"), to: "/patients" },
          { label: patient.name, to: patientDetailPath(patient.id) },
          { label: `${t("visit.title")} ${visit.date}` },
        ]
      : [{ label: t("visit.title") }],
  );

  if (load.status === "loading") return <p className="muted visit-detail">{t("common.loading")}</p>;
  if (!visit) return <p className="visit-detail">{t("visit.notFound")}</p>;

  return (
    <div className="visit-detail">
      <div className="visit-detail__head">
        <Link to={patientDetailPath(patientId)}>← {patient?.name ?? ""}</Link>
        <Link to={`/patients/${encodeURIComponent(patientId)}/visits/new`} className="btn btn--seal">
          {t("visit.followUp")}
        </Link>
      </div>
      <VisitReportView visit={visit} patientId={patientId} />
    </div>
  );
}
