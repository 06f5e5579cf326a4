/*
 * Drives the command-line program against throwaway data folders and reads the permission bits
 * back from disk. The fixture sets a permissive umask first, so private modes can't come from the
 * runner's own settings. One test checks a tree built from nothing through commands plus a backup
 * taken in-process; the other loosens an existing tree, then checks that the next start repairs it
 * and the one after stays quiet.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "db/backup.h"
#include "test_support.h"

namespace velmora {
namespace {

using testing::TempDir;
using testing::velmora_cli;
namespace fs = std::filesystem;

// Uses lstat so a symbolic link reports its own mode, not its target's. The 07777 mask drops the
// file type but keeps setuid, setgid and sticky, so a stray special bit also fails a comparison
// with 0700. A failed lstat yields 0 from the zeroed struct.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Runs the test with the permissive mask most desktops use, whatever the runner's own is.
class PrivateFiles : public ::testing::Test {
  protected:
    // The umask belongs to the process and child processes inherit it; under 022 a plain 0777
    // mkdir would give 0755.
    void SetUp() override { saved_ = ::umask(022); }
    void TearDown() override { ::umask(saved_); }
    mode_t saved_ = 0;
};

TEST_F(PrivateFiles, every_folder_is_0700_and_every_file_0600) {
    TempDir tmp;
    const fs::path data = tmp.path() / "velmora";
    ASSERT_EQ(velmora_cli(data, "--invoke create_patient '{\"data\":{\"name\":\"A\"}}'").status, 0);
    for (
        const char* call :
        {R"(--invoke save_insurance_card '{"patientId":"p","side":"front","fileBytes":[1,2],"extension":"png"}')",
         R"(--invoke save_claim_file '{"patientId":"p","filename":"claim.txt","content":"x"}')",
         R"(--invoke save_patient_file_bytes '{"patientId":"p","filename":"report.pdf","fileBytes":[37]}')"}) {
        const auto outcome = velmora_cli(data, call);
        ASSERT_EQ(outcome.status, 0) << call << outcome.err;
        // No "[files]" line means nothing had to be tightened afterwards: the files were private
        // when written.
        EXPECT_EQ(outcome.err.find("[files]"), std::string::npos) << outcome.err;
    }

    std::ostringstream log;
    take_daily_backup(data, std::chrono::system_clock::now(), log);
    ASSERT_NE(log.str().find("[backup] wrote"), std::string::npos) << log.str();

    std::size_t folders = 0, files = 0;
    // The recursive iterator doesn't yield its starting folder, so the root is checked separately.
    EXPECT_EQ(mode_of(data), 0700u);
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (entry.is_directory()) {
            EXPECT_EQ(mode_of(entry.path()), 0700u) << entry.path();
            ++folders;
        } else {
            EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
            ++files;
        }
    }
    // backups, daily, weekly, cards, claims, claims/p; the database, a copy, a card, two files.
    EXPECT_GE(folders, 6u);
    // Lower bounds tolerate extra files, yet stop the loop from passing on a nearly empty tree.
    EXPECT_GE(files, 5u);
    EXPECT_TRUE(fs::exists(data / "cards" / "p_front.png"));
    EXPECT_TRUE(fs::exists(data / "claims" / "p" / "report.pdf"));
}

TEST_F(PrivateFiles, a_data_folder_open_to_others_is_tightened_once_with_one_line) {
    TempDir tmp;
    const fs::path data = tmp.path() / "velmora";
    ASSERT_EQ(velmora_cli(data, "--invoke get_patient_count").status, 0);
    // As an earlier version left it: everything readable by every local user.
    fs::create_directories(data / "claims" / "p");
    std::ofstream(data / "claims" / "p" / "claim.txt") << "x";
    fs::create_symlink("/tmp", data / "link-out");
    for (const auto& path : {data, data / "claims", data / "claims" / "p"})
        ::chmod(path.c_str(), 0755);
    for (const auto& path : {data / "tcm_patients.db", data / "claims" / "p" / "claim.txt"})
        ::chmod(path.c_str(), 0644);
    // Recorded before the run, because a chmod through link-out would change this mode.
    const mode_t outside = mode_of("/tmp");

    const auto first = velmora_cli(data, "--invoke get_patient_count");
    ASSERT_EQ(first.status, 0) << first.err;
    // One newline in all of standard error, although three folders and two files were loosened.
    EXPECT_EQ(std::count(first.err.begin(), first.err.end(), '\n'), 1) << first.err;
    EXPECT_EQ(first.err.rfind("[files] made " + data.string() + " private to its owner", 0), 0u)
        << first.err;
    for (const auto& path : {data, data / "claims", data / "claims" / "p"})
        EXPECT_EQ(mode_of(path), 0700u) << path;
    for (const auto& path : {data / "tcm_patients.db", data / "claims" / "p" / "claim.txt"})
        EXPECT_EQ(mode_of(path), 0600u) << path;
    EXPECT_EQ(mode_of("/tmp"), outside);  // links are not followed

    const auto second = velmora_cli(data, "--invoke get_patient_count");
    EXPECT_EQ(second.err.find("[files]"), std::string::npos) << second.err;
}

}  // namespace
}  // namespace velmora
