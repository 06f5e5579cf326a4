import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge } from "../testing/fake-bridge";
import { subscribe } from "./host-changes";
import { watchOutsideChanges } from "./outside-changes";

let bridge: ReturnType<typeof installFakeBridge>;
let stop: () => void;
let heard: number;
let unsubscribe: () => void;
let version: number | null | Error;

beforeEach(() => {
  vi.useFakeTimers();
  heard = 0;
  unsubscribe = subscribe(() => (heard += 1));
  version = 4;
  bridge = installFakeBridge({
    get_data_version: () => {
      if (version instanceof Error) throw version.message;
      return version;
    },
  });
});

afterEach(() => {
  stop();
  unsubscribe();
  bridge.uninstall();
  vi.useRealTimers();
});

const tick = () => vi.advanceTimersByTimeAsync(1000);

describe("hearing of changes made outside the window", () => {
  it("tells the views once per version that moved, and nothing while the version stays", async () => {
    stop = watchOutsideChanges();
    await tick();
    expect(heard).toBe(0);
    version = 5;
    await tick();
    expect(heard).toBe(1);
    await tick();
    expect(heard).toBe(1);
  });

  it("keeps the last known version through an unknown one and compares with it when it is back", async () => {
    stop = watchOutsideChanges();
    await tick();
    for (const away of [null, new Error("The clinic server cannot be reached")]) {
      version = away;
      await tick();
      expect(heard).toBe(0);
    }
    // Back, with what was written meanwhile counted.
    version = 6;
    await tick();
    expect(heard).toBe(1);
  });

  it("does not ask while the window is hidden, and stops asking when stopped", async () => {
    const hidden = vi.spyOn(document, "hidden", "get").mockReturnValue(true);
    stop = watchOutsideChanges();
    await tick();
    expect(bridge.calls).toHaveLength(0);
    hidden.mockRestore();
    await tick();
    expect(bridge.calls).toHaveLength(1);
    stop();
    version = 9;
    await tick();
    expect(bridge.calls).toHaveLength(1);
    expect(heard).toBe(0);
  });
});
