import { describe, expect, it } from "vitest";

import { HostError } from "../host/bridge";
import {
  type FormValues,
  buildRecord,
  cardExtension,
  emptyValues,
  patientErrorText,
  namesGiven,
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
