// iCalendar (RFC 5545) text: one VCALENDAR of events, lines ended by CRLF, text values escaped
// and long lines folded at 75 octets. Timed events are written in UTC, so no VTIMEZONE is
// needed; the wall-clock time of a session is turned into UTC in the zone it was booked in.

export interface IcsEvent {
  /** Stays the same across exports, so a calendar program updates the event instead of adding one. */
  uid: string;
  summary: string;
  /** `YYYY-MM-DD`. */
  date: string;
  /** `HH:MM` wall-clock time in `timeZone`; none makes an all-day event. */
  time: string | null;
  durationMin: number;
}

/** Backslash, semicolon, comma and line breaks, escaped as a TEXT value requires. */
export function escapeText(text: string): string {
  return text
    .replace(/\\/g, "\\\\")
    .replace(/;/g, "\\;")
    .replace(/,/g, "\\,")
    .replace(/\r\n|\r|\n/g, "\\n");
}

const encoder = new TextEncoder();

/**
 * One content line folded into lines of at most 75 octets, each continuation starting with a
 * space; a character's UTF-8 bytes always stay on one line.
 */
export function foldLine(line: string): string {
  const lines: string[] = [];
  let current = "";
  let octets = 0;
  for (const char of line) {
    const size = encoder.encode(char).length;
    const room = lines.length === 0 ? 75 : 74; // a continuation's leading space takes one
    if (octets + size > room) {
      lines.push(current);
      current = "";
      octets = 0;
    }
    current += char;
    octets += size;
  }
  lines.push(current);
  return lines.join("\r\n ");
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** `YYYYMMDDTHHMMSSZ`. */
export function utcStamp(when: Date): string {
  return (
    `${pad(when.getUTCFullYear(), 4)}${pad(when.getUTCMonth() + 1)}${pad(when.getUTCDate())}` +
    `T${pad(when.getUTCHours())}${pad(when.getUTCMinutes())}${pad(when.getUTCSeconds())}Z`
  );
}

/** The zone's offset from UTC at `instant`, in milliseconds (negative west of Greenwich). */
function zoneOffset(instant: number, timeZone: string): number {
  const parts = new Intl.DateTimeFormat("en-US", {
    timeZone,
    hourCycle: "h23",
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
    second: "2-digit",
  }).formatToParts(new Date(instant));
  const part = (type: string) => Number(parts.find((p) => p.type === type)?.value);
  const wall = Date.UTC(part("year"), part("month") - 1, part("day"), part("hour"), part("minute"), part("second"));
  return wall - Math.floor(instant / 1000) * 1000;
}

/**
 * The instant a wall-clock time stands for in `timeZone`. A time the clock skips (02:30 on the
 * day summer time starts) is read as the same time after the skip (03:30), as calendar programs do.
 */
export function zonedInstant(date: string, time: string, timeZone: string): Date {
  const [year, month, day] = date.split("-").map(Number);
  const [hour, minute] = time.split(":").map(Number);
  const wall = Date.UTC(year, month - 1, day, hour, minute);
  const first = wall - zoneOffset(wall, timeZone);
  const second = wall - zoneOffset(first, timeZone);
  for (const guess of [second, first]) if (guess + zoneOffset(guess, timeZone) === wall) return new Date(guess);
  return new Date(Math.max(first, second));
}

function nextDay(date: string): string {
  const [year, month, day] = date.split("-").map(Number);
  return new Date(Date.UTC(year, month - 1, day + 1)).toISOString().slice(0, 10);
}

const dateValue = (date: string) => date.replaceAll("-", "");

function eventLines(event: IcsEvent, stamp: string, timeZone: string): string[] {
  const when = event.time
    ? (() => {
        const start = zonedInstant(event.date, event.time, timeZone);
        const end = new Date(start.getTime() + event.durationMin * 60_000);
        return [`DTSTART:${utcStamp(start)}`, `DTEND:${utcStamp(end)}`];
      })()
    : [`DTSTART;VALUE=DATE:${dateValue(event.date)}`, `DTEND;VALUE=DATE:${dateValue(nextDay(event.date))}`];
  return ["BEGIN:VEVENT", `UID:${escapeText(event.uid)}`, `DTSTAMP:${stamp}`, ...when, `SUMMARY:${escapeText(event.summary)}`, "END:VEVENT"];
}

export interface CalendarOptions {
  /** The calendar's name in calendar programs. */
  name: string;
  /** When the file is written; every event's DTSTAMP. */
  now: Date;
  /** The zone the sessions' times are booked in (the computer's own). */
  timeZone: string;
}

/** The whole `.ics` file. */
export function icsCalendar(events: readonly IcsEvent[], options: CalendarOptions): string {
  const stamp = utcStamp(options.now);
  const lines = [
    "BEGIN:VCALENDAR",
    "VERSION:2.0",
    "PRODID:-//Velmora//Schedule//EN",
    "CALSCALE:GREGORIAN",
    "METHOD:PUBLISH",
    `X-WR-CALNAME:${escapeText(options.name)}`,
    ...events.flatMap((event) => eventLines(event, stamp, options.timeZone)),
    "END:VCALENDAR",
  ];
  return lines.map(foldLine).join("\r\n") + "\r\n";
}
