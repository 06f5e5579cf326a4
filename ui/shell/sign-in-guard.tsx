import { type ReactNode, useState } from "react";
import { Navigate } from "react-router-dom";

import { ApiError } from "../cloud/api-client";
import { apiClient } from "../cloud/client";
import { useLoad } from "./use-load";

/**
 * Decides once, when the guarded area is entered, whether the stored token still signs in;
 * a token the service refuses is discarded so the next start does not try it again.
 */
export function SignInGuard({ children }: { children: ReactNode }) {
  const [hasToken] = useState(() => Boolean(apiClient.getToken()));
  const check = useLoad(async () => {
    if (!hasToken) return;
    try {
      await apiClient.getMe();
    } catch (error) {
      // Only the service's own refusal condemns the token. A request that never got an answer
      // (offline, or cut off by a reload of the page) says nothing about it, and discarding it
      // then would sign the practitioner out of every later start.
      if (error instanceof ApiError) await apiClient.clearToken().catch(() => {});
      throw error;
    }
  }, []);
  if (!hasToken || check.status === "failed") return <Navigate to="/login" replace />;
  if (check.status === "loading") {
    // Fixed English on purpose: nothing else of the interface is settled yet.
    return <div className="full-page-loading">Loading...</div>;
  }
  return children;
}
