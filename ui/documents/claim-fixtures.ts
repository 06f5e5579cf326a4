// A complete, valid claim for tests of the writer, the scrubber and the claim form.

import type { ClaimInput } from "./claim-837p";

export function sampleClaim(overrides: Partial<ClaimInput> = {}): ClaimInput {
  return {
    clinic_name: "Harmony Acupuncture",
    clinic_phone: "(707) 555-0142",
    npi_number: "1234567893",
    tax_id: "12-3456789",
    oa_submitter_id: "OA12345",
    provider_first_name: "Lin",
    provider_last_name: "Zhou",
    clinic_address_street: "1 Elm St",
    clinic_address_city: "Napa",
    clinic_address_state: "CA",
    clinic_address_zip: "945581234",
    first_name: "Mary Ann",
    last_name: "O'Neil",
    dob: "1980-07-15",
    gender: "Female",
    insurance_policy: "W123456789",
    insurance_group: "GRP001",
    street: "22 Oak Ave",
    city: "Sonoma",
    state: "CA",
    zip: "95476",
    payer_name: "Aetna",
    payer_id: "60054",
    service_date: "2025-03-04",
    icd10_codes: [
      { code: "M54.50", description: "Low back pain, unspecified" },
      { code: "G89.29", description: "Other chronic pain" },
    ],
    cpt_codes: [
      { code: "97810", description: "Acupuncture, initial 15 min", units: 1, fee: 80 },
      { code: "97811", description: "Acupuncture, each addl 15 min", units: 3, fee: 50 },
    ],
    prior_auth: "",
    ...overrides,
  };
}
