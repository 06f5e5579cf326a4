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

TEST(Startup, first_run_creates_the_folder_and_a_current_database_without_backups) {
    TempDir tmp;
    const fs::path data = tmp.path() / "nested" / "velmora";
    const CliOutcome first = velmora_cli(data, "--invoke get_patient_count");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "0\n");
    EXPECT_EQ(first.err, "");
    EXPECT_TRUE(fs::exists(data / "tcm_patients.db"));
    EXPECT_FALSE(fs::exists(data / "backups"));

    const CliOutcome second =
        velmora_cli(data, "--invoke create_patient '{\"data\":{\"name\":\"A\"}}'");
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.err.find("[backup] wrote "), std::string::npos);
    EXPECT_EQ(velmora_cli(data, "--invoke get_patient_count").out, "1\n");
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
    std::ofstream(tmp.path() / "tcm_patients.db") << junk;
    const CliOutcome outcome = velmora_cli(tmp.path(), "--invoke get_patient_count");
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.err.find("Failed to initialize database: file is not a database\n"),
              std::string::npos)
        << outcome.err;
    std::ifstream in(tmp.path() / "tcm_patients.db");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
}

TEST(Startup, an_uncreatable_data_directory_stops_start_up) {
    TempDir tmp;
    std::ofstream(tmp.path() / "blocker") << "file";
    const CliOutcome outcome =
        velmora_cli(tmp.path() / "blocker" / "data", "--invoke get_patient_count");
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(outcome.err.rfind("Failed to create app data directory: ", 0), 0u) << outcome.err;
}

TEST(Startup, a_second_process_waits_for_the_lock_instead_of_failing) {
    TempDir tmp;
    ASSERT_EQ(velmora_cli(tmp.path(), "--invoke get_patient_count").status, 0);
    sqlite3* first = nullptr;
    ASSERT_EQ(sqlite3_open((tmp.path() / "tcm_patients.db").c_str(), &first), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(first,
                           "BEGIN IMMEDIATE; INSERT INTO patients (id, name, created_at) VALUES "
                           "('first', 'First', '2025-01-01T00:00:00+00:00')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The second writer starts while the first holds its write transaction for a second.
    testing::Cli second(tmp.path(), "--invoke create_patient '{\"data\":{\"name\":\"Second\"}}'");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(sqlite3_exec(first, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(first);
    const CliOutcome outcome = second.finish();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("\"name\":\"Second\""), std::string::npos) << outcome.out;
    EXPECT_EQ(velmora_cli(tmp.path(), "--invoke get_patient_count").out, "2\n");
}

}  // namespace
}  // namespace velmora
