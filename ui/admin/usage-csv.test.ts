import { afterEach, describe, expect, it, vi } from "vitest";

import type { Transaction } from "../cloud/types";
import { csvValue, usageCsv, usageCsvName } from "./usage-csv";

afterEach(() => {
  vi.unstubAllEnvs();
});

const charge = (changes: Partial<Transaction>): Transaction => ({
  id: 1,
  amount: -1,
  balance_after: 9,
  type: "diagnosis",
  description: "AI diagnosis",
  created_at: "2025-03-05T10:00:00+00:00",
  ...changes,
});

describe("usage CSV", () => {
  it("quotes every value, doubles inner quotes, and ends without a line feed or mark", () => {
    vi.stubEnv("TZ", "UTC");
    const text = usageCsv([
      charge({ description: 'Letter "appeal"', type: "letter" }),
      charge({ amount: -0.5, balance_after: 8.5, type: "translation", description: "" }),
    ]);
    expect(text).toBe(
      [
        '"Date","Time","Type","Amount","Balance After","Description"',
        '"2025-03-05","10:00","letter","-1.00","9.00","Letter ""appeal"""',
        '"2025-03-05","10:00","translation","-0.50","8.50",""',
      ].join("\n"),
    );
    expect(text.charCodeAt(0)).toBe(0x22);
  });

  it("writes only the header for an empty list", () => {
    expect(usageCsv([])).toBe('"Date","Time","Type","Amount","Balance After","Description"');
  });

  it("writes a positive amount with its sign and a missing description as empty", () => {
    vi.stubEnv("TZ", "UTC");
    const row = usageCsv([charge({ amount: 80, description: null as unknown as string })]).split("\n")[1];
    expect(row).toBe('"2025-03-05","10:00","diagnosis","+80.00","9.00",""');
  });

  it.each(["UTC", "America/Los_Angeles", "Asia/Shanghai", "Pacific/Kiritimati"])(
    "writes an entry of 23:30 local time on 5 March as that date and time in %s",
    (zone) => {
      vi.stubEnv("TZ", zone);
      const created_at = new Date(2025, 2, 5, 23, 30).toISOString();
      expect(usageCsv([charge({ created_at })]).split("\n")[1]).toMatch(/^"2025-03-05","23:30",/);
    },
  );
});

describe("values a spreadsheet would run", () => {
  it.each([
    ["=HYPERLINK(\"x\")", '"\'=HYPERLINK(""x"")"'],
    ["+1 credit bonus", "\"'+1 credit bonus\""],
    ["-refund", "\"'-refund\""],
    ["@SUM(A1)", "\"'@SUM(A1)\""],
    ["\tcmd", "\"'\tcmd\""],
    ["-1.00", '"-1.00"'],
    ["+80.00", '"+80.00"'],
    ["-.5", '"-.5"'],
    ["AI diagnosis = 1 credit", '"AI diagnosis = 1 credit"'],
  ])("%j is written %s", (value, written) => {
    expect(csvValue(value)).toBe(written);
  });

  it("defuses a description but keeps amounts numbers in the file", () => {
    vi.stubEnv("TZ", "UTC");
    const row = usageCsv([charge({ description: "=1+1", amount: -1 })]).split("\n")[1];
    expect(row).toBe('"2025-03-05","10:00","diagnosis","-1.00","9.00","\'=1+1"');
  });
});

it("names the file after the period", () => {
  expect(usageCsvName("2025-02-05", "2025-03-05")).toBe("usage_2025-02-05_2025-03-05.csv");
});
