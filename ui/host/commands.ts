// Every command the host registers (src/commands), with the arguments it decodes and the JSON it
// answers. `invokeCommand` is typed from this map, so a wrong name, a missing or misspelt
// argument or a misread result fails the type check. A new host command gets its row here.

import type {
  ArchiveProgress,
  ArchiveReport,
  AuditEntry,
  AuditQuery,
  AuditVerdict,
  BackupInfo,
  CardSide,
  ClaimFileInfo,
  ClinicProfile,
  ClinicProfileUpdate,
  ClinicServerState,
  CoverageRecordsInRange,
  OffsiteStatus,
  Patient,
  PatientCreate,
  PatientSummary,
  PatientUpdate,
  PlanSession,
  PlanSessionWithPatient,
  ServerEntry,
  ServerTest,
  TreatmentPlan,
  TreatmentPlanCreate,
  TreatmentPlanUpdate,
  Visit,
  VisitBillingUpdate,
  VisitCreate,
  VisitSummary,
} from "./records";

import type { EditBase } from "./conflict";

type Command<Args, Result> = { args: Args; result: Result };
type NoArgs = Record<never, never>;

/**
 * Over the bridge, bytes travel as a JSON array of whole numbers 0–255 (the command line and
 * older callers); the interface sends them as they are with `invokeWithBytes`.
 */
export type ByteArray = readonly number[];

/**
 * The edit commands take `base`, the values the caller loaded for the fields it changes: a field
 * another seat saved differently meanwhile fails the whole edit with "Conflict: " and JSON
 * (`parseConflict`), writing nothing. Without `base` an edit writes as it always did.
 */
export interface HostCommands {
  list_patients: Command<NoArgs, Patient[]>;
  list_patient_summaries: Command<NoArgs, PatientSummary[]>;
  create_patient: Command<{ data: PatientCreate }, Patient>;
  get_patient: Command<{ id: string }, Patient | null>;
  /** False when no patient has the id, or `data` holds nothing to change. */
  update_patient: Command<{ id: string; data: PatientUpdate; base?: EditBase }, boolean>;
  /** Deletes the patient with their visits, plans and sessions. */
  delete_patient: Command<{ id: string }, boolean>;
  get_patient_count: Command<NoArgs, number>;
  /** Changes when another process wrote to the practice file; null where that is not known. */
  get_data_version: Command<NoArgs, number | null>;

  /** Newest first. */
  list_visits: Command<{ patientId: string }, Visit[]>;
  /** Newest first; each diagnosis cut down to its names. */
  list_visit_summaries: Command<{ patientId: string }, VisitSummary[]>;
  get_visit: Command<{ id: string }, Visit | null>;
  create_visit: Command<{ data: VisitCreate }, Visit>;
  delete_visit: Command<{ visitId: string }, boolean>;
  save_diagnosis_to_visit: Command<{ visitId: string; diagnosisJson: string }, boolean>;
  save_treatment_plan_snapshot: Command<{ visitId: string; treatmentJson: string }, boolean>;
  update_visit_billing: Command<{ visitId: string; data: VisitBillingUpdate; base?: EditBase }, boolean>;

  /** Supersedes the patient's active plan and writes the new plan's whole schedule. */
  create_treatment_plan: Command<{ data: TreatmentPlanCreate }, TreatmentPlan>;
  update_treatment_plan: Command<{ data: TreatmentPlanUpdate; base?: EditBase }, TreatmentPlan>;
  get_active_plan: Command<{ patientId: string }, TreatmentPlan | null>;
  /** Newest first. */
  list_patient_plans: Command<{ patientId: string }, TreatmentPlan[]>;
  supersede_plan: Command<{ planId: string }, boolean>;
  list_plan_sessions: Command<{ planId: string }, PlanSession[]>;
  /** Both dates (`YYYY-MM-DD`) included; in date, time and kind order. */
  list_sessions_in_range: Command<{ start: string; end: string }, PlanSessionWithPatient[]>;
  list_next_sessions: Command<{ start: string; end: string }, PlanSessionWithPatient[]>;
  list_coverage_records: Command<{ start: string; end: string }, CoverageRecordsInRange>;
  get_patient_coverage_records: Command<{ patientId: string }, CoverageRecordsInRange>;
  complete_session: Command<{ sessionId: string }, boolean>;
  uncomplete_session: Command<{ sessionId: string }, boolean>;
  /** An absent or null time or length is stored as NULL, not kept. */
  reschedule_session: Command<
    {
      sessionId: string;
      scheduledDate: string;
      scheduledTime?: string | null;
      durationMin?: number | null;
      base?: EditBase;
    },
    boolean
  >;
  delete_session: Command<{ sessionId: string }, boolean>;
  add_plan_session: Command<
    {
      planId: string;
      patientId: string;
      kind: string;
      scheduledDate: string;
      scheduledTime?: string | null;
      durationMin?: number | null;
    },
    PlanSession
  >;

