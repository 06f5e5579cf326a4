import { describe, expect, it } from "vitest";
import { wrapText } from "./wrap-text";

// One unit a character, two for a CJK one.
const measure = (text: string) => [...text].reduce((sum, char) => sum + (char >= "\u2e80" ? 2 : 1), 0);

describe("wrapText", () => {
  it.each([
    ["between words, dropping the space at the break", "neck pain limits work", 10, ["neck pain", "limits", "work"]],
    ["between any two CJK characters", "肝郁气滞证候", 5, ["肝郁", "气滞", "证候"]],
    ["mixed scripts", "Tongue 淡红 coating 薄白", 9, ["Tongue 淡", "红", "coating", "薄白"]],
    ["a word longer than the line where it must be", "acupuncture", 4, ["acup", "unct", "ure"]],
    ["each paragraph on its own, empty ones kept", "one\n\ntwo", 10, ["one", "", "two"]],
  ])("breaks %s", (_, text, width, lines) => {
    expect(wrapText(text, width, measure)).toEqual(lines);
  });

  it("measures each distinct piece once", () => {
    const measured: string[] = [];
    wrapText("pain pain pain pain pain pain", 12, (text) => {
      measured.push(text);
      return measure(text);
    });
    expect(measured.sort()).toEqual([" ", "pain"]);
  });
});
