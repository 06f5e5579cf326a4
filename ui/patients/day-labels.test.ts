import { describe, expect, it } from "vitest";

import { dayCount, dayLabel, dayTone, localDateAfter, localDateText } from "./day-labels";
import { lookup } from "../i18n/i18n";
import en from "../i18n/en.json";
import zh from "../i18n/zh.json";

const english = (count: number) => {
  const { key, params } = dayLabel(count);
  return lookup({ en, zh }, "en", key, params);
};

describe("local dates", () => {
  it("writes the local calendar date and counts days across month and year ends", () => {
    const evening = new Date(2024, 11, 31, 23, 30);
    expect(localDateText(evening)).toBe("2024-12-31");
    expect(localDateAfter(evening, 1)).toBe("2025-01-01");
    expect(localDateAfter(new Date(2024, 0, 30), 60)).toBe("2024-03-30");
    expect(localDateAfter(new Date(2025, 0, 30), 60)).toBe("2025-03-31");
  });
});

describe("dayCount", () => {
  it.each([
    ["2025-03-10", "2025-03-10", 0],
    ["2025-03-10", "2025-03-11", 1],
    ["2025-03-10", "2025-03-24", 14],
    ["2025-03-10", "2025-03-07", -3],
    ["2025-02-27", "2025-03-01", 2],
    ["2024-02-27", "2024-03-01", 3],
  ])("from %s to %s is %i", (today, date, count) => {
    expect(dayCount(today, date)).toBe(count);
  });

  it("gives nothing for a date that is not YYYY-MM-DD", () => {
    expect(dayCount("2025-03-10", "next week")).toBeNull();
    expect(dayCount("2025-03-10", "2025-3-11")).toBeNull();
  });
});

describe("dayLabel", () => {
  it.each([
    [-3, "3d overdue"],
    [0, "Today"],
    [1, "Tomorrow"],
    [2, "in 2d"],
    [6, "in 6d"],
    [7, "in 1w"],
    [13, "in 1w"],
    [14, "in 2w"],
    [60, "in 8w"],
  ])("labels %i days as %s", (count, text) => {
    expect(english(count)).toBe(text);
  });

  it("fills the Chinese texts with the same numbers", () => {
    const { key, params } = dayLabel(14);
    expect(lookup({ en, zh }, "zh", key, params)).toContain("2");
  });

  it.each([
    [-1, "warning"],
    [0, "warning"],
    [1, "warning"],
    [2, "neutral"],
    [30, "neutral"],
  ] as const)("colours %i days as %s", (count, tone) => {
    expect(dayTone(count)).toBe(tone);
  });
});
