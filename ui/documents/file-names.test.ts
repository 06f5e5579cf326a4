import { describe, expect, it } from "vitest";
import { documentFileName, utcDateText } from "./file-names";

describe("documentFileName", () => {
  it.each([
    ["Superbill", "Li Wei", "2026-03-04", "Superbill_Li_Wei_2026-03-04.pdf"],
    ["Clinical_Report", " Mary \t Ann  Lee", "2026-03-04", "Clinical_Report__Mary_Ann_Lee_2026-03-04.pdf"],
    ["SOAP", "张伟", "2026-03-04", "SOAP_张伟_2026-03-04.pdf"],
    ["Appeal_Letter", "A/B", "2026-03-04", "Appeal_Letter_A/B_2026-03-04.pdf"],
  ] as const)("%s for %j", (prefix, name, date, expected) => {
    expect(documentFileName(prefix, name, date)).toBe(expected);
  });

  it("dates by the UTC calendar", () => {
    expect(utcDateText(new Date("2026-12-31T23:30:00-05:00"))).toBe("2027-01-01");
  });
});
