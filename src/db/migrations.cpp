#include "db/migrations.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "db/database.h"
#include "db/server_changes.h"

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
    created_at TEXT NOT NULL DEFAULT {now}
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
    created_at TEXT NOT NULL DEFAULT {now}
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
    created_at TEXT NOT NULL DEFAULT {now}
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
    created_at TEXT NOT NULL DEFAULT {now},
    updated_at TEXT NOT NULL DEFAULT {now}
);
)sql";

// The activity log refuses removals; only a restore, which writes the whole log again, lifts
// the guard for the length of its transaction.
#define AUDIT_LOG_NO_DELETE                                                \
    "CREATE TRIGGER audit_log_no_delete BEFORE DELETE ON audit_log BEGIN " \
    "SELECT RAISE(ABORT, 'the activity log only takes new entries'); END;"

#define TELL_SEATS(table)                                                                        \
    "CREATE TRIGGER " table "_tell_seats AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " table \
    " FOR EACH STATEMENT EXECUTE FUNCTION tell_seats();"

// Step n brings the practice from version n-1 to n.
constexpr std::array<const char*, 8> kSteps{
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
    "ALTER TABLE visits ADD COLUMN report_draft TEXT;",
    // 3
    "ALTER TABLE patients ADD COLUMN insurance_plan_id TEXT;"
    "ALTER TABLE visits ADD COLUMN insurance_plan_id TEXT;",
    // 4
    "ALTER TABLE patients ADD COLUMN phone TEXT;"
    "ALTER TABLE patients ADD COLUMN email TEXT;"
    "ALTER TABLE patients ADD COLUMN address TEXT;"
    "ALTER TABLE patients ADD COLUMN medical_history TEXT;"
    "ALTER TABLE patients ADD COLUMN emergency_contact TEXT;"
    "ALTER TABLE patients ADD COLUMN insurance_card_front TEXT;"
    "ALTER TABLE patients ADD COLUMN insurance_card_back TEXT;",
    // 5
    "ALTER TABLE visits ADD COLUMN report_draft_en TEXT;",
    // 6
    "ALTER TABLE patients ADD COLUMN first_name TEXT;"
    "ALTER TABLE patients ADD COLUMN last_name TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN clinic_address_street TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN clinic_address_city TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN clinic_address_state TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN clinic_address_zip TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN provider_first_name TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN provider_last_name TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN oa_submitter_id TEXT;",
    // 7: the activity log. Entries are only ever added; the triggers refuse a change or removal
    // made through SQL, and each entry's hash chains it to the one before, so an edit made
    // around the triggers shows when the chain is checked.
    "CREATE TABLE audit_log ("
    "    seq {sequence} PRIMARY KEY,"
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
    "{append_only}",
    // 8: on a server, every write to the records tells the seats listening, and the practice's
    // files are kept in the database, where every seat finds them.
    "{tell_seats}{server_files}",
    // 9: two seats at once. Each editable record counts its versions and keeps who changed it
    // last and when; the database itself holds a patient to one active plan, after the older
    // of any two kept active before are marked superseded.
    "ALTER TABLE patients ADD COLUMN version INTEGER NOT NULL DEFAULT 1;"
    "ALTER TABLE patients ADD COLUMN updated_by TEXT;"
    "ALTER TABLE patients ADD COLUMN updated_at TEXT;"
    "ALTER TABLE visits ADD COLUMN version INTEGER NOT NULL DEFAULT 1;"
    "ALTER TABLE visits ADD COLUMN updated_by TEXT;"
    "ALTER TABLE visits ADD COLUMN updated_at TEXT;"
    "ALTER TABLE treatment_plans ADD COLUMN version INTEGER NOT NULL DEFAULT 1;"
    "ALTER TABLE treatment_plans ADD COLUMN updated_by TEXT;"
    "ALTER TABLE treatment_plans ADD COLUMN updated_at TEXT;"
    "ALTER TABLE plan_sessions ADD COLUMN version INTEGER NOT NULL DEFAULT 1;"
    "ALTER TABLE plan_sessions ADD COLUMN updated_by TEXT;"
    "ALTER TABLE plan_sessions ADD COLUMN updated_at TEXT;"
    "ALTER TABLE clinic_profile ADD COLUMN version INTEGER NOT NULL DEFAULT 1;"
    "ALTER TABLE clinic_profile ADD COLUMN updated_by TEXT;"
    "UPDATE treatment_plans SET status = 'superseded' WHERE status = 'active' AND id <> "
    "(SELECT newest.id FROM treatment_plans newest WHERE newest.patient_id = "
    "treatment_plans.patient_id AND newest.status = 'active' ORDER BY newest.created_at DESC, "
    "newest.id DESC LIMIT 1);"
    "CREATE UNIQUE INDEX idx_plans_one_active ON treatment_plans(patient_id) WHERE status = "
    "'active';",
};

// What the two engines spell differently; the schema texts above name these as `{key}`.
struct Dialect {
    const char* now;           // the current UTC time as "YYYY-MM-DD HH:MM:SS"
    const char* sequence;      // a 64-bit integer key given by the application
    const char* append_only;   // refuses changing or removing a table's rows through SQL
    const char* tell_seats;    // announces each committed change to the records
    const char* server_files;  // the table of the practice's files, where the seats share them
};

constexpr Dialect kSqlite{
    "(datetime('now'))",
    "INTEGER",
    "CREATE TRIGGER audit_log_no_update BEFORE UPDATE ON audit_log BEGIN "
    "SELECT RAISE(ABORT, 'the activity log only takes new entries'); END;" AUDIT_LOG_NO_DELETE,
    "",
    "",
};

