/*
 * Runs the command-line program as a separate process on temporary data folders and checks its
 * exit status, both output streams and what it leaves on disk. The cases cover a first start, an
 * old schema, bad arguments, a file that isn't a database, a path that can't be created and a
 * locked database. Where a test needs a particular starting state, it prepares the file itself,
 * through SQLite or as plain text. The last test inspects the program's linked libraries instead
 * of running a command.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <cstdio>
#include <cstdlib>

#include <fstream>
#include <thread>

#include "lib/startup.h"
#include "test_support.h"

namespace velmora {
namespace {

using testing::CliOutcome;
using testing::TempDir;
using testing::velmora_cli;
namespace fs = std::filesystem;

TEST(Startup, the_command_line_creates_the_folder_and_a_current_database_and_takes_no_copy) {
    TempDir tmp;
    // Two levels are missing here, so creating only the last folder would not be enough.
    const fs::path data = tmp.path() / "nested" / "velmora";
    const CliOutcome first = velmora_cli(data, "--invoke get_patient_count");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "0\n");
    EXPECT_EQ(first.err, "");
    EXPECT_TRUE(fs::exists(data / "tcm_patients.db"));
    EXPECT_FALSE(fs::exists(data / "backups"));

    // The day's copy is the window's, taken in the background; the command line never waits
    // for one.
    const CliOutcome second =
        velmora_cli(data, "--invoke create_patient '{\"data\":{\"name\":\"A\"}}'");
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "");
    // A separate process reads the count, so the patient must have reached the disk.
    EXPECT_EQ(velmora_cli(data, "--invoke get_patient_count").out, "1\n");
    EXPECT_FALSE(fs::exists(data / "backups"));
}

TEST(Startup, a_file_of_an_older_schema_is_kept_as_a_safety_copy_before_it_is_migrated) {
    TempDir tmp;
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open((tmp.path() / "tcm_patients.db").c_str(), &old), SQLITE_OK);
    // SQLite keeps user_version inside the database file, so this value travels with a copy and
    // later shows which schema the copy holds.
    ASSERT_EQ(sqlite3_exec(old,
                           "CREATE TABLE patients (id TEXT PRIMARY KEY, name TEXT NOT NULL, dob "
                           "TEXT, gender TEXT, constitution TEXT, allergies TEXT, notes TEXT, "
                           "created_at TEXT NOT NULL);"
                           "INSERT INTO patients VALUES ('p1', 'Old', NULL, NULL, NULL, NULL, "
                           "NULL, '2024-01-02T08:00:00+00:00');"
                           "PRAGMA user_version = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(old);

    // A count of 1 shows that the old row is still readable after the upgrade.
    const CliOutcome outcome = velmora_cli(tmp.path(), "--invoke get_patient_count");
    EXPECT_EQ(outcome.out, "1\n") << outcome.err;
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(tmp.path() / "backups" / "safety"))
        kept.push_back(entry.path());
    // Must be an ASSERT, since kept[0] is read right below and would be out of bounds if no copy
    // existed.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(outcome.err.find("[backup] wrote " + kept[0].string() + "\n"), std::string::npos)
        << outcome.err;
    // Still 1 in the copy, which proves it was taken before the migration changed the file.
    EXPECT_EQ(testing::scalar_in(kept[0], "PRAGMA user_version"), "1");
    EXPECT_EQ(testing::scalar_in(kept[0], "SELECT name FROM patients"), "Old");
    // Once current, later starts keep nothing more.
    velmora_cli(tmp.path(), "--invoke get_patient_count");
    // The default-constructed iterator is the end marker, so the distance is the number of entries
    // in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path() / "backups" / "safety"), {}), 1);
}

TEST(Startup, command_errors_go_to_standard_error_with_status_1) {
    TempDir tmp;
    const CliOutcome outcome = velmora_cli(tmp.path() / "data", "--invoke get_patient '{}'");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "invalid args for command get_patient: argument 'id' is missing\n");
}

TEST(Startup, a_file_that_is_not_a_database_stops_start_up_and_stays_untouched) {
    TempDir tmp;
    const std::string junk = "this is not a database, just text long enough to be a header......";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // program starts.
    std::ofstream(tmp.path() / "tcm_patients.db") << junk;
    const CliOutcome outcome = velmora_cli(tmp.path(), "--invoke get_patient_count");
    EXPECT_NE(outcome.status, 0);
    // SQLite doesn't read the header when it opens a file; this error appears at the first real
    // access.
    EXPECT_NE(outcome.err.find("Failed to initialize database: file is not a database\n"),
              std::string::npos)
        << outcome.err;
    std::ifstream in(tmp.path() / "tcm_patients.db");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
}

TEST(Startup, an_uncreatable_data_directory_stops_start_up) {
    TempDir tmp;
    // A regular file as parent makes creation fail even for root, which a folder without write
    // permission would not.
    std::ofstream(tmp.path() / "blocker") << "file";
    const CliOutcome outcome =
        velmora_cli(tmp.path() / "blocker" / "data", "--invoke get_patient_count");
    EXPECT_NE(outcome.status, 0);
    // Only the prefix is compared, leaving the rest of the message free to vary.
    EXPECT_EQ(outcome.err.rfind("Failed to create app data directory: ", 0), 0u) << outcome.err;
}

TEST(Startup, a_second_process_waits_for_the_lock_instead_of_failing) {
    TempDir tmp;
    // This run creates the patients table that the direct INSERT below relies on.
    ASSERT_EQ(velmora_cli(tmp.path(), "--invoke get_patient_count").status, 0);
    sqlite3* first = nullptr;
    ASSERT_EQ(sqlite3_open((tmp.path() / "tcm_patients.db").c_str(), &first), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and without a COMMIT the transaction stays
    // open after this call returns.
    ASSERT_EQ(sqlite3_exec(first,
                           "BEGIN IMMEDIATE; INSERT INTO patients (id, name, created_at) VALUES "
                           "('first', 'First', '2025-01-01T00:00:00+00:00')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The second writer starts while the first holds its write transaction for a second.
    testing::Cli second(tmp.path(), "--invoke create_patient '{\"data\":{\"name\":\"Second\"}}'");
    // Gives the second process time to start and meet the lock while it is still held.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The commit has to come before finish(), or the test would be waiting for a process that is
    // itself waiting for this lock.
    EXPECT_EQ(sqlite3_exec(first, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(first);
    const CliOutcome outcome = second.finish();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("\"name\":\"Second\""), std::string::npos) << outcome.out;
    // Both inserts count: neither writer's row was lost.
    EXPECT_EQ(velmora_cli(tmp.path(), "--invoke get_patient_count").out, "2\n");
}

TEST(Startup, the_command_line_program_links_neither_gtk_nor_webkit) {
    // ldd also lists indirect dependencies, so a toolkit pulled in through another library is
    // caught too.
    FILE* pipe = popen(("ldd " + testing::shell_word(VELMORA_EXECUTABLE)).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string libraries;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) libraries.append(buffer, n);
    // pclose returns the command's exit status, so a failed ldd can't pass as a list without heavy
    // libraries.
    EXPECT_EQ(pclose(pipe), 0) << libraries;
    // A library that must be present shows that the output really is a dependency list before
    // absences are checked.
    EXPECT_NE(libraries.find("libsqlite3"), std::string::npos) << libraries;
    for (const char* heavy : {"libgtk", "libgdk", "libwebkit", "libjavascriptcore"})
        EXPECT_EQ(libraries.find(heavy), std::string::npos) << heavy << " in\n" << libraries;
}

}  // namespace
}  // namespace velmora
