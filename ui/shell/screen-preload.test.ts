import { afterEach, describe, expect, it, vi } from "vitest";

import { offerScreen, preloadWhenIdle } from "./screen-preload";

describe("preloadWhenIdle", () => {
  afterEach(() => vi.useRealTimers());

  it("fetches the screen's code once the page idles, and not when called off first", async () => {
    vi.useFakeTimers();
    const fetch = vi.fn(async () => {});
    offerScreen("idle-test", fetch);

    preloadWhenIdle("idle-test");
    expect(fetch).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(2000);
    expect(fetch).toHaveBeenCalledTimes(1);

    const callOff = preloadWhenIdle("idle-test");
    callOff();
    await vi.advanceTimersByTimeAsync(2000);
    expect(fetch).toHaveBeenCalledTimes(1);
  });
});