constexpr Dialect kPostgres{
    "(to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS'))",
    "BIGINT",
    "CREATE FUNCTION audit_log_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
    "RAISE EXCEPTION 'the activity log only takes new entries'; END $$;"
    "CREATE TRIGGER audit_log_no_change BEFORE UPDATE OR DELETE ON audit_log "
    "FOR EACH ROW EXECUTE FUNCTION audit_log_refuse();"
    "CREATE TRIGGER audit_log_no_truncate BEFORE TRUNCATE ON audit_log "
    "FOR EACH STATEMENT EXECUTE FUNCTION audit_log_refuse();",
    // Once per statement, delivered at commit, and sent once per transaction however often: a
    // change of many rows is one message. The message names the practice's schema, so that
    // practices sharing a server do not wake each other.
    "CREATE FUNCTION tell_seats() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
    "PERFORM pg_notify('" VELMORA_CHANGES_CHANNEL
    "', current_schema()); RETURN NULL; END $$;" TELL_SEATS("patients") TELL_SEATS("visits")
        TELL_SEATS("treatment_plans") TELL_SEATS("plan_sessions") TELL_SEATS("clinic_profile"),
    // A file's path is its name in a data folder ("cards/<name>", "claims/<patient>/<name>");
    // its time is what the claim list sorts by.
    "CREATE TABLE practice_files ("
    "    path TEXT PRIMARY KEY,"
    "    content BYTEA NOT NULL,"
    "    sha256 TEXT NOT NULL,"
    "    size BIGINT NOT NULL,"
    "    modified_at BIGINT NOT NULL);",
};

const Dialect& dialect(const Database& db) {
    return db.engine() == Engine::sqlite ? kSqlite : kPostgres;
}

std::string spelled(const Dialect& dialect, std::string text) {
    for (const auto& [key, value] :
         {std::pair{"{now}", dialect.now}, std::pair{"{sequence}", dialect.sequence},
          std::pair{"{append_only}", dialect.append_only},
          std::pair{"{tell_seats}", dialect.tell_seats},
          std::pair{"{server_files}", dialect.server_files}}) {
        const std::string_view token = key;
        for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at))
            text.replace(at, token.size(), value);
    }
    return text;
}

std::int64_t first_integer(Database& db, const char* sql) {
    auto stmt = db.prepare(sql);
    stmt.step();
    return stmt.int64(0);
}

}  // namespace

// A file keeps its version in SQLite's header field; a server in a table of its own.
int schema_version(Database& db) {
    if (db.engine() == Engine::sqlite)
        return static_cast<int>(first_integer(db, "PRAGMA user_version"));
    if (first_integer(
            db, "SELECT count(*) FROM pg_class WHERE oid = to_regclass('schema_version')") == 0)
        return 0;
    return static_cast<int>(
        first_integer(db, "SELECT COALESCE(max(version), 0) FROM schema_version"));
}

void refuse_newer_schema(const Database& db, int version) {
    if (version <= kSchemaVersion) return;
    // Writing with this build's statements could lose what the newer one keeps.
    throw DbError(std::string(db.engine() == Engine::postgres
                                  ? "The practice on the clinic server was set up"
                                  : "This practice was saved") +
                  " by a newer version of Velmora (schema " + std::to_string(version) +
                  "; this version knows " + std::to_string(kSchemaVersion) +
                  "): update Velmora on this computer.");
}

namespace {

void set_user_version(Database& db, int version) {
    const std::string number = std::to_string(version);
    db.exec((db.engine() == Engine::sqlite
                 ? "PRAGMA user_version = " + number
                 : "DELETE FROM schema_version; INSERT INTO schema_version VALUES (" + number + ")")
                .c_str());
}

}  // namespace

void clear_practice_tables(Database& db) {
    const bool file = db.engine() == Engine::sqlite;
    db.exec(file ? "DROP TRIGGER audit_log_no_delete;"
                 : "ALTER TABLE audit_log DISABLE TRIGGER audit_log_no_change;");
    db.exec(
        "DELETE FROM plan_sessions; DELETE FROM treatment_plans; DELETE FROM visits; DELETE FROM "
        "patients; DELETE FROM clinic_profile; DELETE FROM audit_log;");
    db.exec(file ? AUDIT_LOG_NO_DELETE
                 : "ALTER TABLE audit_log ENABLE TRIGGER audit_log_no_change;");
}

bool schema_is_current(Database& db) {
    return schema_version(db) >= kSchemaVersion;
}

void migrate(Database& db) {
    const Dialect& words = dialect(db);
    // Outside the transaction, where SQLite takes it; a server always checks foreign keys.
    if (db.engine() == Engine::sqlite) db.exec("PRAGMA foreign_keys = ON");
    // One transaction under the practice's writer lock: two seats starting together migrate
    // once, and a step that fails half-way rolls back whole, so the next start retries it.
    Transaction transaction(db, Begin::immediate);
    if (db.engine() == Engine::postgres)
        db.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    db.exec(spelled(words, kBaseSchema).c_str());
    int version = schema_version(db);
    refuse_newer_schema(db, version);
    if (version == kSchemaVersion) {
        transaction.commit();
        return;
    }
    // Tables made by a build that predates the version field count as version 1.
    version = std::max(version, 1);
    for (int step = version + 1; step <= kSchemaVersion; ++step)
        db.exec(spelled(words, kSteps[static_cast<std::size_t>(step - 2)]).c_str());
    set_user_version(db, kSchemaVersion);
    transaction.commit();
}

}  // namespace velmora
