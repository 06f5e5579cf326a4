import { describe, expect, it } from "vitest";

import { backupKindKey, formatSize } from "./backups";

describe("backups", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "1.5 KB"],
    [49_152, "48 KB"],
    [10_189, "10 KB"],
    [1_258_291, "1.2 MB"],
    [5 * 1024 ** 3, "5 GB"],
    [3 * 1024 ** 4, "3072 GB"],
  ])("shows %i bytes as %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it("names each kind of copy", () => {
    expect([backupKindKey("daily"), backupKindKey("weekly"), backupKindKey("safety")]).toEqual([
      "settings.backupDaily",
      "settings.backupWeekly",
      "settings.backupSafety",
    ]);
  });
});
