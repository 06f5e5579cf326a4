import type { RouteObject } from "react-router-dom";
import { Navigate } from "react-router-dom";

import { StartPage } from "./start-page";

// The screens arrive with their own issues; until then every path shows the start page, so a
// route reloaded from the host still lands in the interface.
export const appRoutes: RouteObject[] = [
  { path: "/", element: <Navigate to="/patients" replace /> },
  // The window opens on the built file's own name.
  { path: "/index.html", element: <Navigate to="/" replace /> },
  { path: "*", element: <StartPage /> },
];
