#include "db/migrations.h"

#include <array>

#include "db/database.h"

namespace velmora {
namespace {

constexpr const char* kBaseSchema = R"sql(
CREATE TABLE IF NOT EXISTS patients (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    dob TEXT,
    gender TEXT,
    constitution TEXT,
    allergies TEXT,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS visits (
    id TEXT PRIMARY KEY,
    patient_id TEXT NOT NULL REFERENCES patients(id),
    date TEXT NOT NULL,
    time TEXT,
    duration_min INTEGER,
    chief_complaint TEXT,
    symptoms TEXT,
    tongue TEXT,
    pulse TEXT,
    diagnosis TEXT,
    treatment_plan TEXT,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS treatment_plans (
    id TEXT PRIMARY KEY,
    patient_id TEXT NOT NULL REFERENCES patients(id),
    created_visit_id TEXT NOT NULL REFERENCES visits(id),
    started_on TEXT NOT NULL,
    ends_on TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'active',
    formula_json TEXT,
    acupoints_json TEXT,
    acupuncture_cadence INTEGER NOT NULL DEFAULT 2,
    herb_cadence_days INTEGER NOT NULL DEFAULT 7,
    notes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE IF NOT EXISTS plan_sessions (
    id TEXT PRIMARY KEY,
    plan_id TEXT NOT NULL REFERENCES treatment_plans(id),
    patient_id TEXT NOT NULL REFERENCES patients(id),
    kind TEXT NOT NULL,
    scheduled_date TEXT NOT NULL,
    scheduled_time TEXT,
    duration_min INTEGER,
    completed_at TEXT,
    notes TEXT
);
CREATE INDEX IF NOT EXISTS idx_visits_patient_id ON visits(patient_id);
CREATE INDEX IF NOT EXISTS idx_plans_patient_id ON treatment_plans(patient_id);
CREATE INDEX IF NOT EXISTS idx_plans_status ON treatment_plans(status);
CREATE INDEX IF NOT EXISTS idx_sessions_plan_id ON plan_sessions(plan_id);
CREATE INDEX IF NOT EXISTS idx_sessions_date ON plan_sessions(scheduled_date);
CREATE INDEX IF NOT EXISTS idx_sessions_patient_id ON plan_sessions(patient_id);
CREATE INDEX IF NOT EXISTS idx_patients_created_at ON patients(created_at);
CREATE TABLE IF NOT EXISTS clinic_profile (
    id TEXT PRIMARY KEY DEFAULT 'default',
    clinic_name TEXT,
    clinic_address TEXT,
    clinic_phone TEXT,
    clinic_fax TEXT,
    provider_name TEXT,
    provider_credentials TEXT,
    npi_number TEXT,
    state_license TEXT,
    tax_id TEXT,
    default_cpt_codes TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
PRAGMA foreign_keys = ON;
)sql";

// The activity log refuses removals; only a restore, which writes the whole log again, lifts
// the guard for the length of its transaction.
#define AUDIT_LOG_NO_DELETE                                                \
    "CREATE TRIGGER audit_log_no_delete BEFORE DELETE ON audit_log BEGIN " \
    "SELECT RAISE(ABORT, 'the activity log only takes new entries'); END;"

// Step n brings the file from version n-1 to n; each ends by recording its version.
constexpr std::array<const char*, 6> kSteps{
    // 2
    "ALTER TABLE patients ADD COLUMN insurance_id TEXT;"
    "ALTER TABLE patients ADD COLUMN insurance_policy TEXT;"
    "ALTER TABLE patients ADD COLUMN insurance_group TEXT;"
    "ALTER TABLE visits ADD COLUMN pain_scale_pre INTEGER;"
    "ALTER TABLE visits ADD COLUMN pain_scale_post INTEGER;"
    "ALTER TABLE visits ADD COLUMN treatment_start TEXT;"
    "ALTER TABLE visits ADD COLUMN treatment_end TEXT;"
    "ALTER TABLE visits ADD COLUMN icd10_codes TEXT;"
    "ALTER TABLE visits ADD COLUMN cpt_codes TEXT;"
    "ALTER TABLE visits ADD COLUMN insurer_id TEXT;"
    "ALTER TABLE visits ADD COLUMN report_draft TEXT;"
    "PRAGMA user_version = 2;",
    // 3
    "ALTER TABLE patients ADD COLUMN insurance_plan_id TEXT;"
    "ALTER TABLE visits ADD COLUMN insurance_plan_id TEXT;"
    "PRAGMA user_version = 3;",
    // 4
    "ALTER TABLE patients ADD COLUMN phone TEXT;"
    "ALTER TABLE patients ADD COLUMN email TEXT;"
    "ALTER TABLE patients ADD COLUMN address TEXT;"
    "ALTER TABLE patients ADD COLUMN medical_history TEXT;"
    "ALTER TABLE patients ADD COLUMN emergency_contact TEXT;"
    "ALTER TABLE patients ADD COLUMN insurance_card_front TEXT;"
    "ALTER TABLE patients ADD COLUMN insurance_card_back TEXT;"
    "PRAGMA user_version = 4;",
    // 5
    "ALTER TABLE visits ADD COLUMN report_draft_en TEXT;"
    "PRAGMA user_version = 5;",
    // 6
    "ALTER TABLE patients ADD COLUMN first_name TEXT;"
    "ALTER TABLE patients ADD COLUMN last_name TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN clinic_address_street TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN clinic_address_city TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN clinic_address_state TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN clinic_address_zip TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN provider_first_name TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN provider_last_name TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN oa_submitter_id TEXT;"
    "PRAGMA user_version = 6;",
    // 7: the activity log. Entries are only ever added; the triggers refuse a change or removal
    // made through SQL, and each entry's hash chains it to the one before, so an edit made
    // around the triggers shows when the chain is checked.
    "CREATE TABLE audit_log ("
    "    seq INTEGER PRIMARY KEY,"
    "    at TEXT NOT NULL,"
    "    actor TEXT NOT NULL,"
    "    host TEXT NOT NULL,"
    "    action TEXT NOT NULL,"
    "    record_kind TEXT NOT NULL,"
    "    record_id TEXT NOT NULL,"
    "    patient_id TEXT,"
    "    changes TEXT NOT NULL,"
    "    prev_hash TEXT NOT NULL,"
    "    hash TEXT NOT NULL);"
    "CREATE INDEX idx_audit_log_patient ON audit_log(patient_id, seq);"
    "CREATE TRIGGER audit_log_no_update BEFORE UPDATE ON audit_log BEGIN "
    "SELECT RAISE(ABORT, 'the activity log only takes new entries'); END;" AUDIT_LOG_NO_DELETE
    "PRAGMA user_version = 7;",
};

int user_version(Database& db) {
    auto stmt = db.prepare("PRAGMA user_version");
    stmt.step();
    return static_cast<int>(stmt.int64(0));
}

}  // namespace

void clear_practice_tables(Database& db) {
    db.exec(
        "DROP TRIGGER audit_log_no_delete;"
        "DELETE FROM plan_sessions;"
        "DELETE FROM treatment_plans;"
        "DELETE FROM visits;"
        "DELETE FROM patients;"
        "DELETE FROM clinic_profile;"
        "DELETE FROM audit_log;" AUDIT_LOG_NO_DELETE);
}

bool schema_is_current(Database& db) {
    return user_version(db) >= kSchemaVersion;
}

void migrate(Database& db) {
    db.exec(kBaseSchema);
    int version = user_version(db);
    if (version >= kSchemaVersion) return;
    if (version <= 0) {
        // Tables made by a build that predates the version field count as version 1.
        db.exec("PRAGMA user_version = 1");
        version = 1;
    }
    // A step that fails half-way rolls back whole, so the next start retries it from the top.
    for (int step = version + 1; step <= kSchemaVersion; ++step) {
        Transaction transaction(db);
        db.exec(kSteps[static_cast<std::size_t>(step - 2)]);
        transaction.commit();
    }
}

}  // namespace velmora
