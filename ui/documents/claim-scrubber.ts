// The claim scrubber: what a clearinghouse's front-end edits or a 005010X222A1 validator would
// reject, found before the file is written. It checks the form of values that are present;
// missing values are the claim form's own required-field rules (claim-form.ts). Each finding
// names its field and says what to type; the form shows it beside the field and will not write
// the file while any remains.

import type { TextParams } from "../i18n/i18n";
import type { DictionaryKey } from "../i18n/keys";
import { parseLocalDate } from "../shell/dates";
import type { ClaimInput } from "./claim-837p";
import { cleanX12, holdsLatinLetter } from "./x12-text";

/** The text fields of a claim, as named on `ClaimInput`. */
export type ClaimTextField = {
  [K in keyof ClaimInput]: ClaimInput[K] extends string ? K : never;
}[keyof ClaimInput];

export interface ClaimFinding {
  field: ClaimTextField | "icd10_codes" | "cpt_codes";
  /** For a code list: the index of the code the finding is about. */
  index?: number;
  message: DictionaryKey;
  params?: TextParams;
}

/** The claim's fields in the order the claim form shows them. */
export const claimFieldOrder: readonly ClaimFinding["field"][] = [
  "provider_first_name",
  "provider_last_name",
  "clinic_name",
  "clinic_address_street",
  "clinic_address_city",
  "clinic_address_state",
  "clinic_address_zip",
  "clinic_phone",
  "npi_number",
  "tax_id",
  "oa_submitter_id",
  "first_name",
  "last_name",
  "dob",
  "gender",
  "insurance_policy",
  "insurance_group",
  "street",
  "city",
  "state",
  "zip",
  "payer_name",
  "payer_id",
  "prior_auth",
  "service_date",
  "icd10_codes",
  "cpt_codes",
];

// Names must keep a letter once cleaned; these say which name failed.
const nameMessages: [ClaimTextField, DictionaryKey][] = [
  ["provider_first_name", "claim.check.providerFirstNameLatin"],
  ["provider_last_name", "claim.check.providerLastNameLatin"],
  ["clinic_name", "claim.check.clinicNameLatin"],
  ["first_name", "claim.check.patientFirstNameLatin"],
  ["last_name", "claim.check.patientLastNameLatin"],
  ["payer_name", "claim.check.payerNameLatin"],
];

// Other texts written on the claim must keep something once cleaned.
const latinTextFields: ClaimTextField[] = [
  "clinic_address_street",
  "clinic_address_city",
  "oa_submitter_id",
  "insurance_policy",
  "insurance_group",
  "street",
  "city",
  "prior_auth",
];

// The state codes of the US Postal Service: states, DC, territories and military post offices.
const stateCodes = new Set(
  (
    "AL AK AZ AR CA CO CT DE DC FL GA HI ID IL IN IA KS KY LA ME MD MA MI MN MS MO MT NE NV NH NJ NM NY NC " +
    "ND OH OK OR PA RI SC SD TN TX UT VT VA WA WV WI WY AS FM GU MH MP PW PR VI AA AE AP"
  ).split(" "),
);

/**
 * True for a 10-digit NPI whose last digit is the Luhn check digit of "80840" and its first nine
 * digits, the check every payer runs.
 */
export function isValidNpi(npi: string): boolean {
  if (!/^[12]\d{9}$/.test(npi)) return false;
  const digits = `80840${npi.slice(0, 9)}`;
  let sum = 0;
  for (let i = 0; i < digits.length; i += 1) {
    // Doubling starts from the digit next to the check digit.
    let d = Number(digits[digits.length - 1 - i]);
    if (i % 2 === 0) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return (10 - (sum % 10)) % 10 === Number(npi[9]);
}

const digitsOnly = (value: string) => value.trim().replaceAll("-", "");

/** Everything on the claim a clearinghouse would reject, in the order of the form's fields. */
export function scrubClaim(input: ClaimInput, today: string): ClaimFinding[] {
  const findings: ClaimFinding[] = [];
  const typed = (field: ClaimTextField) => input[field] !== "";
  const find = (field: ClaimFinding["field"], message: DictionaryKey, more: Partial<ClaimFinding> = {}) =>
    findings.push({ field, message, ...more });

  for (const [field, message] of nameMessages) {
    if (typed(field) && !holdsLatinLetter(input[field])) find(field, message);
  }
  for (const field of latinTextFields) {
    if (typed(field) && cleanX12(input[field]) === "") find(field, "claim.check.latinText");
  }
  for (const field of ["clinic_address_state", "state"] as const) {
    if (typed(field) && !stateCodes.has(input[field].trim().toUpperCase())) find(field, "claim.check.state");
  }
  if (typed("clinic_address_zip") && !/^\d{9}$/.test(digitsOnly(input.clinic_address_zip))) {
    find("clinic_address_zip", "claim.check.billingZip");
  }
  if (typed("zip") && !/^(\d{5}|\d{9})$/.test(digitsOnly(input.zip))) find("zip", "claim.check.zip");
  if (typed("clinic_phone") && input.clinic_phone.replace(/\D/g, "").length !== 10) {
    find("clinic_phone", "claim.check.phone");
  }
  if (typed("npi_number")) {
    const npi = input.npi_number.trim();
    if (!/^[12]\d{9}$/.test(npi)) find("npi_number", "claim.check.npiDigits");
    else if (!isValidNpi(npi)) find("npi_number", "claim.check.npiCheckDigit");
  }
  if (typed("tax_id") && !/^\d{9}$/.test(digitsOnly(input.tax_id))) find("tax_id", "claim.check.taxId");
  if (cleanX12(input.oa_submitter_id).length > 15) find("oa_submitter_id", "claim.check.submitterLength");

  const dob = typed("dob") ? parseLocalDate(input.dob.trim()) : null;
  if (typed("dob") && !dob) find("dob", "claim.check.date");
  const service = parseLocalDate(input.service_date.trim());
  if (!service) find("service_date", "claim.check.date");
  else if (input.service_date.trim() > today) find("service_date", "claim.check.serviceFuture");
  if (dob && service && input.dob.trim() > input.service_date.trim()) find("dob", "claim.check.dobAfterService");

  if (typed("payer_id") && !/^[A-Za-z0-9]{3,10}$/.test(input.payer_id.trim())) find("payer_id", "claim.check.payerId");

  input.icd10_codes.forEach((dx, index) => {
    if (!/^[A-Z]\d[0-9A-Z](\.?[0-9A-Z]{1,4})?$/i.test(dx.code.trim())) {
      find("icd10_codes", "claim.check.icd10Code", { index, params: { code: dx.code } });
    }
  });
  input.cpt_codes.forEach((line, index) => {
    const params = { code: line.code };
    if (!/^[A-Z0-9]{5}$/i.test(line.code.trim())) find("cpt_codes", "claim.check.cptCode", { index, params });
    if (!Number.isInteger(line.units) || line.units < 1) find("cpt_codes", "claim.check.units", { index, params });
    if (!Number.isFinite(line.fee) || line.fee < 0) find("cpt_codes", "claim.check.fee", { index, params });
  });
  const rank = (finding: ClaimFinding) => claimFieldOrder.indexOf(finding.field);
  return findings.sort((a, b) => rank(a) - rank(b) || (a.index ?? 0) - (b.index ?? 0));
}
