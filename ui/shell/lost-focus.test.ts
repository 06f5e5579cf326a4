import { afterEach, describe, expect, it } from "vitest";

import { takeLostFocus } from "./lost-focus";

afterEach(() => {
  document.body.innerHTML = "";
});

describe("takeLostFocus", () => {
  it("takes the focus that a removed control left nowhere, and leaves it where it went elsewhere", () => {
    document.body.innerHTML = `<button id="confirm">Confirm</button><input id="other"><p id="note" tabindex="-1">Done</p>`;
    const note = document.getElementById("note")!;
    document.getElementById("confirm")!.focus();
    document.getElementById("confirm")!.remove();
    takeLostFocus(note);
    expect(document.activeElement).toBe(note);

    document.getElementById("other")!.focus();
    takeLostFocus(note);
    expect(document.activeElement?.id).toBe("other");
    takeLostFocus(null);
  });
});
