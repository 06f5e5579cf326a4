import { describe, expect, it } from "vitest";

import { HostError } from "../host/bridge";
import {
  type FormValues,
  buildRecord,
  cardExtension,
  emptyValues,
  loadedAfterConflict,
  patientEdit,
  patientErrorText,
  namesGiven,
  storedValueText,
  takeSaved,
  valuesFromPatient,
} from "./patient-record";
import type { Patient } from "../host/records";

const values = (given: Partial<FormValues>): FormValues => ({ ...emptyValues(), ...given });

function storedPatient(fields: Partial<Patient>): Patient {
  const blank = Object.fromEntries(
    ["first_name", "last_name", "dob", "gender", "constitution", "allergies", "notes", "insurance_id",
      "insurance_policy", "insurance_group", "insurance_plan_id", "phone", "email", "address",
      "medical_history", "emergency_contact", "insurance_card_front", "insurance_card_back"].map((k) => [k, null]),
  );
  return { ...blank, id: "p-1", name: "", created_at: "2025-01-01T00:00:00+00:00", ...fields } as Patient;
}

describe("buildRecord", () => {
  it("writes every key in the host's order, values as typed, JSON groups with all members", () => {
    const record = buildRecord(
      values({
        first_name: " Lan ",
        last_name: "Wei",
        dob: "1980-05-12",
        gender: "female",
        constitution: "Qi deficiency",
        allergies: "penicillin",
        notes: "prefers mornings",
        phone: "555-0100",
        email: "lan@example.com",
        street: "1 Main St",
        city: "Boston",
        state: "MA",
        zip: "02118",
        insurance_id: "ins-1",
        insurance_plan_id: "plan-1",
        insurance_policy: "POL-9",
        insurance_group: "GRP-3",
        chronic_conditions: "asthma",
        surgeries: "appendix",
        medications: "none",
        family_history: "diabetes",
        ec_name: "Ming",
        ec_phone: "555-0101",
        ec_relationship: "brother",
      }),
      { front: "p-1_front.png", back: "p-1_back.jpg" },
    );
    expect(Object.keys(record)).toEqual([
      "name", "first_name", "last_name", "dob", "gender", "constitution", "allergies", "notes", "phone",
      "email", "address", "insurance_id", "insurance_plan_id", "insurance_policy", "insurance_group",
      "medical_history", "emergency_contact", "insurance_card_front", "insurance_card_back",
    ]);
    expect(record.name).toBe(" Lan  Wei");
    expect(record.first_name).toBe(" Lan ");
    expect(record.address).toBe('{"street":"1 Main St","city":"Boston","state":"MA","zip":"02118"}');
    expect(record.medical_history).toBe(
      '{"chronic_conditions":"asthma","surgeries":"appendix","medications":"none","family_history":"diabetes"}',
    );
    expect(record.emergency_contact).toBe('{"name":"Ming","phone":"555-0101","relationship":"brother"}');
    expect(record.insurance_card_front).toBe("p-1_front.png");
  });

  it("keeps all four address members when only the city is filled", () => {
    expect(buildRecord(values({ city: "Boston" }), {}).address).toBe(
      '{"street":"","city":"Boston","state":"","zip":""}',
    );
  });

  it("leaves out empty texts and empty groups but always writes the name", () => {
    expect(buildRecord(values({ last_name: "Wei", phone: "" }), {})).toEqual({ name: "Wei", last_name: "Wei" });
    expect(buildRecord(emptyValues(), { front: null })).toEqual({ name: "" });
  });

  it.each([
    [{ first_name: "Lan", last_name: "Wei" }, "Lan Wei"],
    [{ first_name: "Lan" }, "Lan"],
    [{ last_name: "Wei" }, "Wei"],
    [{ first_name: " ", last_name: "Wei" }, "  Wei"],
  ])("joins %j into %j", (names, name) => {
    expect(buildRecord(values(names), {}).name).toBe(name);
  });
});

describe("valuesFromPatient", () => {
  it("unpacks the JSON groups and takes the plain fields as stored", () => {
    const filled = valuesFromPatient(
      storedPatient({
        first_name: "Lan",
        insurance_plan_id: "plan-1",
        address: '{"street":"1 Main St","city":"Boston","state":"MA","zip":"02118"}',
        emergency_contact: '{"name":"Ming","relationship":"brother"}',
      }),
    );
    expect(filled).toMatchObject({
      first_name: "Lan",
      last_name: "",
      insurance_plan_id: "plan-1",
      street: "1 Main St",
      zip: "02118",
      ec_name: "Ming",
      ec_phone: "",
      ec_relationship: "brother",
    });
  });

  it.each([["not json"], ["[1,2]"], ['"Boston"'], ["null"]])("opens a stored address %j with empty fields", (address) => {
    const filled = valuesFromPatient(storedPatient({ address }));
    expect([filled.street, filled.city, filled.state, filled.zip]).toEqual(["", "", "", ""]);
  });

  it("opens a patient with a name but no first or last name with empty name fields, unsaveable until both are filled", () => {
    const filled = valuesFromPatient(storedPatient({ name: "Lan Wei" }));
    expect([filled.first_name, filled.last_name]).toEqual(["", ""]);
    expect(namesGiven(filled)).toBe(false);
    const completed = { ...filled, first_name: "Lan", last_name: "Wei-Zhang" };
    expect(namesGiven(completed)).toBe(true);
    expect(buildRecord(completed, {}).name).toBe("Lan Wei-Zhang");
  });

  it("gives back what buildRecord packed", () => {
    const typed = values({ first_name: "Lan", last_name: "Wei", city: "Boston", surgeries: "knee", ec_phone: "1" });
    const record = buildRecord(typed, {});
    expect(valuesFromPatient(storedPatient(record))).toEqual(typed);
  });
});