  /** Answers the stored file name (`<patient id>_<side>.<extension>`). */
  save_insurance_card: Command<{ patientId: string; side: CardSide; fileBytes: ByteArray; extension: string }, string>;
  /** The card picture's full path, for `toAssetUrl`; null when none is stored. */
  get_insurance_card_path: Command<{ patientId: string; side: CardSide }, string | null>;
  /** The following five answer or take files of the patient's claim folder; saves answer the full path. */
  save_claim_file: Command<{ patientId: string; filename: string; content: string }, string>;
  save_patient_file_bytes: Command<{ patientId: string; filename: string; fileBytes: ByteArray }, string>;
  list_claim_files: Command<{ patientId: string }, ClaimFileInfo[]>;
  delete_claim_file: Command<{ patientId: string; filename: string }, null>;
  read_claim_file: Command<{ patientId: string; filename: string }, string>;
  /** Shows the folder in the desktop's file manager. */
  open_claim_folder: Command<{ patientId: string }, null>;

  get_clinic_profile: Command<NoArgs, ClinicProfile | null>;
  upsert_clinic_profile: Command<{ data: ClinicProfileUpdate; base?: EditBase }, ClinicProfile>;

  /** The database copies in the backup folders, newest first. */
  list_backups: Command<NoArgs, BackupInfo[]>;
  /**
   * Replaces the database with a copy from `list_backups` after checking it; the database as it
   * was is kept as a "safety" copy. Refused with a message when the copy fails its check.
   */
  restore_backup: Command<{ kind: BackupInfo["kind"]; filename: string }, null>;

  get_clinic_server: Command<NoArgs, ClinicServerState>;
  /**
   * Connects with these details as the seat would, and checks the practice there; writes
   * nothing. Without a password, the one kept for that server is used.
   */
  test_clinic_server: Command<{ server: ServerEntry; password?: string | null }, ServerTest>;
  /**
   * Tests the server, then names it in the settings file for the next start, with the password
   * (when given) in the Secret Service; null goes back to this computer's file.
   */
  use_clinic_server: Command<{ server: ServerEntry | null; password?: string | null }, ClinicServerState>;

  /** The activity log, newest first. */
  list_audit_entries: Command<AuditQuery, AuditEntry[]>;
  /** Walks the log's whole hash chain. */
  verify_audit_log: Command<NoArgs, AuditVerdict>;
  /** Names the signed-in account in the entries to come; null on signing out. */
  set_audit_actor: Command<{ email: string | null }, null>;

  /** The bearer token, kept in the desktop's Secret Service. */
  set_auth_token: Command<{ token: string }, null>;
  get_auth_token: Command<NoArgs, string | null>;
  clear_auth_token: Command<NoArgs, null>;
  /** Opens an http or https address in the default browser; refuses any other. */
  open_url: Command<{ url: string }, null>;
  /**
   * Writes `content` whole as velmora.ics in `folder` (a full path to an existing folder, the
   * user's choice; the file name is always the host's); answers the file's path.
   */
  write_calendar_file: Command<{ folder: string; content: string }, string>;

  /**
   * Writes the whole practice into one archive at `path` (a full path), encrypted with
   * `passphrase` unless `encrypt` is false; it is verified before it is renamed into place.
   */
  export_practice_archive: Command<{ path: string; passphrase?: string; encrypt?: boolean }, ArchiveReport>;
  /** Reads and verifies an archive without writing anything; refused with the reason. */
  inspect_practice_archive: Command<{ path: string; passphrase?: string }, ArchiveReport>;
  /** Replaces the practice with a verified archive's; the database before it is kept as a safety copy. */
  import_practice_archive: Command<{ path: string; passphrase?: string }, ArchiveReport>;
  /** patients.csv, visits.csv, plan_sessions.csv and claim_files.csv into `folder`; answers their names. */
  export_spreadsheets: Command<{ folder: string }, string[]>;
  /** How far the running export or import has come. */
  get_archive_progress: Command<NoArgs, ArchiveProgress>;
  /** Asks the running export or import to stop; it leaves nothing half-written. */
  cancel_archive: Command<NoArgs, null>;

  /** This computer's off-site copies: settings, folder check and the last results. */
  get_offsite_status: Command<NoArgs, OffsiteStatus>;
  /**
   * Sets the folder (a full path to an existing folder), the interval and how many to keep; a
   * given passphrase goes to the keyring (needed the first time), an absent one keeps the kept one.
   */
  set_offsite_settings: Command<
    { folder: string; intervalDays: number; keep: number; passphrase?: string },
    OffsiteStatus
  >;
  /** Forgets the settings and the passphrase; copies already written stay. */
  clear_offsite_settings: Command<NoArgs, OffsiteStatus>;
  /** Writes, verifies and renames one copy now; a failure is recorded in the answer's `last`. */
  copy_offsite_now: Command<NoArgs, OffsiteStatus>;
}

export type CommandName = keyof HostCommands;
export type ArgsOf<K extends CommandName> = HostCommands[K]["args"];
export type ResultOf<K extends CommandName> = HostCommands[K]["result"];
