import { afterAll, describe, expect, it, vi } from "vitest";

import { lookup } from "../i18n/i18n";
import en from "../i18n/en.json";
import zh from "../i18n/zh.json";
import {
  addDays,
  dateWindow,
  dayCount,
  dayLabel,
  dayTone,
  localDateAfter,
  localDateText,
  monthGrid,
  monthRange,
  nextSessionMap,
  parseLocalDate,
} from "./dates";

// A zone with summer time, so a day of 23 or 25 hours shows up in the arithmetic. Set before the
// tables below build their dates.
vi.stubEnv("TZ", "America/New_York");
afterAll(() => {
  vi.unstubAllEnvs();
});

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

describe("the test zone", () => {
  it("has summer time", () => {
    expect(new Date(2025, 2, 9, 12).getTimezoneOffset()).toBe(240);
    expect(new Date(2025, 2, 8, 12).getTimezoneOffset()).toBe(300);
  });
});

describe("parseLocalDate", () => {
  it("reads a date as local midnight, never as UTC", () => {
    const date = parseLocalDate("2025-03-01")!;
    expect([date.getFullYear(), date.getMonth(), date.getDate(), date.getHours()]).toEqual([2025, 2, 1, 0]);
    expect(localDateText(date)).toBe("2025-03-01");
    expect(localDateText(parseLocalDate("0099-12-31")!)).toBe("0099-12-31");
  });

  it.each(["2025-02-30", "2025-13-01", "2025-00-10", "2025-3-1", "2025-03-01T00:00", "", "next week"])(
    "refuses %j",
    (text) => {
      expect(parseLocalDate(text)).toBeNull();
    },
  );
});

describe("day arithmetic across clock changes", () => {
  it.each([
    ["into summer time", new Date(2025, 2, 8, 23, 30), 1, "2025-03-09"],
    ["over the spring change", new Date(2025, 2, 1), 14, "2025-03-15"],
    ["over the autumn change", new Date(2025, 10, 2, 0, 30), 1, "2025-11-03"],
    ["backwards over the autumn change", new Date(2025, 10, 3), -1, "2025-11-02"],
    ["over both changes", new Date(2025, 0, 1), 364, "2025-12-31"],
  ])("adds days %s", (_, from, days, date) => {
    const after = addDays(from, days);
    expect(localDateText(after)).toBe(date);
    expect(after.getHours()).toBe(0);
    expect(dayCount(localDateText(from), date)).toBe(days);
  });

  it("gives a window from today to a later local date", () => {
    expect(dateWindow(new Date(2025, 2, 1, 23, 59), 30)).toEqual({ start: "2025-03-01", end: "2025-03-31" });
  });
});

describe("month grid", () => {
  it.each([
    // March 2025 starts on a Saturday, February 2026 on a Sunday, May 2024 on a Wednesday.
    [new Date(2025, 2, 20), 6, 31, "2025-03-01", "2025-03-31"],
    [new Date(2026, 1, 1), 0, 28, "2026-02-01", "2026-02-28"],
    [new Date(2024, 1, 29), 4, 29, "2024-02-01", "2024-02-29"],
    [new Date(2024, 4, 31, 23, 59), 3, 31, "2024-05-01", "2024-05-31"],
  ])("for %s puts %i blanks before the 1st and then %i days", (when, blanks, days, first, last) => {
    const cells = monthGrid(when);
    expect(cells.slice(0, blanks)).toEqual(Array(blanks).fill(null));
    expect(cells[blanks]).toEqual({ date: first, day: 1 });
    expect(cells).toHaveLength(blanks + days);
    expect(cells.at(-1)).toEqual({ date: last, day: days });
    expect(monthRange(when)).toEqual({ start: first, end: last });
  });

  it("lists every day once, in order, through the clock change", () => {
    const dates = monthGrid(new Date(2025, 10, 15)).flatMap((cell) => (cell ? [cell.date] : []));
    expect(dates).toHaveLength(30);
    expect(new Set(dates).size).toBe(30);
    expect(dates.slice(0, 3)).toEqual(["2025-11-01", "2025-11-02", "2025-11-03"]);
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

describe("nextSessionMap", () => {
  const session = (id: string, patient_id: string, scheduled_date: string, completed_at: string | null = null) => ({
    id,
    patient_id,
    scheduled_date,
    completed_at,
  });

  it("takes the earliest open session per patient and skips completed ones", () => {
    const next = nextSessionMap([
      session("a", "p1", "2026-03-10"),
      session("b", "p1", "2026-03-10"),
      session("c", "p1", "2026-03-12"),
      session("d", "p2", "2026-03-05", "2026-03-05T10:00:00+00:00"),
      session("e", "p2", "2026-03-20"),
      session("f", "p3", "2026-03-09", "2026-03-09T10:00:00+00:00"),
      session("g", "p1", "2026-03-08"),
    ]);
    expect([...next].map(([patient, s]) => [patient, s.id])).toEqual([
      ["p1", "g"],
      ["p2", "e"],
    ]);
  });
});
