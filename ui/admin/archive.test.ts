import { describe, expect, it } from "vitest";

import { passphraseProblem, progressPercent } from "./archive";

describe("passphraseProblem", () => {
  it.each([
    ["", "", "archive.passphraseMissing"],
    ["secret", "secreT", "archive.passphraseMismatch"],
    ["secret", "", "archive.passphraseMismatch"],
    ["长城 secret", "长城 secret", null],
  ])("%j twice as %j gives %s", (passphrase, repeated, problem) => {
    expect(passphraseProblem(passphrase, repeated)).toBe(problem);
  });
});

describe("progressPercent", () => {
  it.each([
    [0, 0, 0],
    [5, 0, 0],
    [1, 3, 33],
    [3, 3, 100],
    [4, 3, 100],
  ])("%i of %i is %i%%", (done, total, percent) => {
    expect(progressPercent({ running: true, stage: "files", done, total })).toBe(percent);
  });
});
