// Reads an .ics file with Python's icalendar (Debian python3-icalendar), a parser written
// independently of ours, for tests that hold the app's calendar file to the standard.
// Plain JavaScript for Node's modules; the types are in icalendar.d.mts.
import { execFile } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
// Debian's package serves the system's interpreter; a python3 earlier in PATH (pyenv) lacks it.
export const python = existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3";

const script = `
import json, sys
import icalendar

raw = open(sys.argv[1], "rb").read()
calendar = icalendar.Calendar.from_ical(raw)
lines = raw.split(b"\\r\\n")
events = [
    {
        "uid": str(event["UID"]),
        "summary": str(event["SUMMARY"]),
        "start": event.decoded("DTSTART").isoformat(),
        "end": event.decoded("DTEND").isoformat(),
    }
    for event in calendar.walk("VEVENT")
]
print(json.dumps({
    "name": str(calendar.get("X-WR-CALNAME")),
    "events": events,
    "foldedLines": sum(1 for line in lines if line.startswith(b" ")),
    "longestLine": max(len(line) for line in lines),
}, ensure_ascii=False))
`;

export async function readCalendarWithPython(path) {
  const { stdout } = await run(python, ["-c", script, path]);
  return JSON.parse(stdout);
}

export function makeTempFolder() {
  return mkdtempSync(join(tmpdir(), "velmora-calendar-"));
}

export function removeFolder(folder) {
  rmSync(folder, { recursive: true, force: true });
}
