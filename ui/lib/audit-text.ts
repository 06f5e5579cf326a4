// How the activity log's entries read in the interface: the patient's History and the practice's
// Activity screen both show an entry as who, when, what, and each change as
// "Allergies: none → penicillin".

import type { AuditAction, AuditChange, AuditEntry, AuditRecordKind } from "../host/records";
import type { TextKey, Translate } from "../i18n/i18n";

// Labels the forms already use where they have one; the log's own otherwise.
const fieldKeys: Readonly<Record<string, TextKey>> = {
  name: "audit.field.name",
  first_name: "patient.field.firstName",
  last_name: "patient.field.lastName",
  dob: "patient.field.dob",
  gender: "patient.field.gender",
  constitution: "patient.field.constitution",
  allergies: "patient.field.allergies",
  notes: "patient.field.notes",
  phone: "patient.field.phone",
  email: "patient.field.email",
  address: "audit.field.address",
  medical_history: "audit.field.medical_history",
  emergency_contact: "audit.field.emergency_contact",
  insurance_id: "audit.field.insurance_id",
  insurance_policy: "audit.field.insurance_policy",
  insurance_group: "audit.field.insurance_group",
  insurance_plan_id: "audit.field.insurance_plan_id",
  insurance_card_front: "patient.field.cardFront",
  insurance_card_back: "patient.field.cardBack",
  date: "audit.field.date",
  time: "audit.field.time",
  duration_min: "audit.field.duration_min",
  chief_complaint: "audit.field.chief_complaint",
  symptoms: "audit.field.symptoms",
  tongue: "audit.field.tongue",
  pulse: "audit.field.pulse",
  diagnosis: "audit.field.diagnosis",
  treatment_plan: "audit.field.treatment_plan",
  pain_scale_pre: "audit.field.pain_scale_pre",
  pain_scale_post: "audit.field.pain_scale_post",
  treatment_start: "audit.field.treatment_start",
  treatment_end: "audit.field.treatment_end",
  icd10_codes: "audit.field.icd10_codes",
  cpt_codes: "audit.field.cpt_codes",
  insurer_id: "audit.field.insurer_id",
  report_draft: "audit.field.report_draft",
  report_draft_en: "audit.field.report_draft_en",
  created_visit_id: "audit.field.created_visit_id",
  started_on: "audit.field.started_on",
  ends_on: "audit.field.ends_on",
  status: "audit.field.status",
  formula_json: "audit.field.formula_json",
  acupoints_json: "audit.field.acupoints_json",
  acupuncture_cadence: "audit.field.acupuncture_cadence",
  herb_cadence_days: "audit.field.herb_cadence_days",
  sessions: "audit.field.sessions",
  session_time: "audit.field.session_time",
  session_duration_min: "audit.field.session_duration_min",
  plan_id: "audit.field.plan_id",
  kind: "audit.field.kind",
  scheduled_date: "audit.field.scheduled_date",
  scheduled_time: "audit.field.scheduled_time",
  completed_at: "audit.field.completed_at",
  file: "audit.field.file",
  sha256: "audit.field.sha256",
  backup: "audit.field.backup",
  clinic_name: "settings.clinicName",
  clinic_address: "audit.field.address",
  clinic_address_street: "settings.addressStreet",
  clinic_address_city: "settings.addressCity",
  clinic_address_state: "settings.addressState",
  clinic_address_zip: "settings.addressZip",
  clinic_phone: "settings.phone",
  clinic_fax: "settings.fax",
  provider_name: "audit.field.provider_name",
  provider_first_name: "settings.providerFirstName",
  provider_last_name: "settings.providerLastName",
  provider_credentials: "settings.credentials",
  npi_number: "settings.npi",
  state_license: "settings.license",
  tax_id: "settings.taxId",
  oa_submitter_id: "settings.oaSubmitterId",
  default_cpt_codes: "settings.defaultCpt",
};

export const auditActions: readonly AuditAction[] = ["created", "updated", "deleted", "viewed", "saved", "restored"];
export const auditRecordKinds: readonly AuditRecordKind[] = [
  "patient",
  "visit",
  "plan",
  "session",
  "clinic_profile",
  "insurance_card",
  "file",
  "database",
];

/** Values longer than this (a diagnosis, a report) are cut, with an ellipsis. */
export const VALUE_LIMIT = 80;

/** A field's label; a field this interface does not know shows its stored name. */
export function fieldLabel(field: string, t: Translate): string {
  const key = Object.hasOwn(fieldKeys, field) ? fieldKeys[field] : undefined;
  return key ? t(key) : field;
}

export function actionLabel(action: string, t: Translate): string {
  return (auditActions as readonly string[]).includes(action) ? t(`audit.action.${action as AuditAction}`) : action;
}

export function recordKindLabel(kind: string, t: Translate): string {
  return (auditRecordKinds as readonly string[]).includes(kind) ? t(`audit.kind.${kind as AuditRecordKind}`) : kind;
}

/** A stored value as the log shows it: "none" for an absent or empty one, long ones cut. */
export function valueText(value: string | null, t: Translate): string {
  if (value === null || value.trim() === "") return t("audit.none");
  const flat = value.replace(/\s+/g, " ");
  return flat.length > VALUE_LIMIT ? `${flat.slice(0, VALUE_LIMIT - 1)}…` : flat;
}

/** "Allergies: none → penicillin"; a value only added or only removed reads the same way. */
export function changeText(change: AuditChange, t: Translate): string {
  return `${fieldLabel(change.field, t)}: ${valueText(change.old, t)} → ${valueText(change.new, t)}`;
}

/** Every change of an entry, in the entry's order; one line when the stored list does not read. */
export function changeLines(entry: Pick<AuditEntry, "changes">, t: Translate): string[] {
  if (entry.changes === null) return [t("audit.unreadable")];
  return entry.changes.map((change) => changeText(change, t));
}

const two = (n: number) => String(n).padStart(2, "0");

/** The entry's UTC time as the computer's local "YYYY-MM-DD HH:MM:SS"; the stored text when it does not read. */
export function entryTime(at: string): string {
  const when = new Date(at);
  if (Number.isNaN(when.getTime())) return at;
  return (
    `${when.getFullYear()}-${two(when.getMonth() + 1)}-${two(when.getDate())} ` +
    `${two(when.getHours())}:${two(when.getMinutes())}:${two(when.getSeconds())}`
  );
}
