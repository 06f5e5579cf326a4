import type { RouteObject } from "react-router-dom";
import { Navigate } from "react-router-dom";

import { SettingsScreen } from "../admin/settings-screen";
import { AcupointsScreen } from "../knowledge/acupoints-screen";
import { ClassicsScreen } from "../knowledge/classics-screen";
import { FormulasScreen } from "../knowledge/formulas-screen";
import { HerbsScreen } from "../knowledge/herbs-screen";
import { KnowledgeHubScreen } from "../knowledge/knowledge-hub-screen";
import { PatientDetailScreen } from "../patients/patient-detail-screen";
import { PatientListScreen } from "../patients/patient-list-screen";
import { EmptyPage } from "./empty-page";
import { Layout } from "./layout";
import { LoginScreen } from "./login-screen";
import { SignInGuard } from "./sign-in-guard";

// One row per screen; a screen's owner swaps its EmptyPage for the screen.
const screens: RouteObject[] = [
  { path: "home", element: <EmptyPage /> },
  { path: "patients", element: <PatientListScreen /> },
  { path: "patients/detail", element: <PatientDetailScreen /> },
  { path: "patients/:patientId/visits", element: <EmptyPage /> },
  { path: "patients/:patientId/visits/new", element: <EmptyPage /> },
  { path: "patients/:patientId/visits/:visitId", element: <EmptyPage /> },
  { path: "consultation", element: <EmptyPage /> },
  { path: "schedule", element: <EmptyPage /> },
  { path: "knowledge", element: <KnowledgeHubScreen /> },
  { path: "herbs", element: <HerbsScreen /> },
  { path: "formulas", element: <FormulasScreen /> },
  { path: "acupoints", element: <AcupointsScreen /> },
  { path: "analytics", element: <EmptyPage /> },
  { path: "classics", element: <ClassicsScreen /> },
  { path: "account", element: <EmptyPage /> },
  { path: "settings", element: <SettingsScreen /> },
  { path: "reports", element: <EmptyPage /> },
  { path: "claim", element: <EmptyPage /> },
  { path: "claim/files", element: <EmptyPage /> },
  { path: "letters", element: <EmptyPage /> },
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
