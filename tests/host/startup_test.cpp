#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "lib/startup.h"
#include "test_support.h"

namespace velmora {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the real executable in command-line mode against `data_dir`.
Outcome velmora_cli(const fs::path& data_dir, const std::string& arguments) {
    const TempDir scratch;
    const fs::path err_file = scratch.path() / "stderr";
    const std::string command = "VELMORA_DATA_DIR='" + data_dir.string() + "' '" +
                                VELMORA_EXECUTABLE + "' " + arguments + " 2>'" + err_file.string() +
                                "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = pclose(pipe);
    std::ifstream err_in(err_file);
    std::string err{std::istreambuf_iterator<char>(err_in), {}};
    return {WEXITSTATUS(status), out, err};
}

TEST(Startup, first_run_creates_the_folder_and_a_current_database_without_backups) {
    TempDir tmp;
    const fs::path data = tmp.path() / "nested" / "velmora";
    const Outcome first = velmora_cli(data, "--invoke get_patient_count");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "0\n");
    EXPECT_EQ(first.err, "");
    EXPECT_TRUE(fs::exists(data / "tcm_patients.db"));
    EXPECT_FALSE(fs::exists(data / "backups"));

    const Outcome second =
        velmora_cli(data, "--invoke create_patient '{\"data\":{\"name\":\"A\"}}'");
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.err.find("[backup] wrote "), std::string::npos);
    EXPECT_EQ(velmora_cli(data, "--invoke get_patient_count").out, "1\n");
}

TEST(Startup, command_errors_go_to_standard_error_with_status_1) {
    TempDir tmp;
    const Outcome outcome = velmora_cli(tmp.path(), "--invoke get_patient '{}'");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "invalid args for command get_patient: argument 'id' is missing\n");
}

TEST(Startup, a_file_that_is_not_a_database_stops_start_up_and_stays_untouched) {
    TempDir tmp;
    const std::string junk = "this is not a database, just text long enough to be a header......";
    std::ofstream(tmp.path() / "tcm_patients.db") << junk;
    const Outcome outcome = velmora_cli(tmp.path(), "--invoke get_patient_count");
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
    const Outcome outcome =
        velmora_cli(tmp.path() / "blocker" / "data", "--invoke get_patient_count");
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(outcome.err.rfind("Failed to create app data directory: ", 0), 0u) << outcome.err;
}

}  // namespace
}  // namespace velmora
