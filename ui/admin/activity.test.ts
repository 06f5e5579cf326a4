import { describe, expect, it } from "vitest";

import { testAuditEntry } from "../testing/records";
import { ACTIVITY_PAGE, activityCsv, activityCsvName, activityQuery, noFilters } from "./activity";

const entry = testAuditEntry;

describe("activityQuery", () => {
  it("asks for one page and leaves out the filters left empty", () => {
    expect(activityQuery(noFilters, 0)).toEqual({ limit: ACTIVITY_PAGE, offset: 0 });
    expect(activityQuery({ ...noFilters, actor: "  doctor@example.com ", to: "2025-03-05" }, 2)).toEqual({
      limit: ACTIVITY_PAGE,
      offset: 2 * ACTIVITY_PAGE,
      actor: "doctor@example.com",
      to: "2025-03-05",
    });
    expect(activityQuery({ ...noFilters, action: "viewed", recordKind: "visit", from: "2025-03-01" }, 0)).toMatchObject({
      action: "viewed",
      recordKind: "visit",
      from: "2025-03-01",
    });
  });
});

describe("activityCsv", () => {
  it("writes a row per entry with each change's old and new value", () => {
    const csv = activityCsv([
      entry({
        changes: [
          { field: "phone", old: null, new: "555-0199" },
          { field: "allergies", old: "none", new: "penicillin" },
        ],
      }),
      entry({ seq: 2, action: "viewed", record_kind: "clinic_profile", patient_id: null, changes: null }),
    ]);
    expect(csv.split("\n")).toEqual([
      '"Time (UTC)","Person","Computer","Action","Record Kind","Record","Patient","Changes"',
      '"2025-03-04T15:26:07.123Z","doctor@example.com","clinic-pc","updated","patient","p1","p1","phone: (none) → 555-0199; allergies: none → penicillin"',
      '"2025-03-04T15:26:07.123Z","doctor@example.com","clinic-pc","viewed","clinic_profile","p1","","(unreadable)"',
    ]);
  });

  it("defuses values a spreadsheet would run as formulas", () => {
    const csv = activityCsv([
      entry({ actor: "=HYPERLINK(\"x\")", changes: [{ field: "notes", old: null, new: "+1" }] }),
      entry({ changes: [{ field: "name", old: null, new: "@SUM(A1)" }], record_id: "-2+3" }),
    ]);
    const rows = csv.split("\n").slice(1);
    expect(rows[0]).toContain('"\'=HYPERLINK(""x"")"');
    expect(rows[1]).toContain('"\'-2+3"');
    // A change list never starts a cell with a formula sign: it starts with the field's name.
    expect(rows[1]).toContain('"name: (none) → @SUM(A1)"');
  });

  it("names the file by the day of the export", () => {
    expect(activityCsvName("2025-03-05")).toBe("activity_2025-03-05.csv");
  });
});
