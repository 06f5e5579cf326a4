import { describe, expect, it } from "vitest";
import { fileSizeText, fileTimeText, folderOf } from "./claim-files";

describe("fileSizeText", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1_048_576, "1024.0 KB"],
  ])("writes %i bytes as %s", (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });
});

describe("folderOf", () => {
  it.each([
    ["/data/claims/p1/837P_Li_Wei_20250304.x12", "/data/claims/p1"],
    ["/report.pdf", "/report.pdf"],
    ["report.pdf", "report.pdf"],
  ])("takes the folder of %s", (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });
});

describe("fileTimeText", () => {
  it("writes the year, the short month, the day and the time to the minute", () => {
    const seconds = new Date(2025, 2, 4, 9, 7).getTime() / 1000;
    expect(fileTimeText(seconds, "en-US")).toBe("Mar 4, 2025, 09:07 AM");
  });
});
