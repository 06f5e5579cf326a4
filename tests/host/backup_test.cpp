#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include <sqlite3.h>

#include "commands/clinic_commands.h"
#include "db/backup.h"
#include "db/migrations.h"
#include "test_support.h"

namespace velmora {
namespace {

using namespace std::chrono;
using json = nlohmann::ordered_json;
using testing::Clinic;
using testing::scalar;
using testing::scalar_in;
namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Makes the visits' index disagree with its table: the file still opens and reads, but fails
// SQLite's integrity check, and so does any page-for-page copy of it.
void damage_visit_index(Database& db, bool damaged) {
    auto lock = db.lock();
    db.exec("PRAGMA writable_schema = ON");
    db.exec(damaged ? "UPDATE sqlite_schema SET sql = 'CREATE INDEX idx_visits_patient_id ON "
                      "visits(date)' WHERE name = 'idx_visits_patient_id'"
                    : "UPDATE sqlite_schema SET sql = 'CREATE INDEX idx_visits_patient_id ON "
                      "visits(patient_id)' WHERE name = 'idx_visits_patient_id'");
    db.exec("PRAGMA writable_schema = OFF");
}

class Backups : public ::testing::Test {
  protected:
    fs::path daily() const { return clinic_.dir() / "backups" / "daily"; }
    fs::path weekly() const { return clinic_.dir() / "backups" / "weekly"; }
    std::string backup_at(system_clock::time_point when) {
        std::ostringstream log;
        take_daily_backup(clinic_.dir(), when, log);
        return log.str();
    }
    std::string restore(const std::string& kind, const std::string& filename) {
        const Reply reply =
            table_.dispatch("restore_backup", json{{"kind", kind}, {"filename", filename}}.dump());
        return reply.ok ? "" : reply.text;
    }
    std::vector<std::string> patient_names() {
        std::vector<std::string> names;
        for (const auto& p : clinic_.call("list_patients")) names.push_back(p["name"]);
        std::sort(names.begin(), names.end());
        return names;
    }
    void SetUp() override { add_clinic_commands(table_, clinic_.db(), testing::audit_session()); }

