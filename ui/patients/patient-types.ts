// Records the host exchanges for patients and their sessions, keys exactly as on the wire.

/** The nineteen writable fields of a patient, in the host's column order. */
export const patientFields = [
  "name",
  "first_name",
  "last_name",
  "dob",
  "gender",
  "constitution",
  "allergies",
  "notes",
  "insurance_id",
  "insurance_policy",
  "insurance_group",
  "insurance_plan_id",
  "phone",
  "email",
  "address",
  "medical_history",
  "emergency_contact",
  "insurance_card_front",
  "insurance_card_back",
] as const;

export type PatientField = (typeof patientFields)[number];

export type Patient = { id: string; name: string; created_at: string } & Record<
  Exclude<PatientField, "name">,
  string | null
>;

/** What `create_patient` takes (with `name`) and `update_patient` takes; absent keys are kept. */
export type PatientRecord = Partial<Record<PatientField, string>>;

export interface PlanSessionWithPatient {
  id: string;
  plan_id: string;
  patient_id: string;
  patient_name: string;
  kind: string;
  scheduled_date: string;
  scheduled_time: string | null;
  duration_min: number | null;
  completed_at: string | null;
  notes: string | null;
}

export type CardSide = "front" | "back";
