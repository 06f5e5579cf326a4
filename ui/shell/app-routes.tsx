import { type ComponentType, Suspense, lazy, useState } from "react";
import type { RouteObject } from "react-router-dom";
import { Navigate } from "react-router-dom";

import { LoginScreen } from "./login-screen";
import { offerScreen } from "./screen-preload";
import { SignInGuard } from "./sign-in-guard";

/**
 * A screen in a chunk of its own, fetched the first time its route is shown (or a link to it is
 * about to be clicked, see ./screen-preload), so that starting the app loads only the shell and
 * the screen on display. Nothing is drawn in its place meanwhile (the chunk comes from the
 * executable in a few milliseconds); once fetched, the screen is drawn at once, without waiting.
 */
function lazyScreen<M>(path: string, load: () => Promise<M>, pick: (module: M) => ComponentType): RouteObject {
  let Loaded: ComponentType | undefined;
  let loading: Promise<{ default: ComponentType }> | undefined;
  const fetchScreen = () => (loading ??= load().then((module) => ({ default: (Loaded = pick(module)) })));
  const Lazy = lazy(fetchScreen);
  offerScreen(path, () => fetchScreen().then(
    () => undefined,
    () => undefined,
  ));
  function Screen() {
    // Decided once per showing, so the screen is never swapped for a copy of itself.
    const [Shown] = useState(() => Loaded);
    if (Shown) return <Shown />;
    return (
      <Suspense fallback={null}>
        <Lazy />
      </Suspense>
    );
  }
  return { path, element: <Screen /> };
}

// The signed-in screens' frame is a chunk of its own too: the sign-in screen is drawn without it.
const Layout = lazy(() => import("./layout").then((module) => ({ default: module.Layout })));

// Both intake routes show the consultation screen.
const consultation = (path: string) =>
  lazyScreen(path, () => import("../consultation/consultation-screen"), (m) => m.ConsultationScreen);

// One row per screen, each loaded lazily.
const screens: RouteObject[] = [
  lazyScreen("home", () => import("../admin/home-screen"), (m) => m.HomeScreen),
  lazyScreen("patients", () => import("../patients/patient-list-screen"), (m) => m.PatientListScreen),
  lazyScreen("patients/detail", () => import("../patients/patient-detail-screen"), (m) => m.PatientDetailScreen),
  lazyScreen("patients/:patientId/visits", () => import("../patients/visit-history-screen"), (m) => m.VisitHistoryScreen),
  consultation("patients/:patientId/visits/new"),
  lazyScreen("patients/:patientId/visits/:visitId", () => import("../patients/visit-detail-screen"), (m) => m.VisitDetailScreen),
  consultation("consultation"),
  lazyScreen("schedule", () => import("../schedule/schedule-screen"), (m) => m.ScheduleScreen),
  lazyScreen("knowledge", () => import("../knowledge/knowledge-hub-screen"), (m) => m.KnowledgeHubScreen),
  lazyScreen("herbs", () => import("../knowledge/herbs-screen"), (m) => m.HerbsScreen),
  lazyScreen("formulas", () => import("../knowledge/formulas-screen"), (m) => m.FormulasScreen),
  lazyScreen("acupoints", () => import("../knowledge/acupoints-screen"), (m) => m.AcupointsScreen),
  lazyScreen("analytics", () => import("../admin/analytics-screen"), (m) => m.AnalyticsScreen),
  lazyScreen("classics", () => import("../knowledge/classics-screen"), (m) => m.ClassicsScreen),
  lazyScreen("account", () => import("../admin/account-screen"), (m) => m.AccountScreen),
  lazyScreen("settings", () => import("../admin/settings-screen"), (m) => m.SettingsScreen),
  lazyScreen("settings/activity", () => import("../admin/activity-screen"), (m) => m.ActivityScreen),
  lazyScreen("reports", () => import("../documents/reports-screen"), (m) => m.ReportsScreen),
  lazyScreen("claim", () => import("../documents/claim-screen"), (m) => m.ClaimScreen),
  lazyScreen("claim/files", () => import("../documents/claim-files-screen"), (m) => m.ClaimFilesScreen),
  lazyScreen("letters", () => import("../documents/letters-screen"), (m) => m.LettersScreen),
];

export const appRoutes: RouteObject[] = [
  { path: "/login", element: <LoginScreen /> },
  {
    path: "/",
    element: (
      <SignInGuard>
        <Suspense fallback={null}>
          <Layout />
        </Suspense>
      </SignInGuard>
    ),
    children: [{ index: true, element: <Navigate to="/patients" replace /> }, ...screens],
  },
  // The window opens on the built file's own name.
  { path: "/index.html", element: <Navigate to="/" replace /> },
  // A path that matches no row shows nothing at all, not even the layout.
  { path: "*", element: null },
];