    Clinic clinic_;
    CommandTable table_;
};

// 2025-03-04 is a Tuesday, 2025-03-03 a Monday.
const system_clock::time_point kTuesday = sys_days{2025y / March / 4} + 10h;
const system_clock::time_point kMonday = sys_days{2025y / March / 3} + 0h + 30min;

TEST_F(Backups, the_first_start_of_a_day_copies_compressed_and_later_starts_do_not) {
    clinic_.new_patient("Before");
    EXPECT_EQ(backup_at(kTuesday),
              "[backup] wrote " + (daily() / "tcm_patients_2025-03-04.db.zst").string() + "\n");
    clinic_.new_patient("Later that day");
    EXPECT_EQ(backup_at(kTuesday + 5h), "");
    const fs::path copy = daily() / "tcm_patients_2025-03-04.db.zst";
    EXPECT_EQ(scalar_in(copy, "SELECT group_concat(name) FROM patients"), "Before");
    EXPECT_EQ(scalar_in(copy, "PRAGMA user_version"), std::to_string(kSchemaVersion));
    // A copy is a file of its own, not a half of the live file's write-ahead pair.
    EXPECT_EQ(scalar_in(copy, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(names_in(daily()), std::vector<std::string>{"tcm_patients_2025-03-04.db.zst"});
    EXPECT_TRUE(names_in(weekly()).empty());
    // An uncompressed copy of the day, from an earlier version, counts as the day's copy too.
    fs::rename(copy, daily() / "tcm_patients_2025-03-04.db");
    EXPECT_EQ(backup_at(kTuesday + 6h), "");
}

TEST_F(Backups, a_copy_asked_to_stop_leaves_nothing_and_the_next_start_takes_it) {
    clinic_.new_patient();
    std::stop_source closing;
    closing.request_stop();
    std::ostringstream log;
    take_daily_backup(clinic_.dir(), kTuesday, log, closing.get_token());
    EXPECT_EQ(log.str(), "[backup] skipped: stopped before it was finished\n");
    EXPECT_TRUE(names_in(daily()).empty());
    EXPECT_EQ(backup_at(kTuesday),
              "[backup] wrote " + (daily() / "tcm_patients_2025-03-04.db.zst").string() + "\n");
}

TEST_F(Backups, the_copy_is_read_beside_the_writes_of_the_window) {
    clinic_.new_patient("First");
    // A long read on a connection of its own, as the day's copy holds one.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open((clinic_.dir() / "tcm_patients.db").c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM patients", nullptr, nullptr, nullptr),
        SQLITE_OK);
    // With a rollback journal this write would wait for the reader, then fail as busy.
    sqlite3_busy_timeout(clinic_.db().handle(), 0);
    clinic_.new_patient("Second");
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(scalar(clinic_.db(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalar(clinic_.db(), "SELECT count(*) FROM patients"), "2");
}

TEST_F(Backups, a_utc_monday_also_makes_the_weekly_copy_once) {
    // Early Monday UTC is still Sunday evening west of UTC; the UTC date decides.
    const std::string log = backup_at(kMonday);
    EXPECT_NE(log.find("weekly/tcm_patients_2025-03-03.db.zst"), std::string::npos);
    EXPECT_EQ(backup_at(kMonday + 1h), "");
    EXPECT_EQ(names_in(weekly()), std::vector<std::string>{"tcm_patients_2025-03-03.db.zst"});
    EXPECT_EQ(scalar_in(weekly() / "tcm_patients_2025-03-03.db.zst", "PRAGMA integrity_check"),
              "ok");
}

TEST_F(Backups, pruning_keeps_the_newest_copies_of_either_kind_and_ignores_other_files) {
    fs::create_directories(daily());
    // Plain copies of an earlier version, then compressed ones.
    for (int day = 1; day <= 9; ++day) {
        std::ostringstream name;
        name << "tcm_patients_2025-02-0" << day << (day <= 5 ? ".db" : ".db.zst");
        std::ofstream(daily() / name.str()) << "old";
    }
    std::ofstream(daily() / "notes.txt") << "keep me";
    std::ofstream(daily() / "copy.DB") << "other extension";
    std::ofstream(daily() / "copy.zst") << "not a copy of ours";
    backup_at(kTuesday);
    const auto names = names_in(daily());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "copy.DB", "copy.zst", "notes.txt", "tcm_patients_2025-02-04.db",
                         "tcm_patients_2025-02-05.db", "tcm_patients_2025-02-06.db.zst",
                         "tcm_patients_2025-02-07.db.zst", "tcm_patients_2025-02-08.db.zst",
                         "tcm_patients_2025-02-09.db.zst", "tcm_patients_2025-03-04.db.zst"}));
}

TEST_F(Backups, weekly_folder_keeps_four) {
    fs::create_directories(weekly());
    for (const char* day : {"01", "08", "15", "22", "29"})
        std::ofstream(weekly() / (std::string("tcm_patients_2024-12-") + day + ".db")) << "w";
    backup_at(kMonday);
    EXPECT_EQ(
        names_in(weekly()),
        (std::vector<std::string>{"tcm_patients_2024-12-15.db", "tcm_patients_2024-12-22.db",
                                  "tcm_patients_2024-12-29.db", "tcm_patients_2025-03-03.db.zst"}));
}

TEST_F(Backups, a_failure_is_logged_and_swallowed) {
    std::ofstream(clinic_.dir() / "backups") << "a file where the folder should be";
    const std::string log = backup_at(kTuesday);
    EXPECT_EQ(log.rfind("[backup] skipped: ", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(Backups, a_copy_that_fails_its_check_is_dropped_prunes_nothing_and_is_retaken_later) {
    clinic_.new_visit(clinic_.new_patient());
    fs::create_directories(daily());
    for (int day = 20; day <= 27; ++day)
        std::ofstream(daily() / ("tcm_patients_2025-02-" + std::to_string(day) + ".db")) << "ok";
    const auto before = names_in(daily());

    damage_visit_index(clinic_.db(), true);
    const std::string log = backup_at(kTuesday);
    EXPECT_EQ(
        log.rfind("[backup] skipped: tcm_patients_2025-03-04.db.zst failed its integrity check", 0),
        0u)
        << log;
    EXPECT_EQ(names_in(daily()), before);  // no copy, no temporary file, nothing pruned

    damage_visit_index(clinic_.db(), false);
    EXPECT_EQ(backup_at(kTuesday + 1h),
              "[backup] wrote " + (daily() / "tcm_patients_2025-03-04.db.zst").string() + "\n");
    EXPECT_EQ(names_in(daily()).size(), kDailyBackups);
}

TEST_F(Backups, listing_gives_kind_date_and_size_newest_first) {
    backup_at(kMonday);
    backup_at(kTuesday);
    std::ofstream(daily() / "tcm_patients_2025-03-01.db") << "an earlier version's plain copy";
    std::ofstream(daily() / "notes.txt") << "not a copy";
    std::ofstream(daily() / ".tcm_patients_2025-03-05.db.zst.tmp") << "half written";
    std::ofstream(daily() / "tcm_patients_someday.db.zst") << "no date";
    const json list = clinic_.call("list_backups");
    ASSERT_EQ(list.size(), 4u) << list;
    const std::vector<std::tuple<std::string, std::string, std::string>> expected{
        {"daily", "2025-03-04", ".db.zst"},
        {"daily", "2025-03-03", ".db.zst"},
        {"weekly", "2025-03-03", ".db.zst"},
        {"daily", "2025-03-01", ".db"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [kind, date, extension] = expected[i];
        EXPECT_EQ(list[i]["kind"], kind);
        EXPECT_EQ(list[i]["date"], date);
        EXPECT_EQ(list[i]["filename"], "tcm_patients_" + date + extension);
        const fs::path file =
            clinic_.dir() / "backups" / kind / list[i]["filename"].get<std::string>();
        EXPECT_EQ(list[i]["size_bytes"], fs::file_size(file));
    }
}

TEST_F(Backups, restore_brings_the_copy_back_and_keeps_the_current_database_as_a_safety_copy) {
    clinic_.new_patient("Yesterday");
    backup_at(kTuesday);
    clinic_.new_patient("Today");

    EXPECT_EQ(restore("daily", "tcm_patients_2025-03-04.db.zst"), "");
    EXPECT_EQ(patient_names(), std::vector<std::string>{"Yesterday"});
    EXPECT_EQ(scalar(clinic_.db(), "PRAGMA user_version"), std::to_string(kSchemaVersion));
    EXPECT_EQ(scalar(clinic_.db(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalar(clinic_.db(), "PRAGMA integrity_check"), "ok");
    clinic_.new_patient("After");  // the restored database takes writes
    EXPECT_EQ(scalar(clinic_.db(), "PRAGMA foreign_key_check"), "no row");

    const json list = clinic_.call("list_backups");
    const auto safety =
        std::find_if(list.begin(), list.end(), [](const json& b) { return b["kind"] == "safety"; });
    ASSERT_NE(safety, list.end()) << list;
    EXPECT_TRUE((*safety)["filename"].get<std::string>().ends_with(".db.zst")) << *safety;
    const fs::path safety_file =
        clinic_.dir() / "backups" / "safety" / (*safety)["filename"].get<std::string>();
    EXPECT_EQ(scalar_in(safety_file,
                        "SELECT group_concat(name, ',') FROM (SELECT name FROM "
                        "patients ORDER BY name)"),
              "Today,Yesterday");

    // The safety copy undoes the restore.
    EXPECT_EQ(restore("safety", (*safety)["filename"]), "");
    EXPECT_EQ(patient_names(), (std::vector<std::string>{"Today", "Yesterday"}));
}

TEST_F(Backups, a_copy_from_an_older_schema_is_brought_up_to_date) {
    fs::create_directories(daily());
    {
        auto old = Database::open(daily() / "tcm_patients_2024-01-02.db", daily());
        auto lock = old->lock();
        old->exec(
            "CREATE TABLE patients (id TEXT PRIMARY KEY, name TEXT NOT NULL, dob TEXT, gender "
            "TEXT, constitution TEXT, allergies TEXT, notes TEXT, created_at TEXT NOT NULL "
            "DEFAULT (datetime('now')));"
            "INSERT INTO patients (id, name, created_at) VALUES ('p1', 'Old', "
            "'2024-01-02T08:00:00+00:00');"
            "PRAGMA user_version = 1;");
    }
    EXPECT_EQ(restore("daily", "tcm_patients_2024-01-02.db"), "");
    EXPECT_EQ(scalar(clinic_.db(), "PRAGMA user_version"), std::to_string(kSchemaVersion));
    const json patient = clinic_.call("get_patient", {{"id", "p1"}});
    EXPECT_EQ(patient["name"], "Old");
    EXPECT_TRUE(patient["first_name"].is_null());
    EXPECT_EQ(clinic_.call("list_visits", {{"patientId", "p1"}}), json::array());
}

TEST_F(Backups, a_damaged_or_foreign_copy_is_refused_and_nothing_changes) {
    clinic_.new_visit(clinic_.new_patient("Current"));
    fs::create_directories(daily());
    std::ofstream(daily() / "tcm_patients_2025-01-01.db") << "not a database at all, just text";
    {
        auto other = Database::open(daily() / "tcm_patients_2025-01-02.db", daily());
        auto lock = other->lock();
        other->exec("CREATE TABLE notes (text TEXT)");
    }
    scalar(clinic_.db(), "PRAGMA wal_checkpoint(TRUNCATE)");  // the whole file, for a plain copy
    fs::copy_file(clinic_.dir() / "tcm_patients.db", daily() / "tcm_patients_2025-01-03.db");
    {
        auto copy = Database::open(daily() / "tcm_patients_2025-01-03.db", daily());
        damage_visit_index(*copy, true);
    }
    std::ofstream(daily() / "tcm_patients_2025-01-04.db.zst") << "not compressed at all";
    // A sound compressed copy, cut short.
    backup_at(kTuesday);
    const fs::path cut = daily() / "tcm_patients_2025-01-05.db.zst";
    fs::rename(daily() / "tcm_patients_2025-03-04.db.zst", cut);
    fs::resize_file(cut, fs::file_size(cut) / 2);

    for (const char* name :
         {"tcm_patients_2025-01-01.db", "tcm_patients_2025-01-02.db", "tcm_patients_2025-01-03.db",
          "tcm_patients_2025-01-04.db.zst", "tcm_patients_2025-01-05.db.zst"}) {
        const std::string error = restore("daily", name);
        EXPECT_EQ(error.rfind(std::string("The backup ") + name +
                                  " cannot be restored because it failed its check",
                              0),
                  0u)
            << error;
        EXPECT_NE(error.find("nothing was changed"), std::string::npos) << error;
    }
    EXPECT_EQ(patient_names(), std::vector<std::string>{"Current"});
    EXPECT_FALSE(fs::exists(clinic_.dir() / "backups" / "safety"));
    // Nothing decompressed is left behind.
    for (const auto& name : names_in(daily())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

TEST_F(Backups, restore_takes_only_names_from_the_backup_folders) {
    backup_at(kTuesday);
    const std::vector<std::pair<std::string, std::string>> refused{
        {"daily", "../../tcm_patients.db"},
        {"../backups/daily", "tcm_patients_2025-03-04.db"},
        {"monthly", "tcm_patients_2025-03-04.db"},
        {"weekly", "tcm_patients_2025-03-04.db"},  // no such copy
        {"daily", "tcm_patients_2025-03-05.db"},
        {"daily", ""},
    };
    for (const auto& [kind, filename] : refused)
        EXPECT_FALSE(restore(kind, filename).empty()) << kind << " " << filename;
    EXPECT_FALSE(fs::exists(clinic_.dir() / "backups" / "safety"));
}

}  // namespace
}  // namespace velmora
