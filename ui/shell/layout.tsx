import { useEffect, useState } from "react";
import { Outlet, useLocation } from "react-router-dom";

import { apiClient } from "../cloud/client";
import { watchOutsideChanges } from "../host/outside-changes";
import { useI18n } from "../i18n/use-i18n";
import { BreadcrumbBar } from "./breadcrumb-bar";
import { BreadcrumbProvider } from "./breadcrumbs";
import { lastCheckedAccount, useOffline } from "./connection";
import { DiagnosisColumn } from "./diagnosis-column";
import {
  DIAGNOSIS_EVENT,
  type DiagnosisEventDetail,
  type DiagnosisPanelState,
  emptyDiagnosisPanel,
  keepsDiagnosis,
  panelFromEvent,
} from "./diagnosis-state";
import { useFirstRunLead } from "./first-run";
import { PatientSidebar } from "./patient-sidebar";
import { ServerBanner } from "./server-banner";
import { sidebarShown } from "./sidebar-rules";
import { TopBar } from "./top-bar";
import { useLoad } from "./use-load";

export function Layout() {
  const { t } = useI18n();
  const { pathname } = useLocation();
  const offline = useOffline();
  // Offline there is no one to ask; the user is asked for once the service is back.
  const me = useLoad(() => (offline ? Promise.resolve(null) : apiClient.getMe()), [offline]);
  const user = me.status === "ready" ? me.value : me.status === "loading" && !offline ? lastCheckedAccount() : null;
  const [diagnosis, setDiagnosis] = useState<DiagnosisPanelState>(emptyDiagnosisPanel);
  useFirstRunLead();
  // While signed in, what others write to the practice shows here without a restart.
  useEffect(() => watchOutsideChanges(), []);

  useEffect(() => {
    const onResult = (event: Event) =>
      setDiagnosis(panelFromEvent((event as CustomEvent<DiagnosisEventDetail | null>).detail));
    window.addEventListener(DIAGNOSIS_EVENT, onResult);
    return () => window.removeEventListener(DIAGNOSIS_EVENT, onResult);
  }, []);

  useEffect(() => {
    if (!keepsDiagnosis(pathname)) setDiagnosis((held) => (held.result ? { ...held, result: null } : held));
  }, [pathname]);

  return (
    <BreadcrumbProvider>
      <div className="layout">
        <TopBar user={user} />
        {offline && (
          <p className="offline-banner" role="status">
            {t("cloud.offline")}
          </p>
        )}
        <ServerBanner />
        <div className="layout__row">
          {sidebarShown(pathname) && <PatientSidebar />}
          {/* A stop for Tab, so that a screen without controls (analytics) still scrolls by keyboard. */}
          <main className="layout__content" tabIndex={0}>
            <BreadcrumbBar />
            <Outlet />
          </main>
          {diagnosis.result && (
            <DiagnosisColumn
              state={diagnosis}
              onNewConsultation={() => setDiagnosis((held) => ({ ...held, result: null }))}
            />
          )}
        </div>
      </div>
    </BreadcrumbProvider>
  );
}
