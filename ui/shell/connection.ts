// Whether the stored token still signs in, and what to do while the service cannot be asked.
// Only the service's own refusal signs the practitioner out: a request that got no answer says
// nothing about the token, and the records on this computer stay open meanwhile.

import { createContext, useContext } from "react";

import { ApiError, type ApiClient, NoAnswerError } from "../cloud/api-client";
import type { Account } from "../cloud/types";
import { invokeCommand } from "../host/bridge";

/** What asking the service about the stored token found. */
export type SignInCheck = "signed-in" | "offline" | "signed-out";

/** What a check of the stored token asks of the service's client. */
type SignInClient = Pick<ApiClient, "getToken" | "getMe" | "clearToken">;

let early: Promise<SignInCheck> | undefined;
let checkedAccount: Account | null = null;

/**
 * Starts the check of the stored token at once, for the guard that opens first to take: a start
 * with a stored sign-in asks the service while the page is still being set up.
 */
export function checkSignInEarly(client: SignInClient): void {
  early = checkSignIn(client);
}

/** The check started early, handed out once; undefined after that, or when none was started. */
export function takeEarlySignInCheck(): Promise<SignInCheck> | undefined {
  const taken = early;
  early = undefined;
  return taken;
}

/**
 * The account the last check found signed in: the top bar shows it in the frame's first drawing,
 * not in one of its own a moment later, while it asks the service afresh.
 */
export function lastCheckedAccount(): Account | null {
  return checkedAccount;
}

/** How often the offline layout asks the service again. */
export const OFFLINE_RETRY_MS = 30_000;

/**
 * Asks `getMe` with the held token; a token the service refuses is discarded. Never fails. The
 * account found is named to the host before any screen opens, so the activity log names it.
 */
export async function checkSignIn(client: SignInClient): Promise<SignInCheck> {
  checkedAccount = null;
  if (!client.getToken()) return "signed-out";
  try {
    const account = await client.getMe();
    await invokeCommand("set_audit_actor", { email: account.email }).catch(() => {});
    checkedAccount = account;
    return "signed-in";
  } catch (error) {
    if (error instanceof NoAnswerError) return "offline";
    if (error instanceof ApiError) await client.clearToken().catch(() => {});
    // Anything else (an answer that does not read) keeps the token for the next start.
    return "signed-out";
  }
}

/**
 * Asks `check` every `OFFLINE_RETRY_MS`, and at once when the window regains the network, until
 * it finds something other than "offline", which goes to `settle`. One question at a time; the
 * answer returned stops the asking.
 */
export function retryWhileOffline(
  check: () => Promise<SignInCheck>,
  settle: (found: SignInCheck) => void,
  target: EventTarget = window,
): () => void {
  let stopped = false;
  let asking = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = () => {
    stopped = true;
    clearTimeout(timer);
    target.removeEventListener("online", onOnline);
  };
  const ask = async () => {
    if (asking || stopped) return;
    asking = true;
    clearTimeout(timer);
    const found = await check().catch((): SignInCheck => "offline");
    asking = false;
    if (stopped) return;
    if (found === "offline") {
      timer = setTimeout(ask, OFFLINE_RETRY_MS);
    } else {
      stop();
      settle(found);
    }
  };
  const onOnline = () => void ask();
  target.addEventListener("online", onOnline);
  timer = setTimeout(ask, OFFLINE_RETRY_MS);
  return stop;
}

/** True while the layout is open without the service (the guard could not ask it). */
export const OfflineContext = createContext(false);

export function useOffline(): boolean {
  return useContext(OfflineContext);
}
