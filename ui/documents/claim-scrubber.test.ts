import { describe, expect, it } from "vitest";
import type { ClaimInput } from "./claim-837p";
import { sampleClaim } from "./claim-fixtures";
import { isValidNpi, scrubClaim } from "./claim-scrubber";

const today = "2025-03-10";
const findingsFor = (overrides: Partial<ClaimInput>) =>
  scrubClaim(sampleClaim(overrides), today).map(({ field, index, message }) =>
    index === undefined ? `${field}: ${message}` : `${field}[${index}]: ${message}`,
  );

describe("isValidNpi", () => {
  it.each([
    ["1234567893", true],
    ["1245319599", true],
    ["2000000002", true],
    ["1234567890", false],
    ["1245319598", false],
    ["3234567893", false],
    ["123456789", false],
    ["12345678930", false],
    ["12345678a3", false],
  ])("%s is %s", (npi, valid) => {
    expect(isValidNpi(npi)).toBe(valid);
  });
});

describe("scrubClaim", () => {
  it("finds nothing on a complete, well-formed claim", () => {
    expect(scrubClaim(sampleClaim(), today)).toEqual([]);
  });

  it.each<[string, Partial<ClaimInput>]>([
    ["a ZIP+4 with its hyphen", { clinic_address_zip: "94558-1234" }],
    ["a patient ZIP+4", { zip: "95476-0001" }],
    ["a state in lower case", { state: "ca", clinic_address_state: " ny " }],
    ["a territory", { state: "PR" }],
    ["a tax ID without its hyphen", { tax_id: "123456789" }],
    ["a phone with country punctuation", { clinic_phone: "707.555.0142" }],
    ["an accented name", { last_name: "García" }],
    ["a name with Chinese beside Latin letters", { first_name: "Wei 伟" }],
    ["a service date of today", { service_date: today }],
    ["a date of birth on the service date", { dob: "2025-03-04" }],
    ["a leap day", { dob: "2000-02-29" }],
    ["a free line", { cpt_codes: [{ code: "97810", description: "", units: 1, fee: 0 }] }],
    ["an HCPCS code and an ICD-10 code without its dot", {
      cpt_codes: [{ code: "G0283", description: "", units: 2, fee: 25 }],
      icd10_codes: [{ code: "M5450", description: "" }],
    }],
    ["empty fields (left to the required-field rules)", {
      npi_number: "", tax_id: "", clinic_address_zip: "", zip: "", dob: "", payer_id: "", last_name: "",
    }],
    ["a payer ID of letters", { payer_id: "BCBSF" }],
  ])("accepts %s", (_, overrides) => {
    expect(findingsFor(overrides)).toEqual([]);
  });

  it.each<[string, Partial<ClaimInput>, string[]]>([
    ["an NPI failing its check digit", { npi_number: "1234567890" }, ["npi_number: claim.check.npiCheckDigit"]],
    ["an NPI of nine digits", { npi_number: "123456789" }, ["npi_number: claim.check.npiDigits"]],
    ["an NPI starting with 3", { npi_number: "3234567893" }, ["npi_number: claim.check.npiDigits"]],
    ["a 5-digit billing ZIP", { clinic_address_zip: "94558" }, ["clinic_address_zip: claim.check.billingZip"]],
    ["a patient ZIP of 6 digits", { zip: "954761" }, ["zip: claim.check.zip"]],
    ["a tax ID of 8 digits", { tax_id: "12-345678" }, ["tax_id: claim.check.taxId"]],
    ["a tax ID with a space", { tax_id: "12 3456789" }, ["tax_id: claim.check.taxId"]],
    ["a state spelt out", { clinic_address_state: "California" }, ["clinic_address_state: claim.check.state"]],
    ["a state that does not exist", { state: "XX" }, ["state: claim.check.state"]],
    ["a phone without area code", { clinic_phone: "555-0142" }, ["clinic_phone: claim.check.phone"]],
    ["a submitter ID of 16 characters", { oa_submitter_id: "ABCDEFGHIJKLMNOP" }, ["oa_submitter_id: claim.check.submitterLength"]],
    ["February 30th", { dob: "1980-02-30" }, ["dob: claim.check.date"]],
    ["a US-style date", { dob: "07/15/1980" }, ["dob: claim.check.date"]],
    ["a missing service date", { service_date: "" }, ["service_date: claim.check.date"]],
    ["a service date in the future", { service_date: "2025-03-11" }, ["service_date: claim.check.serviceFuture"]],
    ["a birth after the service", { dob: "2025-03-05" }, ["dob: claim.check.dobAfterService"]],
    ["a payer ID with a space", { payer_id: "600 54" }, ["payer_id: claim.check.payerId"]],
    ["a payer name typed as the ID", { payer_id: "UnitedHealthcare" }, ["payer_id: claim.check.payerId"]],
    ["a Chinese patient last name", { last_name: "张" }, ["last_name: claim.check.patientLastNameLatin"]],
    ["a Chinese patient first name", { first_name: "伟" }, ["first_name: claim.check.patientFirstNameLatin"]],
    ["a provider name of spaces", { provider_first_name: "  " }, ["provider_first_name: claim.check.providerFirstNameLatin"]],
    ["a clinic name of punctuation", { clinic_name: "***" }, ["clinic_name: claim.check.clinicNameLatin"]],
    ["a payer name in Chinese", { payer_name: "平安保险" }, ["payer_name: claim.check.payerNameLatin"]],
    ["a city in Chinese", { city: "北京" }, ["city: claim.check.latinText"]],
    ["a member ID of delimiters only", { insurance_policy: "~*" }, ["insurance_policy: claim.check.latinText"]],
    ["units of zero, a fraction and a negative fee", {
      cpt_codes: [
        { code: "97810", description: "", units: 0, fee: 80 },
        { code: "97811", description: "", units: 1.5, fee: -5 },
      ],
    }, ["cpt_codes[0]: claim.check.units", "cpt_codes[1]: claim.check.units", "cpt_codes[1]: claim.check.fee"]],
    ["a fee that is not a number", { cpt_codes: [{ code: "97810", description: "", units: 1, fee: Number.NaN }] }, [
      "cpt_codes[0]: claim.check.fee",
    ]],
    ["procedure codes of the wrong shape", {
      cpt_codes: [
        { code: "9781", description: "", units: 1, fee: 1 },
        { code: "97810-GP", description: "", units: 1, fee: 1 },
      ],
    }, ["cpt_codes[0]: claim.check.cptCode", "cpt_codes[1]: claim.check.cptCode"]],
    ["diagnosis codes of the wrong shape", {
      icd10_codes: [
        { code: "M54.50", description: "" },
        { code: "M54.5.0", description: "" },
        { code: "5450", description: "" },
      ],
    }, ["icd10_codes[1]: claim.check.icd10Code", "icd10_codes[2]: claim.check.icd10Code"]],
  ])("finds %s", (_, overrides, findings) => {
    expect(findingsFor(overrides)).toEqual(findings);
  });

  it("lists findings in the order of the form's fields", () => {
    expect(
      findingsFor({ payer_id: "?", zip: "1", last_name: "张", npi_number: "1", provider_last_name: "王" }),
    ).toEqual([
      "provider_last_name: claim.check.providerLastNameLatin",
      "npi_number: claim.check.npiDigits",
      "last_name: claim.check.patientLastNameLatin",
      "zip: claim.check.zip",
      "payer_id: claim.check.payerId",
    ]);
  });

  it("names the code a service-line finding is about", () => {
    const [finding] = scrubClaim(sampleClaim({ cpt_codes: [{ code: "9781", description: "", units: 1, fee: 1 }] }), today);
    expect(finding.params).toEqual({ code: "9781" });
  });
});
