import { afterEach, describe, expect, it } from "vitest";

import { invokeCommand } from "../host/bridge";
import { installFakeBridge } from "../testing/fake-bridge";
import { noteOutsideChange, writeCount } from "../host/host-changes";
import { keptUntilWritten, listSessionWindow, nextSessions, patientRoster } from "./patient-roster";

let bridge: ReturnType<typeof installFakeBridge>;
afterEach(() => bridge.uninstall());

const reads = (cmd: string) => bridge.calls.filter((call) => call.cmd === cmd).length;

describe("kept reads of the patient lists", () => {
  it("shares a read under way, keeps its answer, and reads afresh after a change", async () => {
    let names = ["Lan"];
    let version = 1;
    bridge = installFakeBridge({
      list_patient_summaries: () => names.map((name) => ({ id: name, name })),
      update_patient: () => true,
      get_data_version: () => version,
    });
    expect(patientRoster.last()).toBeUndefined();

    const [first, second] = await Promise.all([patientRoster.read(), patientRoster.read()]);
    expect(first).toBe(second);
    expect(reads("list_patient_summaries")).toBe(1);
    expect(patientRoster.last()).toEqual([{ id: "Lan", name: "Lan" }]);

    // Once answered, the next reader asks the host again.
    names = ["Lan", "Wei"];
    await patientRoster.read();
    expect(reads("list_patient_summaries")).toBe(2);

    // A change made while a read is under way: a reader after it does not join the old read.
    const before = patientRoster.read();
    await invokeCommand("update_patient", { id: "Lan", data: {} });
    names = ["Lan", "Wei", "Mei"];
    const after = patientRoster.read();
    expect(after).not.toBe(before);
    expect((await after).map((p) => p.name)).toEqual(["Lan", "Wei", "Mei"]);
    expect(patientRoster.last()).toHaveLength(3);

    // With both answers in, the one read after the change is kept, and current until the next change.
    await before;
    expect(patientRoster.last()).toHaveLength(3);
    const count = reads("list_patient_summaries");
    expect(await patientRoster.current()).toHaveLength(3);
    expect(reads("list_patient_summaries")).toBe(count);
    await invokeCommand("update_patient", { id: "Lan", data: {} });
    await patientRoster.current();
    expect(reads("list_patient_summaries")).toBe(count + 1);

    // A write by another process (a command line beside the window) moves the file's version.
    await patientRoster.current();
    expect(reads("list_patient_summaries")).toBe(count + 1);
    version = 2;
    names = ["Lan", "Wei", "Mei", "Bo"];
    expect(await patientRoster.current()).toHaveLength(4);
    expect(reads("list_patient_summaries")).toBe(count + 2);
  });

  it("reads afresh every time where the file's version is not known", async () => {
    bridge = installFakeBridge({
      list_patient_summaries: () => [{ id: "p1", name: "Lan" }],
      get_data_version: () => null,
    });
    await patientRoster.current();
    await patientRoster.current();
    expect(reads("list_patient_summaries")).toBe(2);
  });

  it("keeps answers per window and keeps the last good one when a read fails", async () => {
    let fail = false;
    bridge = installFakeBridge({
      list_next_sessions: ({ start }) => {
        if (fail) throw new Error("database is locked");
        return [{ patient_id: "p1", scheduled_date: start }];
      },
    });
    const march = { start: "2025-03-01", end: "2025-03-31" };
    const april = { start: "2025-04-01", end: "2025-04-30" };
    await nextSessions.read(march);
    expect(nextSessions.last(march)).toEqual([{ patient_id: "p1", scheduled_date: "2025-03-01" }]);
    expect(nextSessions.last(april)).toBeUndefined();

    fail = true;
    await expect(nextSessions.read(march)).rejects.toThrow("database is locked");
    expect(nextSessions.last(march)).toHaveLength(1);
    // A failed read is not kept as the one under way.
    fail = false;
    await expect(nextSessions.read(march)).resolves.toHaveLength(1);
  });

  it("keeps the answers of two windows asked in turn, read together or one after the other", async () => {
    bridge = installFakeBridge({
      list_next_sessions: ({ start }) => [{ patient_id: "p1", scheduled_date: start }],
      get_data_version: () => 7,
    });
    // The sidebar's month and the patients screen's two months, as a move to that screen asks them.
    const month = { start: "2025-03-01", end: "2025-03-31" };
    const twoMonths = { start: "2025-03-01", end: "2025-04-30" };
    await Promise.all([nextSessions.current(month), nextSessions.current(twoMonths)]);
    await nextSessions.current(month);
    await nextSessions.current(twoMonths);
    expect(reads("list_next_sessions")).toBe(2);
    expect(nextSessions.last(month)).toEqual([{ patient_id: "p1", scheduled_date: "2025-03-01" }]);
    expect(nextSessions.last(twoMonths)).toEqual([{ patient_id: "p1", scheduled_date: "2025-03-01" }]);

    // Days move on: the oldest windows are let go, the newest stay.
    const days = ["04", "05", "06", "07"].map((day) => ({ start: `2025-03-${day}`, end: "2025-04-30" }));
    for (const window of days) await nextSessions.read(window);
    expect(nextSessions.last(month)).toBeUndefined();
    expect(days.every((window) => nextSessions.last(window) !== undefined)).toBe(true);
  });
});

describe("pages kept until a write", () => {
  it.each([
    ["a read of any kind", () => invokeCommand("get_patient", { id: "p1" }), "kept"],
    ["a write of another record", () => invokeCommand("update_visit_billing", { visitId: "v1", data: {} }), "gone"],
    ["a change made outside the window", async () => noteOutsideChange(), "gone"],
  ] as const)("after %s, the page is %s", async (_, act, outcome) => {
    bridge = installFakeBridge({ get_patient: () => ({}), update_visit_billing: () => true });
    const pages = keptUntilWritten<string>();
    pages.keep("p1", "page", writeCount());
    expect(pages.get("p1")).toBe("page");
    await act();
    expect(pages.get("p1")).toBe(outcome === "kept" ? "page" : undefined);
  });

  it("keeps no page whose read began before a write, and only the four newest", async () => {
    bridge = installFakeBridge({ delete_visit: () => true });
    const pages = keptUntilWritten<string>();
    const began = writeCount();
    await invokeCommand("delete_visit", { visitId: "v1" });
    pages.keep("p1", "read across the write", began);
    expect(pages.get("p1")).toBeUndefined();

    for (const id of ["p1", "p2", "p3", "p4", "p5"]) pages.keep(id, id, writeCount());
    expect(["p1", "p2", "p3", "p4", "p5"].map((id) => pages.get(id))).toEqual([undefined, "p2", "p3", "p4", "p5"]);
  });
});

describe("listSessionWindow", () => {
  it("runs from today to the day 60 days later, both local dates", () => {
    expect(listSessionWindow(new Date(2025, 0, 30, 8))).toEqual({ start: "2025-01-30", end: "2025-03-31" });
  });
});
