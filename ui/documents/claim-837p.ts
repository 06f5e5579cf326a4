// The 837 Professional claim file (ASC X12 005010X222A1) for one visit, addressed to the Office
// Ally clearinghouse. A pure function of the claim's values and a clock, so every segment can be
// checked in tests; the claim form checks the values first (claim-form.ts, claim-scrubber.ts).

import { centsText, lineCents, totalCents } from "./claim-money";
import { cleanX12 } from "./x12-text";

/** One diagnosis of the visit, as stored in its `icd10_codes`. */
export interface ClaimDiagnosis {
  code: string;
  description: string;
}

/** One service of the visit, as stored in its `cpt_codes`: `fee` is dollars per unit. */
export interface ClaimService {
  code: string;
  description: string;
  units: number;
  fee: number;
}

/** Everything a claim file is written from; every text as typed on the claim form. */
export interface ClaimInput {
  clinic_name: string;
  clinic_phone: string;
  npi_number: string;
  tax_id: string;
  oa_submitter_id: string;
  provider_first_name: string;
  provider_last_name: string;
  clinic_address_street: string;
  clinic_address_city: string;
  clinic_address_state: string;
  clinic_address_zip: string;
  first_name: string;
  last_name: string;
  /** YYYY-MM-DD */
  dob: string;
  gender: string;
  /** The member identifier. */
  insurance_policy: string;
  insurance_group: string;
  street: string;
  city: string;
  state: string;
  zip: string;
  payer_name: string;
  /** The Office Ally payer ID. */
  payer_id: string;
  /** YYYY-MM-DD */
  service_date: string;
  icd10_codes: readonly ClaimDiagnosis[];
  cpt_codes: readonly ClaimService[];
  prior_auth: string;
}

/** Office Ally's identifier as the receiver of every interchange. */
export const receiverId = "330897513";

/** Diagnoses beyond this many have no place in the claim's HI segment. */
export const maxClaimDiagnoses = 12;

const pad2 = (n: number) => String(n).padStart(2, "0");

/** "M", "F", or "U" for any other or no gender. */
export function sexCode(gender: string): "M" | "F" | "U" {
  const g = gender.toLowerCase();
  return g === "male" || g === "m" ? "M" : g === "female" || g === "f" ? "F" : "U";
}

/** "837P_{first}_{last}_{CCYYMMDD}.x12", every character of the names but ASCII letters and digits as "_". */
export function claimFileName(input: Pick<ClaimInput, "first_name" | "last_name" | "service_date">): string {
  const safe = (name: string) => name.replace(/[^A-Za-z0-9]/g, "_");
  const date = input.service_date.replaceAll("-", "");
  return `837P_${safe(input.first_name)}_${safe(input.last_name)}_${date}.x12`;
}

// Identifiers that are digits on the claim lose their separators (12-3456789, 94558-1234).
const withoutHyphens = (value: string) => cleanX12(value.replaceAll("-", ""));

/**
 * The claim text: segments ending in "~", one per line, no line feed after the last. `clock` is
 * read once for the envelope's date, time and control number, and once more for the claim number.
 */
export function write837p(input: ClaimInput, clock: () => Date): string {
  const now = clock();
  const ctrl = String(now.getTime() % 1_000_000_000).padStart(9, "0");
  const year = String(now.getFullYear()).padStart(4, "0");
  const date8 = `${year}${pad2(now.getMonth() + 1)}${pad2(now.getDate())}`;
  const date6 = date8.slice(2);
  const time = `${pad2(now.getHours())}${pad2(now.getMinutes())}`;
  const sub = cleanX12(input.oa_submitter_id);
  const tin = withoutHyphens(input.tax_id);
  const svc = withoutHyphens(input.service_date);
  const c = cleanX12;
  const state = (value: string) => cleanX12(value).toUpperCase();
  const isaId = (id: string) => id.slice(0, 15).padEnd(15, " ");
  const contact = c(`${input.provider_first_name} ${input.provider_last_name}`);
  const claimNumber = `TCM${clock().getTime() % 100_000_000}`;

  const body: string[][] = [
    ["ST", "837", "0001", "005010X222A1"],
    ["BHT", "0019", "00", `TCM${ctrl}`, date8, time, "CH"],
    ["NM1", "41", "2", c(input.clinic_name), "", "", "", "", "46", tin],
    ["PER", "IC", contact, "TE", input.clinic_phone.replace(/\D/g, "")],
    ["NM1", "40", "2", "Office Ally", "", "", "", "", "46", receiverId],
    ["HL", "1", "", "20", "1"],
    ["PRV", "BI", "PXC", "171100000X"],
    ["NM1", "85", "1", c(input.provider_last_name), c(input.provider_first_name), "", "", "", "XX",
      c(input.npi_number)],
    ["N3", c(input.clinic_address_street)],
    ["N4", c(input.clinic_address_city), state(input.clinic_address_state),
      withoutHyphens(input.clinic_address_zip)],
    ["REF", "EI", tin],
    ["HL", "2", "1", "22", "0"],
    ["SBR", "P", "18", c(input.insurance_group), "", "", "", "", "", "CI"],
    ["NM1", "IL", "1", c(input.last_name), c(input.first_name), "", "", "", "MI", c(input.insurance_policy)],
    ["N3", c(input.street)],
    ["N4", c(input.city), state(input.state), withoutHyphens(input.zip)],
    ["DMG", "D8", withoutHyphens(input.dob), sexCode(input.gender)],
    ["NM1", "PR", "2", c(input.payer_name), "", "", "", "", "PI", c(input.payer_id)],
    ["CLM", claimNumber, centsText(totalCents(input.cpt_codes)), "", "", "11:B:1", "Y", "A", "Y", "Y"],
  ];
  const priorAuth = c(input.prior_auth);
  if (priorAuth) body.push(["REF", "G1", priorAuth]);
  body.push([
    "HI",
    ...input.icd10_codes
      .slice(0, maxClaimDiagnoses)
      .map((dx, i) => `${i === 0 ? "ABK" : "ABF"}:${cleanX12(dx.code.replaceAll(".", ""))}`),
  ]);
  input.cpt_codes.forEach((line, i) => {
    body.push(
      ["LX", String(i + 1)],
      ["SV1", `HC:${c(line.code)}`, centsText(lineCents(line.units, line.fee)), "UN", String(line.units), "", "",
        "1"],
      ["DTP", "472", "D8", svc],
    );
  });
  body.push(["SE", String(body.length + 1), "0001"]);

  const segments: string[][] = [
    ["ISA", "00", " ".repeat(10), "00", " ".repeat(10), "30", isaId(sub), "30", isaId(receiverId), date6, time,
      "^", "00501", ctrl, "0", "P", ":"],
    ["GS", "HC", sub, receiverId, date8, time, ctrl, "X", "005010X222A1"],
    ...body,
    ["GE", "1", ctrl],
    ["IEA", "1", ctrl],
  ];
  return segments.map((elements) => `${elements.join("*")}~`).join("\n");
}
