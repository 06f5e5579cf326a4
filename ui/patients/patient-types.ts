import type { Patient } from "../shell/host-records";

type PatientField = Exclude<keyof Patient, "id" | "created_at">;

/** What `create_patient` (with `name`) and `update_patient` take; an absent key keeps its value. */
export type PatientRecord = Partial<Record<PatientField, string>>;

export type CardSide = "front" | "back";
