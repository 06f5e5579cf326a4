import { describe, expect, it } from "vitest";
import { formatMoney, lineAmount, linesTotal } from "./money";

describe("money", () => {
  it.each([
    [150, "$150.00"],
    [0, "$0.00"],
    [1234567.5, "$1234567.50"],
    [0.1 + 0.2, "$0.30"],
    [80.005, "$80.01"],
    [-0.001, "$0.00"],
  ])("formats %s as %s", (amount, text) => {
    expect(formatMoney(amount)).toBe(text);
  });

  it("prices lines as units times fee and totals them", () => {
    const lines = [{ units: 3, fee: 50 }, { units: 1, fee: 80 }, { units: 2, fee: 12.25 }];
    expect(lineAmount(lines[0])).toBe(150);
    expect(formatMoney(linesTotal(lines))).toBe("$254.50");
    expect(linesTotal([])).toBe(0);
  });
});
