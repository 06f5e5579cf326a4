import { describe, expect, it } from "vitest";

import { dayCount, dayLabel, nextSessionMap } from "../shell/dates";
import { lookup } from "../i18n/i18n";
import en from "../i18n/en.json";
import zh from "../i18n/zh.json";
import type { Translate } from "../i18n/i18n";
import { ageInYears, factsLine, filterPatientsCaseSensitive, sessionChip } from "./patient-list";
import type { Patient, PlanSessionWithPatient } from "../host/records";

function patient(id: string, name: string): Patient {
  return { id, name, created_at: "2025-01-01T00:00:00+00:00" } as Patient;
}

function session(
  id: string,
  patientId: string,
  date: string,
  extra: Partial<PlanSessionWithPatient> = {},
): PlanSessionWithPatient {
  return {
    id,
    plan_id: "plan",
    patient_id: patientId,
    patient_name: patientId,
    kind: "acupuncture",
    scheduled_date: date,
    scheduled_time: null,
    duration_min: null,
    completed_at: null,
    notes: null,
    ...extra,
  };
}

describe("nextSessionMap", () => {
  it("keeps each patient's earliest open session and skips completed ones", () => {
    const next = nextSessionMap([
      session("done", "a", "2025-03-10", { completed_at: "2025-03-10T09:00:00+00:00" }),
      session("later", "a", "2025-03-20"),
      session("sooner", "a", "2025-03-13"),
      session("b1", "b", "2025-04-01", { kind: "herb_refill" }),
    ]);
    expect([...next].map(([p, s]) => [p, s.id])).toEqual([
      ["a", "sooner"],
      ["b", "b1"],
    ]);
  });

  it("keeps the first of two sessions on the same date", () => {
    const next = nextSessionMap([
      session("first", "a", "2025-03-12", { kind: "herb_refill" }),
      session("second", "a", "2025-03-12"),
    ]);
    expect(next.get("a")?.id).toBe("first");
  });

  it("labels a patient seen today with an open session in 3 days by the open one", () => {
    const next = nextSessionMap([
      session("today", "a", "2025-03-10", { completed_at: "2025-03-10T10:00:00+00:00" }),
      session("soon", "a", "2025-03-13"),
    ]);
    const count = dayCount("2025-03-10", next.get("a")!.scheduled_date)!;
    expect(dayLabel(count)).toEqual({ key: "patient.inDays", params: { n: 3 } });
  });

  it("has no entry for a patient with only completed sessions", () => {
    const next = nextSessionMap([session("s", "a", "2025-03-12", { completed_at: "2025-03-01T00:00:00+00:00" })]);
    expect(next.has("a")).toBe(false);
  });
});

describe("filterPatientsCaseSensitive", () => {
  const patients = [patient("1", "Li Wei"), patient("2", "Ming Zhao"), patient("3", "Lin Li")];
  const next = new Map([["2", session("s", "2", "2025-03-12")]]);
  const names = (search: string, filter: "all" | "upcoming" | "archived") =>
    filterPatientsCaseSensitive(patients, search, filter, next).map((p) => p.name);

  it.each([
    ["", "all", ["Li Wei", "Ming Zhao", "Lin Li"]],
    ["Li", "all", ["Li Wei", "Lin Li"]],
    ["li", "all", []],
    ["i W", "all", ["Li Wei"]],
    ["", "upcoming", ["Ming Zhao"]],
    ["Li", "upcoming", []],
    ["", "archived", ["Li Wei", "Ming Zhao", "Lin Li"]],
    ["Ming", "archived", ["Ming Zhao"]],
  ] as const)("search %j with filter %s shows %j", (search, filter, shown) => {
    expect(names(search, filter)).toEqual(shown);
  });
});

describe("ageInYears", () => {
  const now = new Date("2025-06-15T12:00:00Z");

  it.each([
    ["1980-06-14", 45],
    ["1980-06-16", 44],
    ["2025-06-01", 0],
    ["2000-02-29", 25],
  ])("born %s is %i", (dob, age) => {
    expect(ageInYears(dob, now)).toBe(age);
  });

  it.each([[null], [""], ["not a date"], ["1980-13-45"]])("%j gives no age", (dob) => {
    expect(ageInYears(dob, now)).toBeNull();
  });
});

describe("factsLine", () => {
  const now = new Date("2025-06-15T12:00:00Z");
  const inLocale =
    (locale: "en" | "zh"): Translate =>
    (key, params) =>
      lookup({ en, zh }, locale, key, params);
  const line = (fields: Partial<Patient>, locale: "en" | "zh" = "en") =>
    factsLine({ ...patient("1", "Lan"), gender: null, dob: null, ...fields }, now, inLocale(locale));

  it.each([
    [{ gender: "female", dob: "1980-06-14" }, "Female · 45y · 1980-06-14"],
    [{ gender: "male", dob: "not known" }, "Male · not known"],
    [{ gender: "other", dob: "1980-06-14" }, "45y · 1980-06-14"],
    [{ gender: "male" }, "Male"],
    [{}, ""],
  ] as [Partial<Patient>, string][])("%j reads %j", (fields, text) => {
    expect(line(fields)).toBe(text);
  });

  it("writes the age with the Chinese unit", () => {
    expect(line({ gender: "female", dob: "1980-06-14" }, "zh")).toBe("女 · 45岁 · 1980-06-14");
  });
});

describe("sessionChip", () => {
  it.each([
    ["acupuncture", "2025-03-11", { kind: "patient.acuChipShort", when: { key: "patient.tomorrowApt" }, tone: "warning" }],
    ["herb_refill", "2025-03-24", { kind: "patient.herbChipShort", when: { key: "patient.inWeeks", params: { n: 2 } }, tone: "neutral" }],
    ["moxibustion", "2025-03-10", { kind: "patient.herbChipShort", when: { key: "patient.todayApt" }, tone: "warning" }],
    ["acupuncture", "soon", { kind: "patient.acuChipShort", tone: "neutral" }],
  ])("a %s session on %s", (kind, date, chip) => {
    expect(sessionChip(session("s", "a", date, { kind }), "2025-03-10")).toEqual(chip);
  });
});
