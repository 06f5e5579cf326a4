import { describe, expect, it } from "vitest";

import { keepRestoredOutcome, passphraseProblem, progressPercent, restoredOutcome, takeRestoredOutcome } from "./archive";
import type { ArchiveReport } from "../host/records";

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

describe("an import's outcome through the restart that follows it", () => {
  const report = (movedFile?: string | null): ArchiveReport => ({
    manifest: { format: "velmora-practice-archive", format_version: 1, app_version: "1", schema_version: 9, created_at: "", tables: [], files: [] },
    size: 1,
    encrypted: true,
    movedFile,
  });

  it("names the file a move left read-only, and is said once after the restart", () => {
    expect(restoredOutcome(report(null))).toEqual({ done: "archive.restored" });
    expect(restoredOutcome(report(undefined))).toEqual({ done: "archive.restored" });
    const moved = restoredOutcome(report("/home/anna/tcm_patients.db"));
    expect(moved).toEqual({ done: "archive.restoredMoved", params: { path: "/home/anna/tcm_patients.db" } });
    keepRestoredOutcome(moved);
    expect(takeRestoredOutcome()).toEqual(moved);
    expect(takeRestoredOutcome()).toBeNull();
  });

  it("ignores what it cannot read", () => {
    for (const kept of ["{", "null", '{"failed":"x"}']) {
      sessionStorage.setItem("velmora.archiveRestored", kept);
      expect(takeRestoredOutcome()).toBeNull();
      expect(sessionStorage.getItem("velmora.archiveRestored")).toBeNull();
    }
  });
});
