import { describe, expect, it } from "vitest";

import {
  type CoverageSession,
  type CoverageVisit,
  coverageMarks,
  coverageOnDate,
  isAcupunctureCpt,
  planCoverage,
  treatments,
  yearlyLimit,
} from "./coverage-count";

const acu = (id: string, date: string, done: boolean, time: string | null = "09:00"): CoverageSession => ({
  id,
  kind: "acupuncture",
  scheduled_date: date,
  scheduled_time: time,
  completed_at: done ? `${date}T10:00:00+00:00` : null,
});
const herb = (id: string, date: string): CoverageSession => ({ ...acu(id, date, false, null), kind: "herb_refill" });
const visit = (id: string, date: string, ...codes: string[]): CoverageVisit => ({
  id,
  date,
  cpt_codes: JSON.stringify(codes.map((code) => ({ code, units: 1, fee: 50 }))),
});
/** `count` done sessions, one a week from `first` (a Monday of 2025). */
const doneWeekly = (count: number, first = "2025-01-06") =>
  Array.from({ length: count }, (_, i) => {
    const day = new Date(`${first}T12:00:00Z`);
    day.setUTCDate(day.getUTCDate() + 7 * i);
    return acu(`done-${i}`, day.toISOString().slice(0, 10), true);
  });
const planned = (...dates: string[]) => dates;
const ids = (count: number) => new Set(Array.from({ length: count }, (_, i) => `planned-${i}`));

describe("plan coverage", () => {
  it.each([
    {
      name: "no limit shows nothing",
      limit: null,
      sessions: doneWeekly(18),
      visits: [],
      today: "2025-06-02",
      plan: planned("2025-06-02", "2025-06-05"),
      expected: null,
    },
    {
      name: "limit 20, 18 done, 6 planned: the last 4 fall past coverage from the 3rd",
      limit: 20,
      sessions: doneWeekly(18),
      visits: [],
      today: "2025-06-02",
      plan: planned("2025-06-02", "2025-06-05", "2025-06-09", "2025-06-12", "2025-06-16", "2025-06-19"),
      expected: { limit: 20, used: 18, past: 4, from: "2025-06-09" },
    },
    {
      name: "a plan across 31 December counts each year apart",
      limit: 20,
      sessions: doneWeekly(18),
      visits: [],
      today: "2025-12-22",
      plan: planned("2025-12-22", "2025-12-25", "2025-12-29", "2026-01-01", "2026-01-05", "2026-01-08"),
      expected: { limit: 20, used: 18, past: 1, from: "2025-12-29" },
    },
    {
      name: "completed visits billed as acupuncture count, others and session days do not",
      limit: 20,
      sessions: doneWeekly(15),
      visits: [
        visit("v1", "2025-05-01", "97810"),
        visit("v2", "2025-05-02", "97813", "97814"),
        visit("v3", "2025-05-03", "97140"), // massage only
        visit("v4", "2025-01-06", "97810"), // the day of a done session: the same treatment
        visit("v5", "2025-06-10", "97811"), // not yet happened
      ],
      today: "2025-06-02",
      plan: planned("2025-06-02", "2025-06-05", "2025-06-09"),
      expected: { limit: 20, used: 17, past: 0, from: null },
    },
    {
      name: "cancelled (deleted) sessions, missed ones and herb refills do not count",
      limit: 20,
      sessions: [...doneWeekly(18), acu("missed", "2025-05-30", false), herb("h1", "2025-06-03")],
      visits: [],
      today: "2025-06-02",
      plan: planned("2025-06-02", "2025-06-05", "2025-06-09"),
      expected: { limit: 20, used: 18, past: 1, from: "2025-06-09" },
    },
  ])("$name", ({ limit, sessions, visits, today, plan, expected }) => {
    const list = treatments(sessions, visits, today, plan);
    expect(planCoverage(limit, list, ids(plan.length), today)).toEqual(expected);
  });

  it("a session moved across the year's end leaves its old year and counts in the new one", () => {
    const before = [...doneWeekly(19), acu("s20", "2025-12-30", false), acu("s21", "2025-12-31", false)];
    const moved = before.map((s) => (s.id === "s20" ? { ...s, scheduled_date: "2026-01-02" } : s));
    const pastOf = (list: CoverageSession[]) =>
      [...coverageMarks(20, treatments(list, [], "2025-12-01"))].filter(([, mark]) => mark.past).map(([id]) => id);
    expect(pastOf(before)).toEqual(["s21"]);
    expect(pastOf(moved)).toEqual([]);
    expect(coverageMarks(20, treatments(moved, [], "2025-12-01")).get("s20")).toEqual({ number: 1, limit: 20, past: false });
  });

  it("cancelling a covered session moves coverage onto the first past one", () => {
    const sessions = [...doneWeekly(19), acu("s20", "2025-10-01", false), acu("s21", "2025-10-04", false)];
    const marksOf = (list: CoverageSession[]) => coverageMarks(20, treatments(list, [], "2025-09-01"));
    expect(marksOf(sessions).get("s21")?.past).toBe(true);
    expect(marksOf(sessions.filter((s) => s.id !== "s20")).get("s21")).toEqual({ number: 20, limit: 20, past: false });
  });

  it("orders a day's treatments by time, untimed last, and planned dates after stored ones", () => {
    const list = treatments(
      [acu("late", "2025-03-03", false, "15:00"), acu("early", "2025-03-03", false, "08:30"), acu("untimed", "2025-03-03", false, null)],
      [],
      "2025-03-01",
      ["2025-03-03"],
    );
    expect(list.map((t) => t.id)).toEqual(["early", "late", "untimed", "planned-0"]);
  });
});

describe("a visit's number", () => {
  const sessions = doneWeekly(21);
  it.each([
    ["2025-05-19", { number: 20, limit: 20, past: false }], // the 20th weekly session
    ["2025-05-26", { number: 21, limit: 20, past: true }],
    ["2025-05-27", null], // no treatment that day
  ])("on %s", (date, expected) => {
    expect(coverageOnDate(20, treatments(sessions, [], "2025-06-30"), date)).toEqual(expected);
  });

  it("is nothing without a limit", () => {
    expect(coverageOnDate(null, treatments(sessions, [], "2025-06-30"), "2025-05-26")).toBeNull();
  });
});

describe("codes and limits", () => {
  it.each([
    ["97810", true],
    ["97814", true],
    [" 97813 ", true],
    ["97809", false],
    ["97815", false],
    ["97140", false],
    ["", false],
  ])("%j is acupuncture: %s", (code, expected) => {
    expect(isAcupunctureCpt(code)).toBe(expected);
  });

  it.each([
    [{ session_limits: { max_per_year: 20 } }, 20],
    [{ session_limits: {} }, null],
    [{ session_limits: { max_per_year: 0 } }, null],
    [{}, null],
    [null, null],
  ])("limit of %j is %s", (plan, expected) => {
    expect(yearlyLimit(plan)).toBe(expected);
  });
});
