import assert from "node:assert/strict";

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

/** A patient with a front card picture and the claim file "理赔单.txt", made through the app's commands. */
export async function seedPatientWithFiles(app, name) {
  const patient = await app.invoke("create_patient", { data: { name } });
  await app.invoke("save_claim_file", { patientId: patient.id, filename: "理赔单.txt", content: "CMS-1500" });
  const card = await app.invoke("save_insurance_card", {
    patientId: patient.id,
    side: "front",
    extension: "png",
    fileBytes: [137, 80, 78, 71, 13, 10, 26, 10],
  });
  await app.invoke("update_patient", { id: patient.id, data: { insurance_card_front: card } });
  return patient;
}

/**
 * Waits until the practice holds exactly the one patient `name` (a restore under way replaces
 * them), then checks that its card picture and claim file came with it; answers the patient.
 */
export async function expectRestoredPatientWithFiles(app, name) {
  const names = async () => (await app.invoke("list_patients")).map((p) => p.name);
  await app.driver.wait(async () => (await names()).join() === name, 20000, "the restored patients");
  const [patient] = await app.invoke("list_patients");
  assert.deepEqual(
    (await app.invoke("list_claim_files", { patientId: patient.id })).map((c) => c.filename),
    ["理赔单.txt"],
  );
  assert.ok(await app.invoke("get_insurance_card_path", { patientId: patient.id, side: "front" }));
  return patient;
}
