// Reads an .ics file with Python's icalendar (Debian python3-icalendar), a parser written
// independently of ours, for tests that hold the app's calendar file to the standard.
// Plain JavaScript for Node's modules; the types are in icalendar.d.mts.
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

const script = `
import json, sys
import icalendar

calendar = icalendar.Calendar.from_ical(open(sys.argv[1], "rb").read())
events = [
    {
        "uid": str(event["UID"]),
        "summary": str(event["SUMMARY"]),
        "start": event.decoded("DTSTART").isoformat(),
        "end": event.decoded("DTEND").isoformat(),
    }
    for event in calendar.walk("VEVENT")
]
print(json.dumps({"name": str(calendar.get("X-WR-CALNAME")), "events": events}, ensure_ascii=False))
`;

export async function readCalendarWithPython(path) {
  const { stdout } = await run("python3", ["-c", script, path]);
  return JSON.parse(stdout);
}

export function makeTempFolder() {
  return mkdtempSync(join(tmpdir(), "velmora-calendar-"));
}

export function removeFolder(folder) {
  rmSync(folder, { recursive: true, force: true });
}
