import { type ReactNode, useEffect, useState } from "react";
import { Navigate } from "react-router-dom";

import { ApiError } from "../cloud/api-client";
import { apiClient } from "../cloud/client";

type GuardState = "loading" | "signed-in" | "signed-out";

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
      async (error: unknown) => {
        // Only the service's own refusal condemns the token. A request that never got an answer
        // (offline, or cut off by a reload of the page) says nothing about it, and discarding it
        // then would sign the practitioner out of every later start.
        if (error instanceof ApiError) await apiClient.clearToken().catch(() => {});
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
