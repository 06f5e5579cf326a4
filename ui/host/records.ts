// The host's records as the bridge carries them: snake_case keys, every key present, null when
// absent. Input records (`…Create`, `…Update`) may leave optional keys out; an absent or null key
// is read by the host as "not given". Mirrors src/models/*.h.

export interface Patient {
  id: string;
  name: string;
  first_name: string | null;
  last_name: string | null;
  dob: string | null;
  gender: string | null;
  constitution: string | null;
  allergies: string | null;
  notes: string | null;
  insurance_id: string | null;
  insurance_policy: string | null;
  insurance_group: string | null;
  insurance_plan_id: string | null;
  phone: string | null;
  email: string | null;
  address: string | null;
  medical_history: string | null;
  emergency_contact: string | null;
  insurance_card_front: string | null;
  insurance_card_back: string | null;
  created_at: string;
}

type PatientDetail = Exclude<keyof Patient, "id" | "name" | "created_at">;

/** `update_patient` patches: an absent or null key keeps the stored value. */
export type PatientUpdate = { name?: string | null } & Partial<Record<PatientDetail, string | null>>;

export type PatientCreate = PatientUpdate & { name: string };

export type CardSide = "front" | "back";

/**
 * A visit as the patient's page lists it: its diagnosis holds only the pattern and formula names
 * (`patterns[].pattern_name_cn/_en`, `herbal_treatment[].formula_name_cn/_en`).
 */
/** What the patient lists show of a patient. */
export type PatientSummary = Pick<Patient, "id" | "name" | "gender" | "dob" | "constitution" | "allergies" | "created_at">;

export type VisitSummary = Pick<Visit, "id" | "date" | "time" | "chief_complaint" | "diagnosis" | "created_at">;

export interface Visit {
  id: string;
  patient_id: string;
  date: string;
  time: string | null;
  duration_min: number | null;
  chief_complaint: string | null;
  symptoms: string | null;
  tongue: string | null;
  pulse: string | null;
  diagnosis: string | null;
  treatment_plan: string | null;
  notes: string | null;
  pain_scale_pre: number | null;
  pain_scale_post: number | null;
  treatment_start: string | null;
  treatment_end: string | null;
  icd10_codes: string | null;
  cpt_codes: string | null;
  insurer_id: string | null;
  insurance_plan_id: string | null;
  report_draft: string | null;
  report_draft_en: string | null;
  created_at: string;
}

export interface VisitCreate {
  patient_id: string;
  date: string;
  time?: string | null;
  duration_min?: number | null;
  chief_complaint?: string | null;
  symptoms?: string | null;
  tongue?: string | null;
  pulse?: string | null;
  notes?: string | null;
  pain_scale_pre?: number | null;
  insurer_id?: string | null;
  insurance_plan_id?: string | null;
}

/** `update_visit_billing` patches: an absent or null key keeps the stored value. */
export interface VisitBillingUpdate {
  pain_scale_pre?: number | null;
  pain_scale_post?: number | null;
  treatment_start?: string | null;
  treatment_end?: string | null;
  icd10_codes?: string | null;
  cpt_codes?: string | null;
  insurer_id?: string | null;
  insurance_plan_id?: string | null;
  report_draft?: string | null;
  report_draft_en?: string | null;
}

export interface TreatmentPlan {
  id: string;
  patient_id: string;
  created_visit_id: string;
  started_on: string;
  /** The first day after the plan. */
  ends_on: string;
  status: "active" | "superseded";
  formula_json: string | null;
  acupoints_json: string | null;
  acupuncture_cadence: number;
  herb_cadence_days: number;
  notes: string | null;
  created_at: string;
}

export interface TreatmentPlanCreate {
  patient_id: string;
  created_visit_id: string;
  started_on: string;
  weeks: number;
  formula_json?: string | null;
  acupoints_json?: string | null;
  acupuncture_cadence: number;
  herb_cadence_days: number;
  notes?: string | null;
  /** The time and length given to every generated acupuncture session. */
  visit_time?: string | null;
  visit_duration_min?: number | null;
}

export interface TreatmentPlanUpdate {
  id: string;
  formula_json?: string | null;
  acupoints_json?: string | null;
  acupuncture_cadence?: number | null;
  herb_cadence_days?: number | null;
  notes?: string | null;
  session_time?: string | null;
  session_duration_min?: number | null;
}

export interface PlanSession {
  id: string;
  plan_id: string;
  patient_id: string;
  /** "acupuncture" or "herb_refill" when the host made it; any text when added by a caller. */
  kind: string;
  scheduled_date: string;
  scheduled_time: string | null;
  duration_min: number | null;
  completed_at: string | null;
  notes: string | null;
}

export interface PlanSessionWithPatient extends PlanSession {
  patient_name: string;
}

/**
 * What counting covered treatments needs of some patients (those with a session in a range, or
 * one patient): their insurance, each one's newest visit naming a plan, and their visits and
 * acupuncture sessions (for a range, those in its calendar years).
 */
export type CoverageRecordSession = Pick<
  PlanSession,
  "id" | "plan_id" | "patient_id" | "kind" | "scheduled_date" | "scheduled_time" | "completed_at"
>;

export interface CoverageRecordsInRange {
  patients: Pick<Patient, "id" | "insurance_id" | "insurance_plan_id">[];
  plan_visits: (Pick<Visit, "patient_id" | "insurance_plan_id" | "insurer_id">)[];
  visits: Pick<Visit, "id" | "patient_id" | "date" | "cpt_codes">[];
  sessions: CoverageRecordSession[];
}

