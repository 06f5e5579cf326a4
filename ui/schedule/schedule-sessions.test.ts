import { describe, expect, it } from "vitest";

import {
  byTime,
  conflictingIds,
  conflicts,
  counters,
  firstConflict,
  loadedRange,
  stepCursor,
  timelineBlock,
  timelineLanes,
} from "./schedule-sessions";

const acu = (id: string, time: string | null, duration: number | null = 60, date = "2025-03-03") => ({
  id,
  kind: "acupuncture",
  scheduled_date: date,
  scheduled_time: time,
  duration_min: duration,
});

describe("loadedRange", () => {
  it("loads the whole month in month view, first and last day included", () => {
    expect(loadedRange("month", new Date(2025, 1, 14))).toEqual({ start: "2025-02-01", end: "2025-02-28" });
  });

  it("loads 30 days either side of the cursor in day view", () => {
    expect(loadedRange("day", new Date(2025, 2, 3))).toEqual({ start: "2025-02-01", end: "2025-04-02" });
  });
});

describe("stepCursor", () => {
  it("moves a day in day view and to the first of the month in month view", () => {
    expect(stepCursor("day", new Date(2025, 2, 31), 1)).toEqual(new Date(2025, 3, 1));
    expect(stepCursor("month", new Date(2025, 0, 31), 1)).toEqual(new Date(2025, 1, 1));
    expect(stepCursor("month", new Date(2025, 0, 31), -1)).toEqual(new Date(2024, 11, 1));
  });
});

describe("counters", () => {
  it("counts open sessions from today as upcoming, earlier ones as overdue, and done ones apart", () => {
    const rows = [
      { scheduled_date: "2025-03-02", completed_at: null },
      { scheduled_date: "2025-03-02", completed_at: "t" },
      { scheduled_date: "2025-03-03", completed_at: null },
      { scheduled_date: "2025-03-09", completed_at: null },
      { scheduled_date: "2025-03-09", completed_at: "t" },
    ];
    expect(counters(rows, "2025-03-03")).toEqual({ upcoming: 2, overdue: 1, done: 2 });
  });
});

describe("byTime", () => {
  it("orders by time as text with untimed sessions last", () => {
    const day = [acu("a", null), acu("b", "14:00"), acu("c", "09:30")];
    expect(byTime(day).map((s) => s.id)).toEqual(["c", "b", "a"]);
  });
});

describe("conflicts", () => {
  it.each([
    ["overlapping", acu("a", "09:00"), acu("b", "09:30", 30), true],
    ["touching", acu("a", "09:00"), acu("b", "10:00"), false],
    ["one inside the other", acu("a", "09:00", 120), acu("b", "09:15", 15), true],
    ["absent length counted as 60", acu("a", "09:00", null), acu("b", "09:59", 15), true],
    ["on other dates", acu("a", "09:00"), acu("b", "09:00", 60, "2025-03-04"), false],
    ["without a time", acu("a", null), acu("b", "09:00"), false],
    ["the same session", acu("a", "09:00"), acu("a", "09:00"), false],
    ["with a herb refill", acu("a", "09:00"), { ...acu("b", "09:00"), kind: "herb_refill" }, false],
  ])("%s: %s", (_, a, b, expected) => {
    expect(conflicts(a, b)).toBe(expected);
    expect(conflicts(b, a)).toBe(expected);
  });

  it("marks both sessions of an overlap and neither of a touching pair", () => {
    expect(conflictingIds([acu("a", "09:00"), acu("b", "09:30", 30)])).toEqual(new Set(["a", "b"]));
    expect(conflictingIds([acu("a", "09:00"), acu("b", "10:00")])).toEqual(new Set());
  });

  it("marks every session a long one overlaps, whatever the input order", () => {
    const day = [acu("late", "11:00", 30), acu("free", "13:00"), acu("long", "09:00", 180), acu("short", "09:30", 15), acu("untimed", null)];
    expect(conflictingIds(day)).toEqual(new Set(["long", "short", "late"]));
  });

  it("marks the same sessions as comparing every pair", () => {
    const day = Array.from({ length: 40 }, (_, i) =>
      acu(`s${i}`, `${String(8 + ((i * 7) % 12)).padStart(2, "0")}:${i % 2 ? "30" : "00"}`, 15 * (1 + (i % 5))),
    );
    const pairwise = new Set(day.filter((a) => day.some((b) => conflicts(a, b))).map((s) => s.id));
    expect(conflictingIds(day)).toEqual(pairwise);
  });

  it("finds the first loaded row a proposed slot overlaps, never the session itself", () => {
    const rows = [acu("mine", "09:00"), acu("other", "10:00"), acu("third", "10:15")];
    expect(firstConflict(acu("mine", "09:30"), rows)?.id).toBe("other");
    expect(firstConflict(acu("mine", "08:00"), rows)).toBeUndefined();
  });
});

