import { type ReactNode, useEffect, useState } from "react";
import { Navigate } from "react-router-dom";

import { apiClient } from "../cloud/client";
import { OfflineContext, type SignInCheck, checkSignIn, retryWhileOffline, takeEarlySignInCheck } from "./connection";
import { useLoad } from "./use-load";

/**
 * Decides once, when the guarded area is entered, whether the stored token still signs in. When
 * the service gives no answer, then or to any later call, the layout goes offline, and the guard
 * keeps asking in the background until the service answers: welcomed back, or signed out on a
 * refusal.
 */
export function SignInGuard({ children }: { children: ReactNode }) {
  const [hasToken] = useState(() => Boolean(apiClient.getToken()));
  const first = useLoad(
    (): Promise<SignInCheck> => (hasToken ? (takeEarlySignInCheck() ?? checkSignIn(apiClient)) : Promise.resolve("signed-out")),
    [],
  );
  const [later, setLater] = useState<SignInCheck | null>(null);
  const found = later ?? (first.status === "ready" ? first.value : first.status === "failed" ? "signed-out" : null);

  useEffect(() => (found === "offline" ? retryWhileOffline(() => checkSignIn(apiClient), setLater) : undefined), [found]);
  // A call of any screen that gets no answer takes the layout offline too, until the service is back.
  useEffect(() => (found === "signed-in" ? apiClient.onNoAnswer(() => setLater("offline")) : undefined), [found]);

  if (!hasToken || found === "signed-out") return <Navigate to="/login" replace />;
  if (found === null) {
    // Fixed English on purpose: nothing else of the interface is settled yet.
    return <div className="full-page-loading">Loading...</div>;
  }
  return <OfflineContext.Provider value={found === "offline"}>{children}</OfflineContext.Provider>;
}
