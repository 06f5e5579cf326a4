import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { RouterProvider, createBrowserRouter } from "react-router-dom";

import { apiClient } from "../cloud/client";
import { keepCalendarFile } from "../host/calendar-file";
import { localisation } from "../i18n/i18n";
import { appRoutes } from "./app-routes";
import { tellWindowDrawn } from "./launch-frame";
import "./theme.css";
import "./layout.css";
import { installZoom } from "./zoom";

tellWindowDrawn();
// Zoom first, so even the sign-in screen is drawn at the stored size.
installZoom();
localisation();
keepCalendarFile();

async function start() {
  // The guard decides from the token held in memory, so it must be read from the keyring first.
  await apiClient.loadToken().catch(() => {});
  const router = createBrowserRouter(appRoutes);
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <RouterProvider router={router} />
    </StrictMode>,
  );
}

void start();
