// The clinic profile journeys seed when they need the paperwork's letterhead, provider and
// billing numbers: every field the documents and the claim file read.

export const harmonyClinic = {
  clinic_name: "Harmony Acupuncture",
  clinic_address_street: "1 Elm St",
  clinic_address_city: "Napa",
  clinic_address_state: "CA",
  clinic_address_zip: "94558",
  clinic_phone: "707-555-0142",
  provider_name: "Lin Zhou",
  provider_first_name: "Lin",
  provider_last_name: "Zhou",
  provider_credentials: "L.Ac.",
  npi_number: "1234567893",
  tax_id: "12-3456789",
  state_license: "AC-2231",
  oa_submitter_id: "OA12345",
};

/** Stores `harmonyClinic` through the app's own command. */
export function seedClinicProfile(app) {
  return app.invoke("upsert_clinic_profile", { data: harmonyClinic });
}
