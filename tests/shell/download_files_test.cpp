/*
 * Follows a download from its suggested name to a file on disk: the name is reduced to one plain
 * file name, a part file holds the bytes, and the commit gives them their final name. The fixture
 * gives each test its own temporary folder, and listing that folder afterwards shows what was
 * written and that no part file stayed behind. The folder tests use the same root to hold a
 * made-up home directory.
 */
#include "shell/download_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/download_folder.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;

class DownloadFiles : public testing::Test {
  protected:
    void SetUp() override {
        // The random number keeps runs that overlap in the shared temporary folder from seeing or
        // removing each other's files.
        root_ = fs::temp_directory_path() /
                ("velmora-download-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    static void write(const fs::path& path, const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the text can be read back at once.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(root_))
            found.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so sorting is what makes the lists comparable. A
        // space sorts before a dot, which puts "usage (1).csv" ahead of "usage.csv".
        std::sort(found.begin(), found.end());
        return found;
    }
    // A part file holding `text`, as WebKit leaves it once the download is complete.
    fs::path finished_part(const std::string& name, const std::string& text) {
        fs::path part = create_part_file(root_, name);
        write(part, text);
        return part;
    }

    fs::path root_;
};

TEST(DownloadNames, a_suggested_name_stays_one_plain_file_name) {
    EXPECT_EQ(download_file_name("usage_2025-02-05_2025-03-05.csv"),
              "usage_2025-02-05_2025-03-05.csv");
    // Each slash becomes an underscore while the dots stay, so the result can no longer climb out
    // of a folder.
    EXPECT_EQ(download_file_name("../../.bashrc"), ".._.._.bashrc");
    EXPECT_EQ(download_file_name("a\nb\x7f.csv"), "a_b_.csv");
    for (const char* bare : {"", ".", ".."}) EXPECT_EQ(download_file_name(bare), "download");
}

TEST(DownloadNames, numbers_go_before_the_extension) {
    EXPECT_EQ(numbered_name("usage.csv", 0), "usage.csv");
    EXPECT_EQ(numbered_name("usage.csv", 2), "usage (2).csv");
    EXPECT_EQ(numbered_name("notes", 1), "notes (1)");
    // A leading dot does not start an extension, so the number goes at the end; in "report.v2.pdf"
    // only the last dot counts.
    EXPECT_EQ(numbered_name(".profile", 1), ".profile (1)");
    EXPECT_EQ(numbered_name("report.v2.pdf", 1), "report.v2 (1).pdf");
}

TEST_F(DownloadFiles, a_finished_download_takes_its_name_without_replacing_a_file) {
    write(root_ / "usage.csv", "older");
    write(root_ / "usage (1).csv", "older too");

    // Both "usage.csv" and "usage (1).csv" are taken, so Existing::Keep counts on to the first
    // free number, 2.
    fs::path written =
        commit_part_file(finished_part("usage.csv", "new"), root_ / "usage.csv", Existing::Keep);
    EXPECT_EQ(written, root_ / "usage (2).csv");
    EXPECT_EQ(read(written), "new");
    EXPECT_EQ(read(root_ / "usage.csv"), "older");
    EXPECT_EQ(names(), (std::vector<std::string>{"usage (1).csv", "usage (2).csv", "usage.csv"}));
}

TEST_F(DownloadFiles, a_name_the_user_chose_replaces_the_file_there) {
    write(root_ / "usage.csv", "older");
    fs::path written =
        commit_part_file(finished_part("usage.csv", "new"), root_ / "usage.csv", Existing::Replace);
    EXPECT_EQ(written, root_ / "usage.csv");
    EXPECT_EQ(read(written), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"usage.csv"});
}

TEST_F(DownloadFiles, part_files_are_hidden_and_distinct) {
    fs::path first = create_part_file(root_, "usage.csv");
    fs::path second = create_part_file(root_, "usage.csv");
    EXPECT_NE(first, second);
    // The leading dot hides an unfinished download in ordinary folder listings.
    EXPECT_EQ(first.filename().string().front(), '.');
    EXPECT_EQ(fs::file_size(first), 0u);
}

TEST_F(DownloadFiles, failures_carry_the_system_s_reason_and_leave_no_file) {
    try {
        create_part_file(root_ / "missing", "usage.csv");
        FAIL() << "a part file was made in a missing folder";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().message(), "No such file or directory");
    }

    write(root_ / "not-a-folder", "");
    fs::path part = finished_part("usage.csv", "new");
    try {
        commit_part_file(part, root_ / "not-a-folder" / "usage.csv", Existing::Keep);
        FAIL() << "a file was written below a plain file";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().message(), "Not a directory");
    }
    // The part file existed before the failed commit, so its absence here shows that the commit
    // removes it when it throws.
    EXPECT_EQ(names(), std::vector<std::string>{"not-a-folder"});
}

TEST_F(DownloadFiles, the_download_folder_is_the_configured_one_else_downloads_else_home) {
    const fs::path home = root_ / "home";
    fs::create_directories(home / "Files");
    EXPECT_EQ(choose_download_folder((home / "Files").string(), home), home / "Files");
    // "Downloads" does not exist yet, so a configured folder that is missing, empty or relative
    // falls through to the home directory itself.
    EXPECT_EQ(choose_download_folder((home / "Missing").string(), home), home);
    EXPECT_EQ(choose_download_folder("", home), home);
    EXPECT_EQ(choose_download_folder("relative", home), home);
    fs::create_directories(home / "Downloads");
    // The home directory exists but does not count as a configured choice: once "Downloads" is
    // there, it wins.
    EXPECT_EQ(choose_download_folder(home.string(), home), home / "Downloads");
    EXPECT_EQ(choose_download_folder((home / "Missing").string(), home), home / "Downloads");
    EXPECT_EQ(choose_download_folder((home / "Files").string(), home), home / "Files");
}

TEST_F(DownloadFiles, the_desktop_s_user_dirs_file_names_the_download_folder) {
    const fs::path home = root_ / "home";
    fs::create_directories(home / ".config");
    fs::create_directories(home / "Saved files");
    write(home / ".config" / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Saved files\"\n");
    // Copied into a string because the pointer from getenv may not survive the setenv below.
    std::string old_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    // Without this variable the configuration folder defaults to $HOME/.config, where the test has
    // put its file.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DOWNLOAD_DIR");
    const fs::path folder = user_download_folder();
    setenv("HOME", old_home.c_str(), 1);
    EXPECT_EQ(folder, home / "Saved files");
}

}  // namespace
}  // namespace velmora
