import { describe, expect, it } from "vitest";

import type { CommandName } from "./commands";

// Every typed command, checked against the map by the compiler in both directions: a command
// missing here, or one the map lacks, fails the type check.
const typedCommands = {
  list_patients: true,
  list_patient_summaries: true,
  create_patient: true,
  get_patient: true,
  update_patient: true,
  delete_patient: true,
  get_patient_count: true,
  get_data_version: true,
  list_visits: true,
  list_visit_summaries: true,
  get_visit: true,
  create_visit: true,
  delete_visit: true,
  save_diagnosis_to_visit: true,
  save_treatment_plan_snapshot: true,
  update_visit_billing: true,
  create_treatment_plan: true,
  update_treatment_plan: true,
  get_active_plan: true,
  list_patient_plans: true,
  supersede_plan: true,
  list_plan_sessions: true,
  list_sessions_in_range: true,
  list_next_sessions: true,
  list_coverage_records: true,
  get_patient_coverage_records: true,
  complete_session: true,
  uncomplete_session: true,
  reschedule_session: true,
  delete_session: true,
  add_plan_session: true,
  save_insurance_card: true,
  get_insurance_card_path: true,
  save_claim_file: true,
  save_patient_file_bytes: true,
  list_claim_files: true,
  delete_claim_file: true,
  read_claim_file: true,
  open_claim_folder: true,
  get_clinic_profile: true,
  upsert_clinic_profile: true,
  list_backups: true,
  restore_backup: true,
  get_clinic_server: true,
  test_clinic_server: true,
  use_clinic_server: true,
  list_audit_entries: true,
  verify_audit_log: true,
  set_audit_actor: true,
  set_auth_token: true,
  get_auth_token: true,
  clear_auth_token: true,
  open_url: true,
  write_calendar_file: true,
  export_practice_archive: true,
  inspect_practice_archive: true,
  import_practice_archive: true,
  export_spreadsheets: true,
  get_archive_progress: true,
  cancel_archive: true,
  get_offsite_status: true,
  set_offsite_settings: true,
  clear_offsite_settings: true,
  copy_offsite_now: true,
} satisfies Record<CommandName, true>;

const hostSources = import.meta.glob<string>("../../src/commands/*.cpp", {
  query: "?raw",
  import: "default",
  eager: true,
});

describe("HostCommands", () => {
  it("types exactly the commands the host registers", () => {
    const registered = Object.values(hostSources).flatMap((source) =>
      [...source.matchAll(/\.add\(\s*"(\w+)"/g)].map((match) => match[1]),
    );
    expect(registered.length).toBeGreaterThan(0);
    expect([...registered].sort()).toEqual(Object.keys(typedCommands).sort());
  });
});
