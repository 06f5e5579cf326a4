// Headings of the two month calendars (patient detail, schedule) and of the schedule's day.

import type { Locale } from "../i18n/i18n";

/**
 * "March 2025" in English; "2025年3月" in Chinese, or "2025 年 3 月" with `spaced` (the
 * schedule's larger heading).
 */
export function monthTitle(when: Date, locale: Locale, spaced = false): string {
  if (locale === "en") return when.toLocaleDateString("en-US", { month: "long", year: "numeric" });
  const gap = spaced ? " " : "";
  return `${when.getFullYear()}${gap}年${gap}${when.getMonth() + 1}${gap}月`;
}

/** "Monday, March 3, 2025" in English; "2025年3月3日星期一" in Chinese. */
export function fullDayTitle(when: Date, locale: Locale): string {
  return when.toLocaleDateString(locale === "en" ? "en-US" : "zh-CN", {
    weekday: "long",
    year: "numeric",
    month: "long",
    day: "numeric",
  });
}

/** The weekday heads of a Sunday-first week, from the dictionary's seven initials. */
export function weekdayHeads(initials: string): string[] {
  return Array.from(initials);
}
