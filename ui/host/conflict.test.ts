import { describe, expect, it } from "vitest";

import { HostError } from "./bridge";
import { parseConflict } from "./conflict";

const report = {
  kind: "patient",
  id: "p-1",
  version: 4,
  changed_by: "front_desk",
  changed_at: "2026-03-04T15:26:07.123+00:00",
  fields: [{ field: "phone", base: "555-0100", saved: "555-0199", yours: null }],
};

describe("parseConflict", () => {
  it("reads the host's report from an error, a thrown text or a message", () => {
    const text = `Conflict: ${JSON.stringify(report)}`;
    expect(parseConflict(new HostError(text))).toEqual(report);
    expect(parseConflict(text)).toEqual(report);
    expect(parseConflict(`Conflict: ${JSON.stringify({ ...report, changed_by: null, changed_at: null })}`)?.changed_by).toBeNull();
  });

  it.each([
    ["another failure", new HostError("FOREIGN KEY constraint failed")],
    ["no JSON after the word", "Conflict: the phone"],
    ["a JSON list", "Conflict: []"],
    ["a field without its name", `Conflict: ${JSON.stringify({ ...report, fields: [{ base: null, saved: null, yours: null }] })}`],
    ["a value that is not text", `Conflict: ${JSON.stringify({ ...report, fields: [{ ...report.fields[0], saved: 5 }] })}`],
    ["no version", `Conflict: ${JSON.stringify({ ...report, version: "4" })}`],
    ["the word not at the start", `Error: Conflict: ${JSON.stringify(report)}`],
    ["nothing", undefined],
  ])("answers null for %s", (_, failure) => {
    expect(parseConflict(failure)).toBeNull();
  });
});
