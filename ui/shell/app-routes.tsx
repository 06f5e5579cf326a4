import { type ComponentType, Suspense, lazy, useState } from "react";
import type { RouteObject } from "react-router-dom";
import { Navigate, matchRoutes } from "react-router-dom";

import { LoginScreen } from "./login-screen";
import { listSessionWindow, nextSessions, patientRoster } from "./patient-roster";
import { offerScreen, preloadScreen } from "./screen-preload";
import { sessionWindow, sidebarShown } from "./sidebar-rules";
import { SignInGuard } from "./sign-in-guard";

/**
 * A component in a chunk of its own, fetched the first time it is drawn (or ahead of that, by
 * `fetch`). Nothing is drawn in its place meanwhile (the chunk comes from the executable in a few
 * milliseconds); once fetched, it is drawn at once, without suspending: React holds back content
 * that follows a suspended drawing for a moment (some 300 ms) so as to show it together.
 */
function lazyPart<M>(load: () => Promise<M>, pick: (module: M) => ComponentType) {
  let Loaded: ComponentType | undefined;
  let loading: Promise<{ default: ComponentType }> | undefined;
  const fetchPart = () => (loading ??= load().then((module) => ({ default: (Loaded = pick(module)) })));
  const Lazy = lazy(fetchPart);
  function Part() {
    // Decided once per showing, so the part is never swapped for a copy of itself.
    const [Shown] = useState(() => Loaded);
    if (Shown) return <Shown />;
    return (
      <Suspense fallback={null}>
        <Lazy />
      </Suspense>
    );
  }
  const fetch = () => fetchPart().then(
    () => undefined,
    () => undefined,
  );
  return { Part, fetch };
}

/**
 * A screen in a chunk of its own, fetched the first time its route is shown (or a link to it is
 * about to be clicked, see ./screen-preload), so that starting the app loads only the shell and
 * the screen on display.
 */
function lazyScreen<M>(path: string, load: () => Promise<M>, pick: (module: M) => ComponentType): RouteObject {
  const { Part, fetch } = lazyPart(load, pick);
  offerScreen(path, fetch);
  return { path, element: <Part /> };
}

// The signed-in screens' frame is a chunk of its own too: the sign-in screen is drawn without it.
const layout = lazyPart(() => import("./layout"), (module) => module.Layout);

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
        <layout.Part />
      </SignInGuard>
    ),
    children: [{ index: true, element: <Navigate to="/patients" replace /> }, ...screens],
  },
  // The window opens on the built file's own name.
  { path: "/index.html", element: <Navigate to="/" replace /> },
  // A path that matches no row shows nothing at all, not even the layout.
  { path: "*", element: null },
];

/**
 * Fetches the code of the frame and of the screen at `pathname` (the patient list for the root),
 * and the lists of the sidebar and the patients screen where they show, for a start with a stored
 * sign-in: asked for while the sign-in is checked, they are drawn the moment it passes, instead of
 * being fetched one after the other from then on.
 */
export function preloadSignedInScreen(pathname: string): Promise<void> {
  // A page opened on the built file's name (as the journeys open it) goes on to the root.
  const matched = matchRoutes(appRoutes, pathname)?.at(-1)?.route;
  const path = matched?.path && !matched.index && matched.path !== "/index.html" ? matched.path : "patients";
  if (sidebarShown(`/${path}`)) {
    // A failure here is met again, and shown, by the sidebar's own read.
    patientRoster.read().catch(() => {});
    nextSessions.read(sessionWindow(new Date())).catch(() => {});
    if (path === "patients") nextSessions.read(listSessionWindow(new Date())).catch(() => {});
  }
  return Promise.all([layout.fetch(), preloadScreen(path)]).then(() => undefined);
}
