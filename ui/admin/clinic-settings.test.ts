import { describe, expect, it } from "vitest";

import {
  buildProfileUpdate,
  builtInCptRows,
  composeAddress,
  composeProviderName,
  draftsFromEntries,
  entriesFromDrafts,
  readCptRows,
  readFee,
  readUnits,
  textsFromProfile,
} from "./clinic-settings";

const address = (street: string, city: string, state: string, zip: string) => ({
  clinic_address_street: street,
  clinic_address_city: city,
  clinic_address_state: state,
  clinic_address_zip: zip,
});

describe("composed address and provider name", () => {
  it.each([
    [address("1 Elm St", "Napa", "", "94558"), "1 Elm St, Napa, 94558"],
    [address("1 Elm St", "Napa", "CA", "94558"), "1 Elm St, Napa, CA, 94558"],
    [address("", "Napa", "CA", ""), "Napa, CA"],
    [address("1 Elm St", "", "", ""), "1 Elm St"],
    [address("", "", "", ""), ""],
  ])("%j gives %j", (parts, expected) => {
    expect(composeAddress(parts)).toBe(expected);
  });

  it.each([
    ["Lan", "Wei", "Lan Wei"],
    ["Lan", "", "Lan"],
    ["", "Wei", "Wei"],
    ["", "", ""],
  ])("%j and %j give %j", (first, last, expected) => {
    expect(composeProviderName({ provider_first_name: first, provider_last_name: last })).toBe(expected);
  });
});

describe("reading the stored code list", () => {
  const stored = [{ code: "99203", description: "New patient", units: 2, fee: 45.5 }];
  it.each([
    [null, builtInCptRows],
    ["", builtInCptRows],
    ["not json", builtInCptRows],
    ['{"code":"97810"}', builtInCptRows],
    ["[]", builtInCptRows],
    [JSON.stringify(stored), stored],
  ])("%j gives its rows", (text, rows) => {
    expect(readCptRows(text)).toEqual(rows);
  });

  it("hands out copies of the built-in rows, so editing them changes nothing shared", () => {
    readCptRows(null)[0].fee = 1;
    expect(builtInCptRows[0].fee).toBe(80);
  });

  it.each([
    ["3", 3],
    ["0", 1],
    ["", 1],
    ["abc", 1],
    ["2.7", 2],
  ])("units typed as %j read %s", (text, units) => {
    expect(readUnits(text)).toBe(units);
  });

  it.each([
    ["45.5", 45.5],
    ["", 0],
    ["x", 0],
    ["80", 80],
  ])("fee typed as %j reads %s", (text, fee) => {
    expect(readFee(text)).toBe(fee);
  });
});

describe("the save record", () => {
  const texts = { ...textsFromProfile(null), clinic_name: "Jade Clinic", clinic_address_street: "1 Elm St", clinic_address_city: "Napa", clinic_address_zip: "94558", provider_first_name: "Lan", provider_last_name: "Wei", npi_number: "1234567890" };

  it("leaves empty texts out, composes address and name, and always sends the code list", () => {
    const update = buildProfileUpdate(texts, readCptRows(null));
    expect(Object.keys(update)).toEqual([
      "clinic_name",
      "clinic_address",
      "clinic_address_street",
      "clinic_address_city",
      "clinic_address_zip",
      "provider_name",
      "provider_first_name",
      "provider_last_name",
      "npi_number",
      "default_cpt_codes",
    ]);
    expect(update.clinic_address).toBe("1 Elm St, Napa, 94558");
    expect(update.provider_name).toBe("Lan Wei");
    expect(JSON.parse(update.default_cpt_codes!)).toEqual(builtInCptRows);
  });

  it("sends an empty table as an empty array and an empty form with the code list only", () => {
    expect(buildProfileUpdate(textsFromProfile(null), [])).toEqual({ default_cpt_codes: "[]" });
  });

  it("reads typed units and fees as numbers, members in code, description, units, fee order", () => {
    const drafts = [{ code: "97810", description: "Acu", units: "0", fee: "45.5" }, { code: "", description: "", units: "", fee: "" }];
    const text = buildProfileUpdate(textsFromProfile(null), entriesFromDrafts(drafts)).default_cpt_codes;
    expect(text).toBe(
      '[{"code":"97810","description":"Acu","units":1,"fee":45.5},{"code":"","description":"","units":1,"fee":0}]',
    );
  });

  it("shows stored numbers as text in the form", () => {
    expect(draftsFromEntries([{ code: "97810", description: "Acu", units: 3, fee: 50 }])).toEqual([
      { code: "97810", description: "Acu", units: "3", fee: "50" },
    ]);
  });
});
