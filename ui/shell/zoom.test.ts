import { afterEach, describe, expect, it } from "vitest";

import { ZOOM_STORAGE_KEY, installZoom, normaliseZoom, parseStoredZoom, zoomAfterKey } from "./zoom";

describe("zoom normalisation", () => {
  it.each([
    [1.26, 1.3],
    [1.24, 1.2],
    [3, 2],
    [0.1, 0.6],
    [0.6000000001, 0.6],
    [1 + 0.1 + 0.1 + 0.1, 1.3],
  ])("normalises %s to %s", (z, expected) => {
    expect(normaliseZoom(z)).toBe(expected);
  });

  it.each([
    [null, 1],
    ["", 1],
    ["abc", 1],
    ["0", 1],
    ["-1.5", 1],
    ["Infinity", 1],
    ["3", 2],
    ["1.26", 1.3],
    ["0.7", 0.7],
  ])("starts at %s stored as %j", (stored, expected) => {
    expect(parseStoredZoom(stored)).toBe(expected);
  });

  it.each([
    ["Equal", 1, 1.1],
    ["NumpadAdd", 1.5, 1.6],
    ["Equal", 2, 2],
    ["Minus", 0.6, 0.6],
    ["NumpadSubtract", 1.1, 1],
    ["Digit0", 1.7, 1],
    ["Numpad0", 0.8, 1],
    ["KeyA", 1.2, null],
  ])("%s at %s gives %s", (code, zoom, expected) => {
    expect(zoomAfterKey(code, zoom)).toBe(expected);
  });
});

describe("installZoom", () => {
  let uninstall = () => {};
  afterEach(() => {
    uninstall();
    localStorage.clear();
    document.documentElement.style.zoom = "";
  });

  const press = (code: string, modifiers: KeyboardEventInit = { ctrlKey: true }) => {
    const event = new KeyboardEvent("keydown", { code, cancelable: true, ...modifiers });
    window.dispatchEvent(event);
    return event;
  };

  it("applies the stored zoom and steps it by physical key with Ctrl or Cmd, storing each value", () => {
    localStorage.setItem(ZOOM_STORAGE_KEY, "1.26");
    uninstall = installZoom();
    expect(document.documentElement.style.zoom).toBe("1.3");

    const step = press("Equal");
    expect(step.defaultPrevented).toBe(true);
    expect(localStorage.getItem(ZOOM_STORAGE_KEY)).toBe("1.4");
    press("Minus", { metaKey: true });
    expect(document.documentElement.style.zoom).toBe("1.3");
    expect(localStorage.getItem(ZOOM_STORAGE_KEY)).toBe("1.3");
  });

  it("leaves keys alone without a modifier and for other keys", () => {
    uninstall = installZoom();
    expect(press("Equal", {}).defaultPrevented).toBe(false);
    expect(press("KeyP").defaultPrevented).toBe(false);
    expect(localStorage.getItem(ZOOM_STORAGE_KEY)).toBeNull();
  });

  it("stores 1 and removes the zoom factor on Ctrl+0", () => {
    localStorage.setItem(ZOOM_STORAGE_KEY, "1.5");
    uninstall = installZoom();
    press("Digit0");
    expect(localStorage.getItem(ZOOM_STORAGE_KEY)).toBe("1");
    expect(document.documentElement.style.zoom).toBe("");
  });
});
