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

// The ink painting behind the screens is drawn in place rather than as an image: an image is
// decoded after the frame it first appears in, so a freshly started window changed once more,
// a tenth of a second after its first screen.
const painting = (
  <svg className="layout__painting" viewBox="0 0 1200 400" preserveAspectRatio="xMidYMax slice" aria-hidden="true">
    <defs>
      <linearGradient id="layout-mist" x1="0" y1="0" x2="0" y2="1">
        <stop offset="0" stopColor="#1a2e2a" stopOpacity="0.9" />
        <stop offset="1" stopColor="#1a2e2a" stopOpacity="0" />
      </linearGradient>
    </defs>
    <path
      d="M0 260 C90 200 140 120 210 150 S330 90 390 170 S520 210 600 140 S760 60 830 150 S980 200 1060 130 S1160 150 1200 190 V400 H0z"
      fill="url(#layout-mist)"
      opacity="0.35"
    />
    <path
      d="M0 320 C80 270 150 230 230 260 S360 200 450 250 S600 300 690 230 S850 190 940 250 S1100 280 1200 240 V400 H0z"
      fill="url(#layout-mist)"
      opacity="0.55"
    />
    <path
      d="M0 370 C120 330 220 320 330 345 S560 360 660 330 S880 320 1000 350 S1140 360 1200 340 V400 H0z"
      fill="#1a2e2a"
      opacity="0.5"
    />
    <circle cx="960" cy="80" r="34" fill="#a83728" opacity="0.35" />
  </svg>
);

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
        {painting}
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
