import { describe, expect, it } from "vitest";

import { planPreview, weekOffsets } from "./plan-schedule";

const setup = (startedOn: string, weeks: number, acupunctureCadence: number, herbCadenceDays = 7) => ({
  startedOn,
  weeks,
  acupunctureCadence,
  herbCadenceDays,
});

describe("plan preview", () => {
  it("twice a week over 4 weeks from a Monday: Mondays and Thursdays, ending the Monday 4 weeks on", () => {
    const preview = planPreview(setup("2025-03-03", 4, 2), true)!;
    expect(preview.acupuncture).toEqual([
      "2025-03-03", "2025-03-06", "2025-03-10", "2025-03-13",
      "2025-03-17", "2025-03-20", "2025-03-24", "2025-03-27",
    ]);
    expect(preview.herbRefills).toEqual(["2025-03-03", "2025-03-10", "2025-03-17", "2025-03-24"]);
    expect(preview.endDate).toBe("2025-03-31");
  });

  it("three times a week over 2 weeks: days 0, 2, 4, 7, 9 and 11", () => {
    expect(planPreview(setup("2025-03-03", 2, 3), false)!.acupuncture).toEqual([
      "2025-03-03", "2025-03-05", "2025-03-07", "2025-03-10", "2025-03-12", "2025-03-14",
    ]);
  });

  it.each([
    ["weekly over 4 weeks", 4, 7, 4],
    ["biweekly over 6 weeks", 6, 14, 3],
    ["monthly over 4 weeks", 4, 28, 1],
    ["monthly over 8 weeks", 8, 28, 2],
    ["daily (0) over 2 weeks", 2, 0, 14],
  ])("refills %s: %#", (_, weeks, days, count) => {
    expect(planPreview(setup("2025-01-31", weeks, 1, days), true)!.herbRefills).toHaveLength(count);
  });

  it("has no refills without a formula", () => {
    expect(planPreview(setup("2025-03-03", 4, 2), false)!.herbRefills).toEqual([]);
  });

  it("crosses month and year ends on calendar days", () => {
    const preview = planPreview(setup("2025-12-29", 1, 3), true)!;
    expect(preview.acupuncture).toEqual(["2025-12-29", "2025-12-31", "2026-01-02"]);
    expect(preview.endDate).toBe("2026-01-05");
    expect(planPreview(setup("2024-02-26", 2, 2), false)!.acupuncture).toEqual([
      "2024-02-26", "2024-02-29", "2024-03-04", "2024-03-07",
    ]);
  });

  it("follows the host for values the set-up does not offer", () => {
    expect(weekOffsets(0)).toEqual([0, 3]);
    expect(weekOffsets(-1)).toEqual([0, 3]);
    expect(weekOffsets(5)).toEqual([0, 1, 2, 3, 4]);
    // Less than two weeks is one week.
    expect(planPreview(setup("2025-03-03", 0, 1), false)).toMatchObject({ acupuncture: ["2025-03-03"], endDate: "2025-03-10" });
    // Eight a week: the eighth day of the last week falls on the end date and is dropped.
    expect(planPreview(setup("2025-03-03", 1, 8), false)!.acupuncture).toHaveLength(7);
  });

  it("shows nothing while the start date is not a date", () => {
    expect(planPreview(setup("", 4, 2), true)).toBeNull();
    expect(planPreview(setup("2025-02-30", 4, 2), true)).toBeNull();
  });
});