describe("timelineLanes", () => {
  const lanes = (day: ReturnType<typeof acu>[]) => Object.fromEntries(timelineLanes(day));

  it("puts overlapping sessions side by side and touching ones in one column", () => {
    expect(lanes([acu("a", "09:00"), acu("b", "09:30", 30)])).toEqual({ a: { lane: 0, lanes: 2 }, b: { lane: 1, lanes: 2 } });
    expect(lanes([acu("a", "09:00"), acu("b", "10:00")])).toEqual({ a: { lane: 0, lanes: 1 }, b: { lane: 0, lanes: 1 } });
  });

  it("shares the width within a chain of overlaps only, reusing a column once it is free", () => {
    const day = [acu("c", "10:00"), acu("a", "09:00"), acu("b", "09:30"), acu("alone", "13:00"), acu("pickup", null), { ...acu("herb", "09:00"), kind: "herb_refill" }];
    expect(lanes(day)).toEqual({
      a: { lane: 0, lanes: 2 },
      b: { lane: 1, lanes: 2 },
      // a has ended when c starts.
      c: { lane: 0, lanes: 2 },
      alone: { lane: 0, lanes: 1 },
    });
  });

  it("gives the left column to the longer of two sessions starting together", () => {
    expect(lanes([acu("short", "09:00", 30), acu("long", "09:00", 90)])).toMatchObject({ long: { lane: 0 }, short: { lane: 1 } });
  });

  it("never puts two conflicting sessions in one column of a crowded day", () => {
    const day = Array.from({ length: 60 }, (_, i) =>
      acu(`s${i}`, `${String(8 + ((i * 5) % 12)).padStart(2, "0")}:${String((i * 15) % 60).padStart(2, "0")}`, 15 * (1 + (i % 6))),
    );
    const placed = timelineLanes(day);
    expect(placed.size).toBe(60);
    expect(Math.max(...[...placed.values()].map((at) => at.lanes))).toBeGreaterThan(2);
    for (const a of day) {
      const at = placed.get(a.id)!;
      expect(at.lane).toBeLessThan(at.lanes);
      for (const b of day) {
        if (!conflicts(a, b)) continue;
        const other = placed.get(b.id)!;
        expect(other.lane).not.toBe(at.lane);
        // One group: the same number of columns.
        expect(other.lanes).toBe(at.lanes);
      }
    }
  });
});

describe("timelineBlock", () => {
  it.each([
    ["07:30", 60, { top: -24, height: 46, showsLength: true }],
    ["07:00", 60, null],
    ["20:00", 60, null],
    ["19:30", 60, { top: 552, height: 46, showsLength: true }],
    ["09:00", 45, { top: 48, height: 34, showsLength: false }],
    ["09:00", 60, { top: 48, height: 46, showsLength: true }],
    ["10:15", null, { top: 108, height: 46, showsLength: true }],
  ])("a session at %s lasting %s minutes", (time, duration, block) => {
    expect(timelineBlock({ scheduled_time: time, duration_min: duration })).toEqual(block);
  });

  it("draws nothing for a session without a time", () => {
    expect(timelineBlock({ scheduled_time: null, duration_min: 60 })).toBeNull();
  });
});
