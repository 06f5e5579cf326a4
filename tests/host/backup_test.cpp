#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "db/backup.h"
#include "test_support.h"

namespace velmora {
namespace {

using namespace std::chrono;
using testing::TempDir;
namespace fs = std::filesystem;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class Backups : public ::testing::Test {
  protected:
    void SetUp() override { std::ofstream(db_file()) << "database bytes"; }
    fs::path db_file() const { return dir_.path() / "tcm_patients.db"; }
    fs::path daily() const { return dir_.path() / "backups" / "daily"; }
    fs::path weekly() const { return dir_.path() / "backups" / "weekly"; }
    std::string backup_at(system_clock::time_point when) {
        std::ostringstream log;
        take_startup_backup(dir_.path(), db_file(), when, log);
        return log.str();
    }
    TempDir dir_;
};

// 2025-03-04 is a Tuesday, 2025-03-03 a Monday.
const system_clock::time_point kTuesday = sys_days{2025y / March / 4} + 10h;
const system_clock::time_point kMonday = sys_days{2025y / March / 3} + 0h + 30min;

TEST_F(Backups, the_first_start_of_a_day_copies_and_later_starts_do_not) {
    EXPECT_EQ(backup_at(kTuesday),
              "[backup] wrote " + (daily() / "tcm_patients_2025-03-04.db").string() + "\n");
    std::ofstream(db_file()) << "changed later that day";
    EXPECT_EQ(backup_at(kTuesday + 5h), "");
    std::ifstream copy(daily() / "tcm_patients_2025-03-04.db");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "database bytes");
    EXPECT_TRUE(names_in(weekly()).empty());
}

TEST_F(Backups, a_utc_monday_also_makes_the_weekly_copy_once) {
    // Early Monday UTC is still Sunday evening west of UTC; the UTC date decides.
    const std::string log = backup_at(kMonday);
    EXPECT_NE(log.find("weekly/tcm_patients_2025-03-03.db"), std::string::npos);
    EXPECT_EQ(backup_at(kMonday + 1h), "");
    EXPECT_EQ(names_in(weekly()), std::vector<std::string>{"tcm_patients_2025-03-03.db"});
}

TEST_F(Backups, pruning_keeps_the_newest_copies_and_ignores_other_files) {
    fs::create_directories(daily());
    for (int day = 1; day <= 9; ++day) {
        std::ostringstream name;
        name << "tcm_patients_2025-02-" << (day < 10 ? "0" : "") << day << ".db";
        std::ofstream(daily() / name.str()) << "old";
    }
    std::ofstream(daily() / "notes.txt") << "keep me";
    std::ofstream(daily() / "copy.DB") << "other extension";
    backup_at(kTuesday);
    const auto names = names_in(daily());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "copy.DB", "notes.txt", "tcm_patients_2025-02-04.db",
                         "tcm_patients_2025-02-05.db", "tcm_patients_2025-02-06.db",
                         "tcm_patients_2025-02-07.db", "tcm_patients_2025-02-08.db",
                         "tcm_patients_2025-02-09.db", "tcm_patients_2025-03-04.db"}));
}

TEST_F(Backups, weekly_folder_keeps_four) {
    fs::create_directories(weekly());
    for (const char* day : {"01", "08", "15", "22", "29"})
        std::ofstream(weekly() / (std::string("tcm_patients_2024-12-") + day + ".db")) << "w";
    backup_at(kMonday);
    EXPECT_EQ(names_in(weekly()), (std::vector<std::string>{
                                      "tcm_patients_2024-12-15.db", "tcm_patients_2024-12-22.db",
                                      "tcm_patients_2024-12-29.db", "tcm_patients_2025-03-03.db"}));
}

TEST_F(Backups, a_failure_is_logged_and_swallowed) {
    std::ofstream(dir_.path() / "backups") << "a file where the folder should be";
    const std::string log = backup_at(kTuesday);
    EXPECT_EQ(log.rfind("[backup] skipped: ", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

}  // namespace
}  // namespace velmora