describe("namesGiven", () => {
  it.each([
    ["Lan", "Wei", true],
    ["Lan", "   ", false],
    ["", "Wei", false],
    [" L", "W ", true],
  ])("first %j last %j: %s", (first_name, last_name, ok) => {
    expect(namesGiven(values({ first_name, last_name }))).toBe(ok);
  });
});

describe("cardExtension", () => {
  it.each([
    ["scan.front.PNG", "PNG"],
    ["card.jpeg", "jpeg"],
    ["scan", "scan"],
    ["scan.", "jpg"],
    [".png", "png"],
  ])("%s → %s", (name, extension) => {
    expect(cardExtension(name)).toBe(extension);
  });
});

describe("patientErrorText", () => {
  it("shows the host's message as it came and other errors with their type", () => {
    expect(patientErrorText(new HostError("database is locked"))).toBe("database is locked");
    expect(patientErrorText(new Error("boom"))).toBe("Error: boom");
    expect(patientErrorText("plain")).toBe("plain");
  });
});

describe("patientEdit", () => {
  const loaded = storedPatient({ name: "Lan Wei", first_name: "Lan", last_name: "Wei", phone: "555-0100", email: "lan@x" });

  it("sends only the fields changed since loading, each with what was loaded", () => {
    const record = buildRecord(valuesFromPatient({ ...loaded, phone: "555-0142", allergies: "pollen" }), {});
    expect(patientEdit(loaded, record)).toEqual({
      data: { allergies: "pollen", phone: "555-0142" },
      base: { allergies: null, phone: "555-0100" },
    });
  });

  it("sends the name with the name parts, and an emptied field as an empty text", () => {
    const record = buildRecord(valuesFromPatient({ ...loaded, first_name: "Lanying", email: null }), {});
    expect(patientEdit(loaded, record)).toEqual({
      data: { name: "Lanying Wei", first_name: "Lanying", email: "" },
      base: { name: "Lan Wei", first_name: "Lan", email: "lan@x" },
    });
  });

  it("sends nothing for a form saved as loaded, even where it cannot show the stored text", () => {
    expect(patientEdit(loaded, buildRecord(valuesFromPatient(loaded), {}))).toEqual({ data: {}, base: {} });
    const odd = { ...loaded, address: "1 Main St, Boston", emergency_contact: '{"phone":"555","name":"Ming"}' };
    expect(patientEdit(odd, buildRecord(valuesFromPatient(odd), {}))).toEqual({ data: {}, base: {} });
  });
});

describe("after a conflict", () => {
  const loaded = storedPatient({ name: "Lan Wei", first_name: "Lan", last_name: "Wei", phone: "555-0100" });
  const conflict = {
    kind: "patient",
    id: "p-1",
    version: 2,
    changed_by: "front_desk",
    changed_at: null,
    fields: [
      { field: "phone", base: "555-0100", saved: "555-0199", yours: "555-0142" },
      { field: "address", base: null, saved: '{"street":"2 Elm","city":"Salem","state":"","zip":""}', yours: null },
      { field: "not_a_patient_field", base: null, saved: "x", yours: "y" },
    ],
  };

  it("takes the saved values as loaded, so that the next save is against them", () => {
    const next = loadedAfterConflict(loaded, conflict);
    expect(next.phone).toBe("555-0199");
    expect(next.address).toBe(conflict.fields[1].saved);
    expect(next).not.toHaveProperty("not_a_patient_field");
    expect(loaded.phone).toBe("555-0100");
    const record = buildRecord(values({ first_name: "Lan", last_name: "Wei", phone: "555-0142" }), {});
    expect(patientEdit(next, record).base).toMatchObject({ phone: "555-0199" });
  });

  it("puts a saved value into the form: one input, every member of a group, nothing for others", () => {
    const typed = values({ phone: "555-0142", street: "1 Main", city: "Boston" });
    expect(takeSaved(typed, "phone", "555-0199").phone).toBe("555-0199");
    expect(takeSaved(typed, "phone", null).phone).toBe("");
    const address = takeSaved(typed, "address", conflict.fields[1].saved);
    expect([address.street, address.city, address.state, address.zip]).toEqual(["2 Elm", "Salem", "", ""]);
    expect(takeSaved(typed, "name", "Other Name")).toBe(typed);
  });

  it("reads a group's stored text as its members, other values as they are", () => {
    expect(storedValueText("address", conflict.fields[1].saved)).toBe("2 Elm, Salem");
    expect(storedValueText("address", "not JSON")).toBe("");
    expect(storedValueText("phone", "555-0199")).toBe("555-0199");
    expect(storedValueText("phone", null)).toBe("");
  });
});
