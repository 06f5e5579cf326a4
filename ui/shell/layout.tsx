import { useEffect, useState } from "react";
import { Outlet, useLocation } from "react-router-dom";

import { apiClient } from "../cloud/client";
import type { Account } from "../cloud/types";
import { BreadcrumbBar } from "./breadcrumb-bar";
import { BreadcrumbProvider } from "./breadcrumbs";
import { DiagnosisColumn } from "./diagnosis-column";
import {
  DIAGNOSIS_EVENT,
  type DiagnosisEventDetail,
  type DiagnosisPanelState,
  emptyDiagnosisPanel,
  keepsDiagnosis,
  panelFromEvent,
} from "./diagnosis-state";
import { PatientSidebar } from "./patient-sidebar";
import { sidebarShown } from "./sidebar-rules";
import { TopBar } from "./top-bar";

export function Layout() {
  const { pathname } = useLocation();
  const [user, setUser] = useState<Account | null>(null);
  const [diagnosis, setDiagnosis] = useState<DiagnosisPanelState>(emptyDiagnosisPanel);

  useEffect(() => {
    let live = true;
    apiClient.getMe().then(
      (me) => live && setUser(me),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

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
        <div className="layout__row">
          {sidebarShown(pathname) && <PatientSidebar />}
          <main className="layout__content">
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
