import { describe, expect, it } from "vitest";

import { readNumber } from "./number-entry";

describe("readNumber", () => {
  const length = { whenNotANumber: 60 };
  const units = { whenNotANumber: 1, wholeNumber: true, zeroIsNotANumber: true };

  it.each([
    [length, "45", 45],
    [length, "", 60],
    [length, "  ", 60],
    [length, "abc", 60],
    [length, "Infinity", 60],
    [length, "0", 0],
    [length, "12.5 min", 12.5],
    [length, "-15", -15],
    [units, "3", 3],
    [units, "1.9", 1],
    [units, "0", 1],
    [units, "0.4", 1],
    [units, "-0.5", 1],
    [units, "x", 1],
    [units, "-2", -2],
  ])("under %j reads %j as %s", (rule, text, value) => {
    expect(readNumber(text, rule)).toBe(value);
  });
});
