import { type ComponentType, Suspense, lazy } from "react";
import type { RouteObject } from "react-router-dom";
import { Navigate } from "react-router-dom";

import { Layout } from "./layout";
import { LoginScreen } from "./login-screen";
import { SignInGuard } from "./sign-in-guard";

/**
 * A screen in a chunk of its own, fetched the first time its route is shown, so that starting
 * the app loads only the shell and the screen on display. Nothing is drawn in its place meanwhile
 * (the chunk comes from the executable in a few milliseconds).
 */
function lazyScreen<M>(load: () => Promise<M>, pick: (module: M) => ComponentType) {
  const Screen = lazy(async () => ({ default: pick(await load()) }));
  return (
    <Suspense fallback={null}>
      <Screen />
    </Suspense>
  );
}

// Both intake routes show the consultation screen.
const consultation = () =>
  lazyScreen(() => import("../consultation/consultation-screen"), (m) => m.ConsultationScreen);

// One row per screen, each loaded lazily.
const screens: RouteObject[] = [
  { path: "home", element: lazyScreen(() => import("../admin/home-screen"), (m) => m.HomeScreen) },
  { path: "patients", element: lazyScreen(() => import("../patients/patient-list-screen"), (m) => m.PatientListScreen) },
  {
    path: "patients/detail",
    element: lazyScreen(() => import("../patients/patient-detail-screen"), (m) => m.PatientDetailScreen),
  },
  {
    path: "patients/:patientId/visits",
    element: lazyScreen(() => import("../patients/visit-history-screen"), (m) => m.VisitHistoryScreen),
  },
  { path: "patients/:patientId/visits/new", element: consultation() },
  {
    path: "patients/:patientId/visits/:visitId",
    element: lazyScreen(() => import("../patients/visit-detail-screen"), (m) => m.VisitDetailScreen),
  },
  { path: "consultation", element: consultation() },
  { path: "schedule", element: lazyScreen(() => import("../schedule/schedule-screen"), (m) => m.ScheduleScreen) },
  { path: "knowledge", element: lazyScreen(() => import("../knowledge/knowledge-hub-screen"), (m) => m.KnowledgeHubScreen) },
  { path: "herbs", element: lazyScreen(() => import("../knowledge/herbs-screen"), (m) => m.HerbsScreen) },
  { path: "formulas", element: lazyScreen(() => import("../knowledge/formulas-screen"), (m) => m.FormulasScreen) },
  { path: "acupoints", element: lazyScreen(() => import("../knowledge/acupoints-screen"), (m) => m.AcupointsScreen) },
  { path: "analytics", element: lazyScreen(() => import("../admin/analytics-screen"), (m) => m.AnalyticsScreen) },
  { path: "classics", element: lazyScreen(() => import("../knowledge/classics-screen"), (m) => m.ClassicsScreen) },
  { path: "account", element: lazyScreen(() => import("../admin/account-screen"), (m) => m.AccountScreen) },
  { path: "settings", element: lazyScreen(() => import("../admin/settings-screen"), (m) => m.SettingsScreen) },
  { path: "reports", element: lazyScreen(() => import("../documents/reports-screen"), (m) => m.ReportsScreen) },
  { path: "claim", element: lazyScreen(() => import("../documents/claim-screen"), (m) => m.ClaimScreen) },
  {
    path: "claim/files",
    element: lazyScreen(() => import("../documents/claim-files-screen"), (m) => m.ClaimFilesScreen),
  },
  { path: "letters", element: lazyScreen(() => import("../documents/letters-screen"), (m) => m.LettersScreen) },
];

export const appRoutes: RouteObject[] = [
  { path: "/login", element: <LoginScreen /> },
  {
    path: "/",
    element: (
      <SignInGuard>
        <Layout />
      </SignInGuard>
    ),
    children: [{ index: true, element: <Navigate to="/patients" replace /> }, ...screens],
  },
  // The window opens on the built file's own name.
  { path: "/index.html", element: <Navigate to="/" replace /> },
  // A path that matches no row shows nothing at all, not even the layout.
  { path: "*", element: null },
];
