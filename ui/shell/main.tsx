import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter, useRoutes } from "react-router-dom";

import { apiClient } from "../cloud/client";
import { loadDictionary, localisation } from "../i18n/i18n";
import { appRoutes, preloadSignedInScreen } from "./app-routes";
import { checkSignInEarly } from "./connection";
import { tellWindowDrawn } from "./launch-frame";
import "./theme.css";
import "./layout.css";
import { whenIdle } from "./screen-preload";
import { installZoom } from "./zoom";

tellWindowDrawn();
// Zoom first, so even the sign-in screen is drawn at the stored size.
installZoom();
localisation();
// The kept calendar file reads every coming session, and the other language's words are only
// needed at a switch: both wait until the first screen is up.
whenIdle(() => {
  void import("../host/calendar-file").then((module) => module.keepCalendarFile());
  void loadDictionary(localisation().locale === "en" ? "zh" : "en");
});

function AppRoutes() {
  return useRoutes(appRoutes);
}

async function start() {
  // The guard decides from the token held in memory, so it must be read from the keyring first;
  // the words of the language in use come meanwhile. With a stored sign-in, the service is asked
  // whether it still holds, and the first screen's code and lists come, all at once. The page is
  // drawn once that code is here: a part that suspends on its first drawing is shown only some
  // 300 ms later, React holding it back to reveal it together with what follows.
  await Promise.all([
    apiClient.loadToken().then(() => {
      if (!apiClient.getToken()) return;
      checkSignInEarly(apiClient);
      return preloadSignedInScreen(location.pathname);
    }, () => {}),
    loadDictionary(localisation().locale),
  ]);
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <BrowserRouter>
        <AppRoutes />
      </BrowserRouter>
    </StrictMode>,
  );
}

void start();
