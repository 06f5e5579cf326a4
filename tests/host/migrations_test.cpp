/*
 * Builds database files at various schema versions, runs migrate() on them and compares the
 * columns, rows and version number that result. Older files come from two SQL scripts, one with
 * the tables of the first release and one that brings them up to version 5. The tests close and
 * reopen the same file between building and migrating, as happens between two starts of the
 * program. Beyond the normal upgrade they cover a step that fails half way, a file that is too
 * new, and existing rows that break a later rule.
 */
#include <gtest/gtest.h>

#include "db/database.h"
#include "db/migrations.h"
#include "test_support.h"

namespace velmora {
namespace {

using testing::scalar;
using testing::TempDir;

// The tables as the first release made them, before the version field was used.
constexpr const char* kFirstRelease = R"sql(
CREATE TABLE patients (id TEXT PRIMARY KEY, name TEXT NOT NULL, dob TEXT, gender TEXT,
  constitution TEXT, allergies TEXT, notes TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE visits (id TEXT PRIMARY KEY, patient_id TEXT NOT NULL REFERENCES patients(id),
  date TEXT NOT NULL, time TEXT, duration_min INTEGER, chief_complaint TEXT, symptoms TEXT,
  tongue TEXT, pulse TEXT, diagnosis TEXT, treatment_plan TEXT, notes TEXT,
  created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE clinic_profile (id TEXT PRIMARY KEY DEFAULT 'default', clinic_name TEXT,
  clinic_address TEXT, clinic_phone TEXT, clinic_fax TEXT, provider_name TEXT,
  provider_credentials TEXT, npi_number TEXT, state_license TEXT, tax_id TEXT,
  default_cpt_codes TEXT, created_at TEXT NOT NULL DEFAULT (datetime('now')),
  updated_at TEXT NOT NULL DEFAULT (datetime('now')));
INSERT INTO patients (id, name) VALUES ('p1', 'Old Patient');
)sql";

// What versions 2 to 5 added, to build files of those versions.
constexpr const char* kUpToVersion5 = R"sql(
ALTER TABLE patients ADD COLUMN insurance_id TEXT;
ALTER TABLE patients ADD COLUMN insurance_policy TEXT;
ALTER TABLE patients ADD COLUMN insurance_group TEXT;
ALTER TABLE visits ADD COLUMN pain_scale_pre INTEGER;
ALTER TABLE visits ADD COLUMN pain_scale_post INTEGER;
ALTER TABLE visits ADD COLUMN treatment_start TEXT;
ALTER TABLE visits ADD COLUMN treatment_end TEXT;
ALTER TABLE visits ADD COLUMN icd10_codes TEXT;
ALTER TABLE visits ADD COLUMN cpt_codes TEXT;
ALTER TABLE visits ADD COLUMN insurer_id TEXT;
ALTER TABLE visits ADD COLUMN report_draft TEXT;
ALTER TABLE patients ADD COLUMN insurance_plan_id TEXT;
ALTER TABLE visits ADD COLUMN insurance_plan_id TEXT;
ALTER TABLE patients ADD COLUMN phone TEXT;
ALTER TABLE patients ADD COLUMN email TEXT;
ALTER TABLE patients ADD COLUMN address TEXT;
ALTER TABLE patients ADD COLUMN medical_history TEXT;
ALTER TABLE patients ADD COLUMN emergency_contact TEXT;
ALTER TABLE patients ADD COLUMN insurance_card_front TEXT;
ALTER TABLE patients ADD COLUMN insurance_card_back TEXT;
ALTER TABLE visits ADD COLUMN report_draft_en TEXT;
UPDATE patients SET phone = '555-0100';
PRAGMA user_version = 5;
)sql";

// Gives the column names joined by commas, in table order. Comparing this one string checks names,
// number and order together.
std::string columns(Database& db, const std::string& table) {
    return scalar(db, "SELECT group_concat(name, ',') FROM pragma_table_info('" + table + "')");
}

// Keeps one folder per test. open() can be called repeatedly and finds the same file again, so
// what one connection committed is there for the next.
class Migrations : public ::testing::Test {
  protected:
    std::unique_ptr<Database> open() {
        return Database::open(dir_.path() / "tcm_patients.db", dir_.path());
    }
    void migrate_now(Database& db) {
        // Held for the whole migration and released on return, so callers use migrate_now() before
        // they take the lock themselves.
        auto lock = db.lock();
        migrate(db);
    }
    TempDir dir_;
};

TEST_F(Migrations, new_file_reaches_version_9_with_every_column_in_order) {
    auto db = open();
    migrate_now(*db);
    EXPECT_EQ(scalar(*db, "PRAGMA user_version"), std::to_string(kSchemaVersion));
    // ALTER TABLE appends new columns at the end, so the order shows the steps by which the table
    // grew. Putting a column into an earlier step would give new files a different order from
    // upgraded ones.
    EXPECT_EQ(columns(*db, "patients"),
              "id,name,dob,gender,constitution,allergies,notes,created_at,insurance_id,"
              "insurance_policy,insurance_group,insurance_plan_id,phone,email,address,"
              "medical_history,emergency_contact,insurance_card_front,insurance_card_back,"
              "first_name,last_name,version,updated_by,updated_at");
    EXPECT_EQ(columns(*db, "visits"),
              "id,patient_id,date,time,duration_min,chief_complaint,symptoms,tongue,pulse,"
              "diagnosis,treatment_plan,notes,created_at,pain_scale_pre,pain_scale_post,"
              "treatment_start,treatment_end,icd10_codes,cpt_codes,insurer_id,report_draft,"
              "insurance_plan_id,report_draft_en,version,updated_by,updated_at");
    EXPECT_EQ(columns(*db, "clinic_profile"),
              "id,clinic_name,clinic_address,clinic_phone,clinic_fax,provider_name,"
              "provider_credentials,npi_number,state_license,tax_id,default_cpt_codes,"
              "created_at,updated_at,clinic_address_street,clinic_address_city,"
              "clinic_address_state,clinic_address_zip,provider_first_name,provider_last_name,"
              "oa_submitter_id,version,updated_by");
    // Counts the named indexes alone. Those that SQLite makes for primary keys start with
    // sqlite_autoindex_ and do not match the pattern.
    EXPECT_EQ(scalar(*db,
                     "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name "
                     "LIKE 'idx_%'"),
              "9");
    EXPECT_EQ(columns(*db, "audit_log"),
              "seq,at,actor,host,action,record_kind,record_id,patient_id,changes,prev_hash,hash");
    // The patient list, newest first, walks an index instead of sorting the whole table.
    auto lock = db->lock();
    auto plan = db->prepare("EXPLAIN QUERY PLAN SELECT * FROM patients ORDER BY created_at DESC");
    ASSERT_TRUE(plan.step());
    // Column 3 of the plan holds the description of the step.
    EXPECT_EQ(plan.text(3), "SCAN patients USING INDEX idx_patients_created_at");
    // A sort would appear as a second row about a temporary B-tree, so having no further row is
    // what proves that the index gives the order.
    EXPECT_FALSE(plan.step());
}

TEST_F(Migrations, unversioned_tables_are_taken_as_version_1_and_keep_their_rows) {
    {
        // The block closes this connection before the file is opened again. The script leaves
        // user_version at 0, the same value that an empty new file has, so the tables themselves
        // have to tell the two apart.
        auto db = open();
        auto lock = db->lock();
        db->exec(kFirstRelease);
    }
    auto db = open();
    migrate_now(*db);
    EXPECT_EQ(scalar(*db, "PRAGMA user_version"), std::to_string(kSchemaVersion));
    // Joining with NULL would make the whole text NULL, hence the ifnull. The expected value shows
    // that the old full name stays whole and is not split into the new fields.
    EXPECT_EQ(scalar(*db, "SELECT name || '/' || ifnull(first_name, 'NULL') FROM patients"),
              "Old Patient/NULL");
}

TEST_F(Migrations, version_5_gains_exactly_the_later_steps_and_the_newest_version_is_left_alone) {
    {
        auto db = open();
        auto lock = db->lock();
        db->exec(kFirstRelease);
        db->exec(kUpToVersion5);
    }
    auto db = open();
    // Taken before the migration, so the checks below need to name just the columns that are
    // added, and also show that the existing ones keep their places.
    const std::string patients = columns(*db, "patients");
    const std::string visits = columns(*db, "visits");
    const std::string clinic = columns(*db, "clinic_profile");
    migrate_now(*db);
    EXPECT_EQ(columns(*db, "patients"),
              patients + ",first_name,last_name,version,updated_by,updated_at");
    EXPECT_EQ(columns(*db, "visits"), visits + ",version,updated_by,updated_at");
    EXPECT_EQ(columns(*db, "clinic_profile"),
              clinic +
                  ",clinic_address_street,clinic_address_city,clinic_address_state,"
                  "clinic_address_zip,provider_first_name,provider_last_name,oa_submitter_id,"
                  "version,updated_by");
    EXPECT_EQ(scalar(*db, "SELECT phone FROM patients"), "555-0100");
    // The upgrade creates the audit table but writes no entries of its own.
    EXPECT_EQ(scalar(*db, "SELECT count(*) FROM audit_log"), "0");

    // The stored SQL of the whole schema. A second run at the newest version must leave it the
    // same, character for character.
    const std::string schema = scalar(*db, "SELECT group_concat(sql) FROM sqlite_master");
    migrate_now(*db);
    EXPECT_EQ(scalar(*db, "SELECT group_concat(sql) FROM sqlite_master"), schema);
}

TEST_F(Migrations, a_step_that_fails_half_way_is_undone_and_retried_on_the_next_start) {
    {
        auto db = open();
        auto lock = db->lock();
        db->exec(kFirstRelease);
        db->exec(kUpToVersion5);
        // A column step 6 also adds, after that step's first statements.
        db->exec("ALTER TABLE clinic_profile ADD COLUMN clinic_address_city TEXT;");
    }
    {
        auto db = open();
        EXPECT_THROW(migrate_now(*db), DbError);
        // Both the number and the columns must be back at version 5. If first_name had stayed, the
        // next attempt would fail on that column in its turn.
        EXPECT_EQ(scalar(*db, "PRAGMA user_version"), "5");
        EXPECT_EQ(columns(*db, "patients").find("first_name"), std::string::npos);
        auto lock = db->lock();
        // Removes the obstacle, so that the next start can run the whole step again from its
        // beginning.
        db->exec("ALTER TABLE clinic_profile DROP COLUMN clinic_address_city;");
    }
    auto db = open();
    migrate_now(*db);
    EXPECT_EQ(scalar(*db, "PRAGMA user_version"), std::to_string(kSchemaVersion));
}

TEST_F(Migrations, a_file_of_a_newer_version_is_refused_and_left_as_it_was) {
    {
        auto db = open();
        migrate_now(*db);
        auto lock = db->lock();
        // A complete file of the current version with the number raised by one, so the number is
        // the sole reason for refusing it.
        db->exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion + 1)).c_str());
    }
    auto db = open();
    const std::string schema = scalar(*db, "SELECT group_concat(sql) FROM sqlite_master");
    // Caught by hand because the wording matters as well as the type: the message names both
    // versions and says what to do.
    try {
        migrate_now(*db);
        ADD_FAILURE() << "accepted";
    } catch (const DbError& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "This practice was saved by a newer version of Velmora (schema " +
                      std::to_string(kSchemaVersion + 1) + "; this version knows " +
                      std::to_string(kSchemaVersion) + "): update Velmora on this computer.");
    }
    // The refusal must not write the known version back, as the file would then pass for an older
    // one on the next start.
    EXPECT_EQ(scalar(*db, "PRAGMA user_version"), std::to_string(kSchemaVersion + 1));
    EXPECT_EQ(scalar(*db, "SELECT group_concat(sql) FROM sqlite_master"), schema);
}

