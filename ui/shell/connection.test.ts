import { afterEach, describe, expect, it, vi } from "vitest";

import { ApiError, NoAnswerError } from "../cloud/api-client";
import { installFakeBridge } from "../testing/fake-bridge";
import { OFFLINE_RETRY_MS, type SignInCheck, checkSignIn, retryWhileOffline } from "./connection";

function client(token: string | null, getMe: () => Promise<unknown>) {
  const state = { token, asked: 0 };
  return {
    state,
    getToken: () => state.token,
    getMe: async () => {
      state.asked += 1;
      return getMe() as never;
    },
    clearToken: async () => {
      state.token = null;
    },
  };
}

describe("checkSignIn", () => {
  it.each<[string, () => Promise<unknown>, SignInCheck, string | null]>([
    ["an accepted token", async () => ({ name: "Lan" }), "signed-in", "tok"],
    ["a refused token, which is discarded", async () => Promise.reject(new ApiError("Invalid token", 401)), "signed-out", null],
    ["any other answered failure", async () => Promise.reject(new ApiError("API error: 500", 500)), "signed-out", null],
    ["a service that cannot be reached", async () => Promise.reject(new NoAnswerError("unreachable")), "offline", "tok"],
    ["a service that does not answer in time", async () => Promise.reject(new NoAnswerError("timeout")), "offline", "tok"],
    ["an answer that does not read", async () => Promise.reject(new SyntaxError("Unexpected token <")), "signed-out", "tok"],
  ])("with %s", async (_case, getMe, found, tokenAfter) => {
    const fake = client("tok", getMe);
    expect(await checkSignIn(fake)).toBe(found);
    expect(fake.state.token).toBe(tokenAfter);
  });

  it("names the account found to the host, for the activity log, before answering", async () => {
    const bridge = installFakeBridge({ set_audit_actor: () => null });
    try {
      expect(await checkSignIn(client("tok", async () => ({ email: "lan@example.com" })))).toBe("signed-in");
      expect(bridge.calls).toEqual([{ cmd: "set_audit_actor", args: { email: "lan@example.com" } }]);
      // A host that cannot be told does not keep the practitioner out.
      bridge.uninstall();
      expect(await checkSignIn(client("tok", async () => ({ email: "lan@example.com" })))).toBe("signed-in");
    } finally {
      bridge.uninstall();
    }
  });

  it("asks nothing without a token", async () => {
    const fake = client(null, async () => ({}));
    expect(await checkSignIn(fake)).toBe("signed-out");
    expect(fake.state.asked).toBe(0);
  });
});

describe("retryWhileOffline", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  function answers(...found: SignInCheck[]) {
    const check = vi.fn(async () => found.shift() ?? "offline");
    const settle = vi.fn();
    return { check, settle };
  }

  it("asks every interval while offline and settles, once, on the first other answer", async () => {
    vi.useFakeTimers();
    const { check, settle } = answers("offline", "signed-in");
    retryWhileOffline(check, settle, new EventTarget());
    await vi.advanceTimersByTimeAsync(OFFLINE_RETRY_MS - 1);
    expect(check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(check).toHaveBeenCalledTimes(1);
    expect(settle).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(OFFLINE_RETRY_MS);
    expect(settle).toHaveBeenCalledWith("signed-in");
    await vi.advanceTimersByTimeAsync(OFFLINE_RETRY_MS * 3);
    expect(check).toHaveBeenCalledTimes(2);
  });

  it("asks at once when the window regains the network, and restarts the interval from there", async () => {
    vi.useFakeTimers();
    const target = new EventTarget();
    const { check, settle } = answers("offline", "signed-out");
    retryWhileOffline(check, settle, target);
    await vi.advanceTimersByTimeAsync(OFFLINE_RETRY_MS / 2);
    target.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(0);
    expect(check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(OFFLINE_RETRY_MS - 1);
    expect(check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(settle).toHaveBeenCalledWith("signed-out");
  });

  it("keeps one question in flight: a network event during a slow check asks nothing more", async () => {
    vi.useFakeTimers();
    const target = new EventTarget();
    let answer: (found: SignInCheck) => void = () => {};
    const check = vi.fn(() => new Promise<SignInCheck>((resolve) => (answer = resolve)));
    const settle = vi.fn();
    retryWhileOffline(check, settle, target);
    target.dispatchEvent(new Event("online"));
    target.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(OFFLINE_RETRY_MS * 2);
    expect(check).toHaveBeenCalledTimes(1);
    answer("signed-in");
    await vi.advanceTimersByTimeAsync(0);
    expect(settle).toHaveBeenCalledWith("signed-in");
  });

  it("asks nothing more once stopped", async () => {
    vi.useFakeTimers();
    const target = new EventTarget();
    const { check, settle } = answers();
    const stop = retryWhileOffline(check, settle, target);
    stop();
    target.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(OFFLINE_RETRY_MS * 3);
    expect(check).not.toHaveBeenCalled();
  });
});
