import { describe, expect, it } from "vitest";

import { currentPatientId, filterPatientsIgnoringCase, sessionWindow, sidebarShown } from "./sidebar-rules";

describe("sidebar rule", () => {
  it.each([
    ["/patients", true],
    ["/patients/detail", true],
    ["/patients/p1/visits/k1", true],
    ["/schedule", true],
    ["/patients/p1/visits", false],
    ["/patients/p1/visits/new", false],
    ["/consultation", false],
    ["/consultation/x", false],
    ["/visits", false],
    ["/visits/k1", false],
    ["/patientsx", false],
    ["/schedulex", false],
    ["/settings", false],
    ["/knowledge", false],
    ["/claim/files", false],
  ])("on %s shown is %s", (path, shown) => {
    expect(sidebarShown(path)).toBe(shown);
  });

  it.each([
    ["/patients/p1/visits/k1", "", "p1"],
    ["/patients/detail", "?id=p1", "p1"],
    ["/consultation", "?patient_id=p2", "p2"],
    ["/claim", "?id=p3&patient_id=p4", "p3"],
    ["/schedule", "", null],
    ["/patients", "", null],
  ])("on %s%s the current patient is %s", (path, search, id) => {
    expect(currentPatientId(path, search)).toBe(id);
  });
});

describe("sidebar filter", () => {
  const patients = [{ name: "Diana Ross" }, { name: "Bo Li" }, { name: "李兰" }];
  it.each([
    ["", ["Diana Ross", "Bo Li", "李兰"]],
    ["AN", ["Diana Ross"]],
    ["li", ["Bo Li"]],
    ["兰", ["李兰"]],
    ["zz", []],
  ])("with %j lists %j", (filter, names) => {
    expect(filterPatientsIgnoringCase(patients, filter).map((p) => p.name)).toEqual(names);
  });
});

describe("session window", () => {
  it.each([
    [new Date(2026, 0, 15, 23, 30), "2026-01-15", "2026-02-14"],
    [new Date(2026, 1, 10, 0, 5), "2026-02-10", "2026-03-12"],
    [new Date(2026, 11, 31, 12), "2026-12-31", "2027-01-30"],
  ])("the window from %s runs %s to %s", (now, start, end) => {
    expect(sessionWindow(now)).toEqual({ start, end });
  });
});