TEST_F(Migrations, two_active_plans_of_one_patient_leave_the_newest_active_and_a_third_is_refused) {
    {
        auto db = open();
        auto lock = db->lock();
        db->exec(kFirstRelease);
        // The plans table exists before the migration with rows that leave status at its default
        // of active. Patient p1 has two such plans a week apart and p2 has one, so the cleanup has
        // a case to change and a case to leave alone.
        db->exec(R"sql(
CREATE TABLE treatment_plans (id TEXT PRIMARY KEY, patient_id TEXT NOT NULL,
  created_visit_id TEXT NOT NULL, started_on TEXT NOT NULL, ends_on TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'active', formula_json TEXT, acupoints_json TEXT,
  acupuncture_cadence INTEGER NOT NULL DEFAULT 2, herb_cadence_days INTEGER NOT NULL DEFAULT 7,
  notes TEXT, created_at TEXT NOT NULL);
INSERT INTO patients (id, name) VALUES ('p2', 'Other Patient');
INSERT INTO visits (id, patient_id, date) VALUES ('v1', 'p1', '2025-01-06'), ('v2', 'p2', '2025-01-06');
INSERT INTO treatment_plans (id, patient_id, created_visit_id, started_on, ends_on, created_at)
  VALUES ('older', 'p1', 'v1', '2025-01-06', '2025-02-03', '2025-01-06 09:00:00'),
         ('newer', 'p1', 'v1', '2025-01-13', '2025-02-10', '2025-01-13 09:00:00'),
         ('alone', 'p2', 'v2', '2025-01-06', '2025-02-03', '2025-01-06 09:00:00');
)sql");
    }
    auto db = open();
    migrate_now(*db);
    // The plan with the later created_at stays active for p1, the other becomes superseded, and
    // the lone plan of p2 is untouched.
    EXPECT_EQ(scalar(*db,
                     "SELECT group_concat(id || '=' || status, ',') FROM (SELECT id, status "
                     "FROM treatment_plans ORDER BY id)"),
              "alone=active,newer=active,older=superseded");
    auto lock = db->lock();
    // The status is left out, so it defaults to active and clashes with the plan "newer". Patient
    // p1 and visit v1 both exist, so a missing reference cannot be the cause of the error.
    EXPECT_THROW(db->exec("INSERT INTO treatment_plans (id, patient_id, created_visit_id, "
                          "started_on, ends_on, created_at) VALUES ('third', 'p1', 'v1', "
                          "'2025-01-20', '2025-02-17', '2025-01-20 09:00:00')"),
                 DbError);
}

TEST_F(Migrations, foreign_keys_are_enforced_on_the_connection) {
    auto db = open();
    migrate_now(*db);
    auto lock = db->lock();
    // No patient has the id "nobody". SQLite normally leaves foreign keys unenforced until a
    // connection turns them on, so the insert would succeed if opening the database did not do
    // that.
    EXPECT_THROW(db->exec("INSERT INTO visits (id, patient_id, date, created_at) VALUES ('v', "
                          "'nobody', '2025-01-01', 'now')"),
                 DbError);
}

}  // namespace
}  // namespace velmora