export interface ClinicProfileFields {
  clinic_name: string | null;
  clinic_address: string | null;
  clinic_address_street: string | null;
  clinic_address_city: string | null;
  clinic_address_state: string | null;
  clinic_address_zip: string | null;
  clinic_phone: string | null;
  clinic_fax: string | null;
  provider_name: string | null;
  provider_first_name: string | null;
  provider_last_name: string | null;
  provider_credentials: string | null;
  npi_number: string | null;
  state_license: string | null;
  tax_id: string | null;
  oa_submitter_id: string | null;
  default_cpt_codes: string | null;
}

export interface ClinicProfile extends ClinicProfileFields {
  id: string;
  updated_at: string;
}

/**
 * `upsert_clinic_profile` replaces: absent members are written as NULL. An edit with `base` writes
 * only the members named there; the others keep what is stored.
 */
export type ClinicProfileUpdate = Partial<ClinicProfileFields>;

/** One file of a patient's claim folder. */
export interface ClaimFileInfo {
  filename: string;
  path: string;
  size_bytes: number;
  /** The file's modification time, in seconds since the epoch. */
  created_at: number;
}

/** One copy of the database in the backup folder. */
export interface BackupInfo {
  /** Taken at start-up ("daily", and on Mondays "weekly"), or before a restore ("safety"). */
  kind: "daily" | "weekly" | "safety";
  filename: string;
  /** The UTC date in the file name, `YYYY-MM-DD`. */
  date: string;
  size_bytes: number;
}

/**
 * A clinic server as the seat's settings file names it (`config.json`'s "database" entry); the
 * password is never part of it.
 */
export interface ServerEntry {
  /** A host name, an address, or a Unix socket folder. */
  host: string | null;
  port: number | null;
  /** The database. */
  name: string | null;
  user: string | null;
  /** The clinic's CA certificate file, a full path. */
  caCertificate: string | null;
}

/** Where the practice is kept: now, and from the next start. */
export interface ClinicServerState {
  /** The server the running seat works on; null for this computer's own file. */
  in_use: ServerEntry | null;
  /** What the settings file names for the next start; null for this computer's file. */
  configured: ServerEntry | null;
  /** VELMORA_DATABASE_URL is set, and wins over the settings file. */
  from_environment: boolean;
}

/** What a successful connection test found. */
export interface ServerTest {
  /** Over TLS (a server on this computer's socket goes without). */
  encrypted: boolean;
  /** The practice's tables are there at this version's schema; false: the first start makes them. */
  ready: boolean;
}

/** One field of a record as an activity-log entry saw it change; null on the side it was absent. */
export interface AuditChange {
  field: string;
  old: string | null;
  new: string | null;
}

/** What the host records about a record of the practice. */
export type AuditAction = "created" | "updated" | "deleted" | "viewed" | "saved" | "restored";
export type AuditRecordKind =
  | "patient"
  | "visit"
  | "plan"
  | "session"
  | "clinic_profile"
  | "insurance_card"
  | "file"
  | "database";

/** One entry of the activity log. */
export interface AuditEntry {
  /** The entry's place in the chain, from 1. */
  seq: number;
  /** UTC, `2025-03-04T15:26:07.123Z`. */
  at: string;
  /** The signed-in account's e-mail, or "command line (user)" / "signed out (user)". */
  actor: string;
  /** The computer's host name. */
  host: string;
  action: AuditAction;
  record_kind: AuditRecordKind;
  record_id: string;
  patient_id: string | null;
  /** Null when the stored list does not read (only a tampered entry). */
  changes: AuditChange[] | null;
}

export interface AuditQuery {
  patientId?: string;
  actor?: string;
  action?: AuditAction;
  recordKind?: AuditRecordKind;
  /** UTC dates `YYYY-MM-DD`, both included. */
  from?: string;
  to?: string;
  /** 1–1000; 100 when absent. */
  limit?: number;
  offset?: number;
}

/** The chain check: `first_bad` is the place of the first entry changed, removed or moved. */
export interface AuditVerdict {
  ok: boolean;
  entries: number;
  first_bad: number | null;
}

/** What a practice archive holds, as its manifest lists it, and its size on disk. */
export interface ArchiveReport {
  manifest: {
    format: string;
    format_version: number;
    app_version: string;
    schema_version: number;
    created_at: string;
    tables: { name: string; rows: number; sha256: string }[];
    files: { path: string; size: number; modified: number; sha256: string }[];
  };
  size: number;
  encrypted: boolean;
  /**
   * After an import onto the clinic server: this computer's practice file, which held the same
   * records and is now read-only (null otherwise; absent from an export's report).
   */
  movedFile?: string | null;
}

/** The running export or import: its stage and the bytes done of its total. */
export interface ArchiveProgress {
  running: boolean;
  stage: "starting" | "tables" | "files" | "verifying" | "restoring";
  done: number;
  total: number;
}

/** One off-site copy tried: when (RFC 3339, UTC), and the file and size written or why it failed. */
export interface OffsiteCopyResult {
  at: string;
  ok: boolean;
  file: string | null;
  size: number;
  error: string | null;
}

/** This computer's off-site copies: their settings, whether the folder is there, and the last results. */
export interface OffsiteStatus {
  /** Null when off-site copies are not set up. */
  folder: string | null;
  interval_days: number;
  keep: number;
  /** Whether the keyring holds the passphrase; it never leaves the host. */
  passphrase_kept: boolean;
  folder_missing: boolean;
  running: boolean;
  last: OffsiteCopyResult | null;
  last_good: OffsiteCopyResult | null;
}
