import { useEffect, useMemo, useState } from "react";
import { Link, useLocation } from "react-router-dom";

import collapseUrl from "../assets/icon-collapse.svg";
import expandUrl from "../assets/icon-expand.svg";
import { useI18n } from "../i18n/use-i18n";
import { usePatientChanges } from "../host/host-changes";
import type { PlanSessionWithPatient } from "../host/records";
import { PatientAvatar } from "./patient-avatar";
import { PatientLink } from "./patient-link";
import { nextSessions, patientRoster } from "./patient-roster";
import { useGrowingList } from "./growing-list";
import { preloadWhenIdle } from "./screen-preload";
import { localDateText, nextSessionMap } from "./dates";
import { currentPatientId, filterPatientsIgnoringCase, sessionWindow } from "./sidebar-rules";
import { useLoad } from "./use-load";

export const SIDEBAR_STORAGE_KEY = "tcm_sidebar_collapsed";

const noSessions: ReadonlyMap<string, PlanSessionWithPatient> = new Map();

export function PatientSidebar() {
  const { t } = useI18n();
  const location = useLocation();
  const [collapsed, setCollapsed] = useState(() => localStorage.getItem(SIDEBAR_STORAGE_KEY) === "1");
  const [filter, setFilter] = useState("");

  // Read when the sidebar first shows and again after the interface changed a patient or an
  // appointment (on whatever screen), not on every move nor when it shows again after a screen
  // without it: a move must not hold up the next screen's loads. The next sessions are also read
  // again once the day has turned. The last lists stay shown meanwhile, and when a load fails.
  const changes = usePatientChanges();
  const today = localDateText(new Date());
  const patients = useLoad(() => patientRoster.current(), [changes]).latest ?? patientRoster.last() ?? [];
  const next =
    useLoad(() => nextSessions.current(sessionWindow(new Date())).then(nextSessionMap), [changes, today]).latest ??
    noSessions;

  // A patient's page is what is opened most from here: its code is fetched while the window idles.
  useEffect(() => preloadWhenIdle("patients/detail"), []);

  const toggle = () => {
    const next = !collapsed;
    localStorage.setItem(SIDEBAR_STORAGE_KEY, next ? "1" : "0");
    setCollapsed(next);
  };

  const current = currentPatientId(location.pathname, location.search);
  const shown = useMemo(() => filterPatientsIgnoringCase(patients, filter), [patients, filter]);
  const { shown: drawn, endRef } = useGrowingList(shown);

  if (collapsed) {
    return (
      <aside className="sidebar sidebar--collapsed" data-testid="patient-sidebar">
        <button type="button" className="sidebar__toggle" title={t("sidebar.expand")} onClick={toggle}>
          <img src={expandUrl} alt={t("sidebar.expand")} width={18} height={18} />
        </button>
        <hr className="sidebar__divider" />
        {shown.slice(0, 20).map((p) => (
          <PatientLink key={p.id} patientId={p.id} title={p.name} className="sidebar__mini">
            <PatientAvatar gender={p.gender} name={p.name} size={36} />
          </PatientLink>
        ))}
      </aside>
    );
  }

  return (
    <aside className="sidebar" data-testid="patient-sidebar">
      <div className="sidebar__head">
        <span className="sidebar__title display-zh">{t("sidebar.patientList")}</span>
        <button type="button" className="sidebar__toggle" title={t("sidebar.collapse")} onClick={toggle}>
          <img src={collapseUrl} alt={t("sidebar.collapse")} width={18} height={18} />
        </button>
      </div>
      <input
        type="search"
        className="sidebar__search"
        placeholder={t("patients.searchPlaceholder")}
        value={filter}
        onChange={(event) => setFilter(event.target.value)}
      />
      <ul className="sidebar__list">
        {drawn.map((p) => (
          <li key={p.id}>
            <PatientLink
              patientId={p.id}
              className={p.id === current ? "sidebar__item sidebar__item--current" : "sidebar__item"}
              aria-current={p.id === current ? "page" : undefined}
            >
              <PatientAvatar gender={p.gender} name={p.name} size={28} />
              <span className="sidebar__item-text">
                <span className="sidebar__name">{p.name}</span>
                {next.has(p.id) && <span className="sidebar__next">{next.get(p.id)?.scheduled_date}</span>}
              </span>
            </PatientLink>
          </li>
        ))}
        {drawn.length < shown.length && <li ref={endRef} aria-hidden="true" />}
      </ul>
      {shown.length === 0 && (
        <p className="sidebar__empty muted">{patients.length === 0 ? t("sidebar.empty") : t("patients.noMatch")}</p>
      )}
      <Link to="/patients" className="sidebar__all">
        {t("sidebar.viewAll")}
      </Link>
    </aside>
  );
}
