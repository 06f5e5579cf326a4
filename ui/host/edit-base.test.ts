import { describe, expect, it } from "vitest";

import type { EditConflict, FieldConflict } from "./conflict";
import { changedFields, fieldsToAsk, fieldsToTake, loadedBase, storedAfterConflict } from "./edit-base";

const keys = ["name", "phone", "cadence"] as const;
const loaded = { name: "Li Wei", phone: null, cadence: 2 };
const untouched = { name: "Li Wei", phone: undefined, cadence: 2 };

const field = (name: string, base: string | null, saved: string | null, yours: string | null): FieldConflict => ({
  field: name,
  base,
  saved,
  yours,
});

const conflict = (...fields: FieldConflict[]): EditConflict => ({
  kind: "plan",
  id: "plan1",
  version: 3,
  changed_by: "front_desk",
  changed_at: "2026-03-04T15:26:07.123+00:00",
  fields,
});

describe("changedFields", () => {
  it.each([
    ["nothing changed", { ...untouched }, {}, {}],
    ["a text changed", { ...untouched, name: "Li Wen" }, { name: "Li Wen" }, { name: "Li Wei" }],
    ["an empty field filled, its base null", { ...untouched, phone: "555" }, { phone: "555" }, { phone: null }],
    ["a field emptied, sent as empty text", { ...untouched, name: undefined }, { name: "" }, { name: "Li Wei" }],
    ["a number changed, its base the loaded number", { ...untouched, cadence: 3 }, { cadence: 3 }, { cadence: 2 }],
    ["an empty text where nothing was", { ...untouched, phone: "" }, {}, {}],
  ])("%s", (_, mine, data, base) => {
    expect(changedFields(keys, loaded, untouched, mine)).toEqual({ data, base });
  });

  it("compares with what the untouched screen writes, and takes the base from what was loaded", () => {
    // The stored text is one the form writes in another shape: left alone unless changed.
    const stored = { name: "  Li Wei" };
    expect(changedFields(["name"], stored, { name: "Li Wei" }, { name: "Li Wei" })).toEqual({ data: {}, base: {} });
    expect(changedFields(["name"], stored, { name: "Li Wei" }, { name: "Li" })).toEqual({
      data: { name: "Li" },
      base: { name: "  Li Wei" },
    });
  });
});

describe("loadedBase", () => {
  it("holds every field, an absent one as null", () => {
    expect(loadedBase(["name", "phone", "cadence", "email"] as const, loaded)).toEqual({
      name: "Li Wei",
      phone: null,
      cadence: 2,
      email: null,
    });
  });
});

describe("after a refusal", () => {
  const onlyTheirs = field("notes", "rest", "walk", "rest");
  const both = field("formula_json", "{}", '{"a":1}', '{"b":2}');
  const cleared = field("phone", "555", null, "556");

  it.each([
    ["only the other seat's field: nothing to ask, taken", [onlyTheirs], [], ["notes"]],
    ["both changed one field: asked, not taken before the answer", [both], ["formula_json"], []],
    ["mixed", [onlyTheirs, both, cleared], ["formula_json", "phone"], ["notes"]],
  ])("%s", (_, fields, asked, taken) => {
    const refused = conflict(...fields);
    expect(fieldsToAsk(refused)?.fields.map((f) => f.field) ?? []).toEqual(asked);
    expect(fieldsToTake(refused).map((f) => f.field)).toEqual(taken);
  });

  it("keeps the report's who and when for the fields asked", () => {
    expect(fieldsToAsk(conflict(onlyTheirs, both))).toEqual({ ...conflict(both) });
    expect(fieldsToAsk(conflict(onlyTheirs))).toBeNull();
  });

  it.each([
    ["every answer mine", { formula_json: "mine", phone: "mine" }, ["notes"]],
    ["one theirs", { formula_json: "theirs", phone: "mine" }, ["notes", "formula_json"]],
    ["all theirs", { formula_json: "theirs", phone: "theirs" }, ["notes", "formula_json", "phone"]],
  ] as const)("takes the untouched fields and those answered theirs: %s", (_, choices, taken) => {
    expect(fieldsToTake(conflict(onlyTheirs, both, cleared), choices).map((f) => f.field)).toEqual(taken);
  });

  it("gives the record as stored now: texts as saved, numbers as numbers, fields it lacks left out", () => {
    const record = { id: "plan1", notes: "rest" as string | null, acupuncture_cadence: 2, duration_min: 45 as number | null };
    const refused = conflict(
      field("notes", "rest", null, "walk"),
      field("acupuncture_cadence", "2", "4", "3"),
      field("duration_min", "45", null, "60"),
      field("phone", null, "555", "556"),
    );
    expect(storedAfterConflict(record, refused)).toEqual({
      id: "plan1",
      notes: null,
      acupuncture_cadence: 4,
      duration_min: null,
    });
    expect(record.notes).toBe("rest");
    // A record known only by the fields refused so far: the fields it may hold are named.
    expect(storedAfterConflict({}, refused, ["phone", "email"])).toEqual({ phone: "555" });
  });
});
