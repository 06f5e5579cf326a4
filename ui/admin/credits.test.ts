import { afterEach, describe, expect, it, vi } from "vitest";

import {
  amountTone,
  chargeLabel,
  creditText,
  defaultUsagePeriod,
  portalPath,
  signedCreditText,
  tierChip,
  transactionWhen,
  usageTypes,
} from "./credits";

afterEach(() => {
  vi.unstubAllEnvs();
});

describe("credit amounts", () => {
  it.each([
    [3, "3.00", "+3.00", "success"],
    [80, "80.00", "+80.00", "success"],
    [-0.5, "-0.50", "-0.50", "danger"],
    [0, "0.00", "0.00", "danger"],
  ])("%d reads %s, signed %s, in the %s colour", (amount, plain, signed, tone) => {
    expect(creditText(amount)).toBe(plain);
    expect(signedCreditText(amount)).toBe(signed);
    expect(amountTone(amount)).toBe(tone);
  });
});

describe("tier chip", () => {
  it.each([
    ["vip", "account.tierVip", "vip"],
    ["standard", "account.tierStandard", "standard"],
    ["free", "account.tierFree", "neutral"],
    ["enterprise", null, "neutral"],
  ])("%s has the label %s on the %s chip", (tier, label, tone) => {
    expect(tierChip(tier)).toEqual({ label, text: tier, tone });
  });
});

describe("charge types", () => {
  it("asks for every type the service charges, diagnosis and search first", () => {
    expect(usageTypes.split(",")).toEqual(["diagnosis", "tongue_analysis", "translation", "letter", "search"]);
  });

  it("names each known type and leaves others as they come", () => {
    expect(usageTypes.split(",").map(chargeLabel)).toEqual([
      "account.creditDiagnosis",
      "account.creditTongue",
      "account.creditRefine",
      "account.creditLetter",
      "account.creditSearch",
    ]);
    expect(chargeLabel("purchase")).toBeNull();
    expect(chargeLabel("toString")).toBeNull();
  });
});

describe("default usage period", () => {
  it.each([
    ["31 March 2025", new Date(2025, 2, 31), "2025-03-03", "2025-03-31"], // February has 28 days
    ["31 March 2024", new Date(2024, 2, 31), "2024-03-02", "2024-03-31"], // and 29 in a leap year
    ["5 March, late evening", new Date(2025, 2, 5, 23, 30), "2025-02-05", "2025-03-05"],
    ["15 January", new Date(2025, 0, 15), "2024-12-15", "2025-01-15"],
  ])("on %s proposes the period", (_, today, start, end) => {
    expect(defaultUsagePeriod(today)).toEqual({ start, end });
  });
});

describe("transaction time", () => {
  it.each(["UTC", "America/Los_Angeles", "Asia/Shanghai", "Pacific/Kiritimati"])(
    "shows the local date and time in %s",
    (zone) => {
      vi.stubEnv("TZ", zone);
      const created_at = new Date(2025, 2, 5, 23, 30).toISOString();
      expect(transactionWhen({ created_at }, "en")).toBe("Mar 5, 2025 23:30");
      expect(transactionWhen({ created_at }, "zh")).toBe("2025年3月5日 23:30");
    },
  );

  it("shows a text that is no timestamp as it came", () => {
    expect(transactionWhen({ created_at: "yesterday" }, "en")).toBe("yesterday");
  });
});

it("opens the account portal in the interface's language", () => {
  expect(portalPath("zh")).toBe("/zh/account");
  expect(portalPath("en")).toBe("/en/account");
});
