import { describe, expect, it } from "vitest";

import { escapeText, foldLine, icsCalendar, utcStamp, zonedInstant } from "./ics";
import { initials, sessionEvents } from "./session-calendar";

const octets = (text: string) => new TextEncoder().encode(text).length;

describe("text values", () => {
  it.each([
    ["Acupuncture · L.W.", "Acupuncture · L.W."],
    ["Wei, Li", "Wei\\, Li"],
    ["a;b", "a\\;b"],
    ["back\\slash", "back\\\\slash"],
    ["two\nlines\r\nand\rmore", "two\\nlines\\nand\\nmore"],
  ])("%j is written %j", (text, escaped) => {
    expect(escapeText(text)).toBe(escaped);
  });
});

describe("line folding", () => {
  it.each([
    ["a short line", "SUMMARY:Acupuncture · L.W."],
    ["exactly 75 octets", `SUMMARY:${"x".repeat(67)}`],
    ["ASCII over several lines", `DESCRIPTION:${"y".repeat(200)}`],
    ["Chinese, three octets a character", `SUMMARY:针灸 · ${"张伟欧阳娜娜".repeat(8)}`],
    ["a four-octet character at the edge", `SUMMARY:${"x".repeat(66)}𠀋𠀋𠀋`],
  ])("%s: every line within 75 octets, no character split, unfolds to the original", (_, line) => {
    const folded = foldLine(line);
    const lines = folded.split("\r\n");
    for (const part of lines) expect(octets(part)).toBeLessThanOrEqual(75);
    lines.slice(1).forEach((part) => expect(part.startsWith(" ")).toBe(true));
    expect(lines.join("").includes("\uFFFD")).toBe(false);
    expect(folded.replaceAll("\r\n ", "")).toBe(line);
    expect(lines.length > 1).toBe(octets(line) > 75);
  });
});

describe("times", () => {
  it.each([
    // 9 March 2025: Los Angeles moves from UTC−8 to UTC−7 at 02:00.
    ["2025-03-09", "01:30", "20250309T093000Z"], // still standard time
    ["2025-03-09", "02:30", "20250309T103000Z"], // skipped by the clock: read as 03:30 daylight time
    ["2025-03-09", "09:00", "20250309T160000Z"], // daylight time
    ["2025-03-08", "09:00", "20250308T170000Z"],
    ["2025-11-02", "09:00", "20251102T170000Z"], // back to standard time
  ])("%s %s in America/Los_Angeles is %s", (date, time, utc) => {
    expect(utcStamp(zonedInstant(date, time, "America/Los_Angeles"))).toBe(utc);
  });

  it("ends a session that spans the clock change by its length, not by the wall clock", () => {
    const text = icsCalendar([{ uid: "s@velmora", summary: "x", date: "2025-03-09", time: "01:30", durationMin: 60 }], {
      name: "Velmora",
      now: new Date(Date.UTC(2025, 2, 1, 12)),
      timeZone: "America/Los_Angeles",
    });
    expect(text).toContain("DTSTART:20250309T093000Z\r\nDTEND:20250309T103000Z\r\n");
  });
});

describe("the calendar", () => {
  const sessions = [
    { id: "s1", kind: "acupuncture", patient_name: "Li Wei", scheduled_date: "2025-03-10", scheduled_time: "14:00", duration_min: 45 },
    { id: "s2", kind: "herb_refill", patient_name: "张伟", scheduled_date: "2025-03-11", scheduled_time: null, duration_min: null },
    { id: "s3", kind: "acupuncture", patient_name: "Ann O'Neil, Jr.", scheduled_date: "2025-03-12", scheduled_time: "09:00", duration_min: null },
  ];
  const texts = { acupuncture: "Acupuncture", herbPickup: "Herb pickup", fullNames: false };
  const write = (now: Date, fullNames = false) =>
    icsCalendar(sessionEvents(sessions, { ...texts, fullNames }), { name: "Velmora", now, timeZone: "America/Los_Angeles" });

  it("names patients by initials unless full names are asked for", () => {
    expect(sessionEvents(sessions, texts).map((e) => e.summary)).toEqual([
      "Acupuncture · L.W.",
      "Herb pickup · 张.",
      "Acupuncture · A.O.J.",
    ]);
    expect(sessionEvents(sessions, { ...texts, fullNames: true }).map((e) => e.summary)).toEqual([
      "Acupuncture · Li Wei",
      "Herb pickup · 张伟",
      "Acupuncture · Ann O'Neil, Jr.",
    ]);
    expect(write(new Date(), true)).toContain("SUMMARY:Acupuncture · Ann O'Neil\\, Jr.\r\n");
  });

  it.each([
    ["Li Wei", "L.W."],
    ["  li   wei ", "L.W."],
    ["欧阳 娜娜", "欧.娜."],
    ["张伟", "张."],
  ])("initials of %j are %j", (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it("keeps every UID across exports, and only the stamp changes", () => {
    const first = write(new Date(Date.UTC(2025, 2, 1)));
    const second = write(new Date(Date.UTC(2025, 2, 5)));
    const uids = (text: string) => text.split("\r\n").filter((line) => line.startsWith("UID:"));
    expect(uids(first)).toEqual(["UID:s1@velmora", "UID:s2@velmora", "UID:s3@velmora"]);
    expect(uids(second)).toEqual(uids(first));
    expect(second.replaceAll("20250305T000000Z", "20250301T000000Z")).toBe(first);
  });

  it("writes timed sessions in UTC with their length and pickups as all-day events, CRLF throughout", () => {
    const text = write(new Date(Date.UTC(2025, 2, 1)));
    expect(text).toContain("DTSTART:20250310T210000Z\r\nDTEND:20250310T214500Z\r\n");
    expect(text).toContain("DTSTART;VALUE=DATE:20250311\r\nDTEND;VALUE=DATE:20250312\r\n");
    expect(text).toContain("DTSTART:20250312T160000Z\r\nDTEND:20250312T170000Z\r\n"); // no length: 60 minutes
    expect(text.startsWith("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n")).toBe(true);
    expect(text.endsWith("END:VCALENDAR\r\n")).toBe(true);
    expect(text.replaceAll("\r\n", "").includes("\n")).toBe(false);
  });
});
