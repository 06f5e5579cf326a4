// Host records for component and module tests: every column present, as the host answers them.

import type { AuditEntry, Visit } from "../host/records";

/** A visit with nothing recorded but its date and time; `fields` fills in the rest. */
export function testVisit(fields: Partial<Visit> = {}): Visit {
  return {
    id: "v1",
    patient_id: "p1",
    date: "2025-03-03",
    time: "09:00",
    duration_min: 60,
    chief_complaint: null,
    symptoms: null,
    tongue: null,
    pulse: null,
    diagnosis: null,
    treatment_plan: null,
    notes: null,
    pain_scale_pre: null,
    pain_scale_post: null,
    treatment_start: null,
    treatment_end: null,
    icd10_codes: null,
    cpt_codes: null,
    insurer_id: null,
    insurance_plan_id: null,
    report_draft: null,
    report_draft_en: null,
    created_at: "2025-03-03T09:00:00+00:00",
    ...fields,
  };
}

/** A change of a patient by "doctor@example.com" with no field listed; `fields` fills in the rest. */
export function testAuditEntry(fields: Partial<AuditEntry> = {}): AuditEntry {
  return {
    seq: 1,
    at: "2025-03-04T15:26:07.123Z",
    actor: "doctor@example.com",
    host: "clinic-pc",
    action: "updated",
    record_kind: "patient",
    record_id: "p1",
    patient_id: "p1",
    changes: [],
    ...fields,
  };
}
