import { afterEach, describe, expect, it } from "vitest";

import { lookup } from "../i18n/i18n";
import en from "../i18n/en.json";
import zh from "../i18n/zh.json";
import { fullDayTitle, monthTitle, weekdayHeads } from "../lib/calendar-text";
import { monthGrid } from "../shell/dates";
import { dayTone, sessionDots } from "./plan-calendar";

// Node reads TZ again whenever it is set, so one run can try several zones.
declare const process: { env: Record<string, string | undefined> };

const t = (locale: "en" | "zh") => (key: string) => lookup({ en, zh }, locale, key);
const plan = { started_on: "2025-03-03", ends_on: "2025-03-31" };

describe("dayTone", () => {
  it("marks today, then the plan's days with the end left out", () => {
    expect(dayTone("2025-03-10", "2025-03-10", plan)).toBe("today");
    expect(dayTone("2025-03-03", "2025-03-10", plan)).toBe("inPlan");
    expect(dayTone("2025-03-30", "2025-03-10", plan)).toBe("inPlan");
    expect(dayTone("2025-03-31", "2025-03-10", plan)).toBe("plain");
    expect(dayTone("2025-03-02", "2025-03-10", plan)).toBe("plain");
  });
});

describe("sessionDots", () => {
  const session = (id: string, kind: string, time: string | null, duration: number | null, done: boolean) => ({
    id,
    kind,
    scheduled_date: "2025-03-03",
    scheduled_time: time,
    duration_min: duration,
    completed_at: done ? "2025-03-03T10:00:00+00:00" : null,
  });

  it("shows three dots at most, with the tooltip in each language", () => {
    const day = [
      session("a", "acupuncture", "09:00", 60, true),
      session("b", "herb_refill", null, null, false),
      session("c", "acupuncture", "14:00", 45, false),
      session("d", "acupuncture", "16:00", 45, false),
    ];
    const dots = sessionDots(day, t("en"));
    expect(dots.map((d) => d.id)).toEqual(["a", "b", "c"]);
    expect(dots.map((d) => d.title)).toEqual([
      "2025-03-03 09:00 · Acu · 60min · done",
      "2025-03-03 · Herb",
      "2025-03-03 14:00 · Acu · 45min",
    ]);
    expect(dots.map((d) => d.label)).toEqual(["acupuncture 2025-03-03", "herb refill 2025-03-03", "acupuncture 2025-03-03"]);
    expect(sessionDots(day, t("zh"))[0].title).toBe("2025-03-03 09:00 · 针灸 · 60min · 已完成");
    expect(sessionDots(day, t("zh"))[1].title).toBe("2025-03-03 · 换方");
  });
});

describe("calendar headings", () => {
  it("names the month in each language", () => {
    expect(monthTitle(new Date(2025, 2, 15), "en")).toBe("March 2025");
    expect(monthTitle(new Date(2025, 2, 15), "zh")).toBe("2025年3月");
    expect(monthTitle(new Date(2025, 2, 15), "zh", true)).toBe("2025 年 3 月");
    expect(fullDayTitle(new Date(2025, 2, 3), "en")).toBe("Monday, March 3, 2025");
    expect(fullDayTitle(new Date(2025, 2, 3), "zh")).toBe("2025年3月3日星期一");
  });

  it("heads the week from Sunday in each language", () => {
    expect(weekdayHeads(t("en")("detail.weekdayInitials"))).toEqual(["S", "M", "T", "W", "T", "F", "S"]);
    expect(weekdayHeads(t("zh")("detail.weekdayInitials"))).toEqual(["日", "一", "二", "三", "四", "五", "六"]);
  });
});

describe("a session's cell in the month grid", () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  it.each(["Pacific/Auckland", "America/Los_Angeles", "UTC", "Asia/Kathmandu"])(
    "a session dated the 15th sits in the 15th's cell in %s",
    (timeZone) => {
      process.env.TZ = timeZone;
      const cells = monthGrid(new Date(2025, 2, 1));
      // March 2025 starts on a Saturday: six blanks, then the 1st.
      expect(cells.slice(0, 6)).toEqual(Array(6).fill(null));
      expect(cells.find((cell) => cell?.date === "2025-03-15")?.day).toBe(15);
      expect(cells.indexOf(cells.find((cell) => cell?.day === 15) ?? null)).toBe(6 + 14);
    },
  );
});
