import { describe, expect, it, vi } from "vitest";
import type { ClinicProfile, Patient, Visit } from "../host/records";
import type { ClaimInput } from "./claim-837p";
import { sampleClaim } from "./claim-fixtures";
import {
  claimInputFrom,
  loadPayer,
  markedFields,
  readAddress,
  readServices,
  requiredFieldErrors,
} from "./claim-form";

const visit = {
  id: "v1",
  patient_id: "p1",
  date: "2025-03-04",
  icd10_codes: JSON.stringify([{ code: "M54.50", description: "Low back pain", rationale: "…" }]),
  cpt_codes: JSON.stringify([{ code: "97810", description: "Acupuncture", units: 1, fee: 80 }]),
} as Visit;

const patient = {
  id: "p1",
  name: "Mary Ann O'Neil",
  first_name: "Mary Ann",
  last_name: "O'Neil",
  dob: "1980-07-15",
  gender: "female",
  insurance_policy: "W1",
  insurance_group: null,
  insurance_id: "aetna",
  insurance_plan_id: "aetna-choice-pos-ii",
  address: JSON.stringify({ street: "22 Oak Ave", city: "Sonoma", state: "CA", zip: "95476" }),
} as Patient;

const profile = {
  clinic_name: "Harmony",
  clinic_address_zip: "94558",
  npi_number: "1234567893",
  tax_id: null,
} as ClinicProfile;

describe("claimInputFrom", () => {
  it("takes the clinic, the patient with their address, the payer and the visit's codes", () => {
    const input = claimInputFrom(visit, patient, profile, { name: "Aetna", id: "60054" });
    expect(input).toMatchObject({
      clinic_name: "Harmony",
      clinic_address_zip: "94558",
      npi_number: "1234567893",
      tax_id: "",
      clinic_phone: "",
      first_name: "Mary Ann",
      last_name: "O'Neil",
      gender: "female",
      insurance_group: "",
      street: "22 Oak Ave",
      zip: "95476",
      payer_name: "Aetna",
      payer_id: "60054",
      service_date: "2025-03-04",
      prior_auth: "",
      icd10_codes: [{ code: "M54.50", description: "Low back pain" }],
      cpt_codes: [{ code: "97810", description: "Acupuncture", units: 1, fee: 80 }],
    });
  });

  it("leaves the patient's fields empty without a patient or a profile", () => {
    const input = claimInputFrom(visit, null, null, { name: "", id: "" });
    expect([input.first_name, input.street, input.npi_number, input.clinic_name]).toEqual(["", "", "", ""]);
  });
});

describe("reading stored texts", () => {
  it.each([
    [null, []],
    ["not json", []],
    ['{"code":"97810"}', []],
    ['[null, 3, {"code":"97811","units":"2","fee":"45.5"}]', [{ code: "97811", description: "", units: 2, fee: 45.5 }]],
  ])("reads the CPT codes %j", (stored, services) => {
    expect(readServices(stored)).toEqual(services);
  });

  it("keeps a unit count that is not a number as NaN, for the scrubber to name", () => {
    expect(readServices('[{"code":"97810","units":"two","fee":80}]')[0].units).toBeNaN();
  });

  it.each([
    [null, { street: "", city: "", state: "", zip: "" }],
    ["Oak Ave", { street: "", city: "", state: "", zip: "" }],
    ['{"city":"Napa"}', { street: "", city: "Napa", state: "", zip: "" }],
  ])("reads the address %j", (stored, address) => {
    expect(readAddress(stored)).toEqual(address);
  });
});

describe("requiredFieldErrors", () => {
  const keys = (input: ClaimInput) => requiredFieldErrors(input).map((error) => error.key);

  it("passes a complete claim, and a field holding only spaces", () => {
    expect(keys(sampleClaim({ npi_number: " ", clinic_address_city: "  " }))).toEqual([]);
  });

  it("fails every rule of an empty claim, in the fixed order", () => {
    const empty = Object.fromEntries(
      Object.entries(sampleClaim()).map(([field, value]) => [field, typeof value === "string" ? "" : []]),
    ) as unknown as ClaimInput;
    expect(keys(empty)).toEqual([
      "claim.errorKey.npi",
      "claim.errorKey.taxId",
      "claim.errorKey.submitterId",
      "claim.errorKey.providerName",
      "claim.errorKey.clinicAddress",
      "claim.errorKey.clinicName",
      "claim.errorKey.clinicPhone",
      "claim.errorKey.patientName",
      "claim.errorKey.patientDob",
      "claim.errorKey.memberId",
      "claim.errorKey.patientAddress",
      "claim.errorKey.payerId",
      "claim.errorKey.payerName",
      "claim.errorKey.icd10",
      "claim.errorKey.cpt",
    ]);
  });

  it("does not ask for the service date, gender, group number or prior authorization", () => {
    expect(keys(sampleClaim({ service_date: "", gender: "", insurance_group: "", prior_auth: "" }))).toEqual([]);
  });

  it("marks every field of a failed rule, and those with a finding", () => {
    const errors = requiredFieldErrors(sampleClaim({ city: "" }));
    expect([...markedFields(errors, [{ field: "npi_number", message: "claim.check.npiDigits" }])]).toEqual([
      "street",
      "city",
      "state",
      "zip",
      "npi_number",
    ]);
  });
});

describe("loadPayer", () => {
  const plan = { id: "pl", name: "POS", insurer_id: "aetna", insurer_name: "Aetna" };
  const insurer = { id: "aetna", name: "Aetna Inc.", oa_payer_id: "60054" };
  const cloud = (fail = "") => ({
    getPlan: async (id: string) => (fail === "plan" ? Promise.reject(new Error("404")) : { ...plan, id }),
    getInsurer: async (id: string) => (fail === "insurer" ? Promise.reject(new Error("404")) : { ...insurer, id }),
  });

  it.each([
    ["the plan's insurer name and the insurer's payer ID", { insurance_plan_id: "pl", insurance_id: "x" }, "", {
      name: "Aetna",
      id: "60054",
    }],
    ["the insurer's name and payer ID without a plan", { insurance_plan_id: null, insurance_id: "aetna" }, "", {
      name: "Aetna Inc.",
      id: "60054",
    }],
    ["nothing when the plan is unknown", { insurance_plan_id: "pl", insurance_id: null }, "plan", { name: "", id: "" }],
    ["nothing when the insurer is unknown", { insurance_plan_id: "pl", insurance_id: null }, "insurer", {
      name: "",
      id: "",
    }],
    ["nothing without insurance", { insurance_plan_id: null, insurance_id: null }, "", { name: "", id: "" }],
  ])("gives %s", async (_, insurance, fail, payer) => {
    expect(await loadPayer(cloud(fail), insurance)).toEqual(payer);
  });

  it("asks nothing offline", async () => {
    const asked = vi.fn();
    const silent = { getPlan: asked, getInsurer: asked };
    expect(await loadPayer(silent, { insurance_plan_id: "pl", insurance_id: "aetna" }, true)).toEqual({ name: "", id: "" });
    expect(asked).not.toHaveBeenCalled();
  });
});
