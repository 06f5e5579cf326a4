import { type ReactNode, useEffect, useState } from "react";
import { Navigate } from "react-router-dom";

import { apiClient } from "../cloud/client";

type GuardState = "loading" | "signed-in" | "signed-out";

// A request cut off because the page is being left (a reload, say) is no verdict of the
// service's on the token, and must not sign the practitioner out of the next page.
let leavingPage = false;
window.addEventListener("pagehide", () => {
  leavingPage = true;
});

/**
 * Decides once, when the guarded area is entered, whether the stored token still signs in;
 * a token the service refuses is discarded so the next start does not try it again.
 */
export function SignInGuard({ children }: { children: ReactNode }) {
  const [state, setState] = useState<GuardState>(() => (apiClient.getToken() ? "loading" : "signed-out"));

  useEffect(() => {
    if (!apiClient.getToken()) return;
    let live = true;
    apiClient.getMe().then(
      () => live && setState("signed-in"),
      async () => {
        if (leavingPage) return;
        await apiClient.clearToken().catch(() => {});
        if (live) setState("signed-out");
      },
    );
    return () => {
      live = false;
    };
  }, []);

  if (state === "loading") {
    // Fixed English on purpose: nothing else of the interface is settled yet.
    return <div className="full-page-loading">Loading...</div>;
  }
  if (state === "signed-out") return <Navigate to="/login" replace />;
  return children;
}
