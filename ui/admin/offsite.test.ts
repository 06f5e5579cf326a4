import { describe, expect, it } from "vitest";

import type { OffsiteCopyResult, OffsiteStatus } from "../host/records";
import { intervalChoices, intervalText, offsiteFormProblem, offsiteWarning } from "./offsite";

const now = new Date("2026-03-10T12:00:00Z");
const copy = (at: string, ok = true): OffsiteCopyResult => ({
  at,
  ok,
  file: ok ? "velmora-offsite-x.velmora" : null,
  size: ok ? 4096 : 0,
  error: ok ? null : "The off-site folder /media/usb is missing (is the drive connected?)",
});
const status = (change: Partial<OffsiteStatus>): OffsiteStatus => ({
  folder: "/media/usb",
  interval_days: 1,
  keep: 14,
  passphrase_kept: true,
  folder_missing: false,
  running: false,
  last: null,
  last_good: null,
  ...change,
});

describe("off-site warning on the home screen", () => {
  it.each([
    ["not set up", status({ folder: null, last: copy("2020-01-01T00:00:00+00:00", false) }), null],
    ["first copy still to come", status({}), null],
    ["a good copy yesterday", status({ last: copy("2026-03-09T08:00:00+00:00"), last_good: copy("2026-03-09T08:00:00+00:00") }), null],
    ["a good copy exactly 7 days ago", status({ last_good: copy("2026-03-03T12:00:00+00:00") }), null],
    ["a good copy 8 days ago", status({ last_good: copy("2026-03-02T08:00:00+00:00") }), "offsite.warnStale"],
    [
      "failures since a good copy 8 days ago",
      status({ last: copy("2026-03-10T08:00:00+00:00", false), last_good: copy("2026-03-02T08:00:00+00:00") }),
      "offsite.warnStale",
    ],
    ["only failures", status({ last: copy("2026-03-10T08:00:00+00:00", false) }), "offsite.warnNoGoodCopy"],
    [
      "the folder is gone, even with a fresh copy",
      status({ folder_missing: true, last_good: copy("2026-03-10T08:00:00+00:00") }),
      "offsite.warnFolderMissing",
    ],
    ["a time that does not read", status({ last_good: copy("yesterday") }), "offsite.warnStale"],
  ])("%s", (_, given, key) => {
    expect(offsiteWarning(given, now)?.key ?? null).toBe(key);
  });

  it("names the folder and the last good copy's time", () => {
    expect(offsiteWarning(status({ folder_missing: true }), now)?.params).toEqual({ folder: "/media/usb" });
    expect(offsiteWarning(status({ last_good: copy("2026-03-01T00:00:00+00:00") }), now)?.params?.when).toMatch(
      /^2026-0[23]-\d\d \d\d:\d\d:\d\d$/,
    );
  });
});

describe("off-site settings form", () => {
  it.each([
    ["relative folder", "media/usb", "pw", "pw", false, "offsite.folderNeeded"],
    ["no folder", "  ", "pw", "pw", true, "offsite.folderNeeded"],
    ["first set-up without a passphrase", "/media/usb", "", "", false, "archive.passphraseMissing"],
    ["a kept passphrase left as it is", "/media/usb", "", "", true, null],
    ["passphrases that differ", "/media/usb", "长城", "长城!", true, "archive.passphraseMismatch"],
    ["only the second given", "/media/usb", "", "x", true, "archive.passphraseMissing"],
    ["a new passphrase twice", " /media/usb ", "长城", "长城", false, null],
  ])("%s", (_, folder, passphrase, repeated, kept, problem) => {
    expect(offsiteFormProblem(folder, passphrase, repeated, kept)).toBe(problem);
  });

  it("offers the usual intervals and keeps one set elsewhere", () => {
    expect(intervalChoices(1)).toEqual([1, 2, 3, 7, 14]);
    expect(intervalChoices(5)).toEqual([1, 2, 3, 5, 7, 14]);
    expect(intervalText(1)).toEqual({ key: "offsite.daily" });
    expect(intervalText(7)).toEqual({ key: "offsite.weekly" });
    expect(intervalText(3)).toEqual({ key: "offsite.everyDays", params: { days: 3 } });
  });
});
