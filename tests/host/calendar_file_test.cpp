#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "commands/platform_commands.h"
#include "platform/calendar_file.h"
#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(CalendarFile, is_written_under_our_name_and_replaced_whole) {
    TempDir folder;
    const fs::path path = write_calendar_file(folder.path(), "BEGIN:VCALENDAR\r\nold\r\n");
    EXPECT_EQ(path, folder.path() / "velmora.ics");

    // A calendar program that has the old file open keeps reading the old file to its end.
    std::ifstream reader(path, std::ios::binary);
    write_calendar_file(folder.path(), "BEGIN:VCALENDAR\r\nnew\r\n");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}),
              "BEGIN:VCALENDAR\r\nold\r\n");
    EXPECT_EQ(read_file(path), "BEGIN:VCALENDAR\r\nnew\r\n");
    // No temporary file is left beside it.
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"velmora.ics"});
}

TEST(CalendarFile, refuses_a_folder_that_is_not_a_full_path_to_an_existing_folder) {
    TempDir scratch;
    std::ofstream(scratch.path() / "plain-file") << "x";
    for (const fs::path& folder : {fs::path(""), fs::path("relative/folder"),
                                   scratch.path() / "missing", scratch.path() / "plain-file"}) {
        EXPECT_THROW(write_calendar_file(folder, "x"), std::invalid_argument) << folder;
    }
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"plain-file"});
}

TEST(CalendarFile,
     a_folder_that_cannot_be_written_fails_with_the_systems_message_and_leaves_nothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir folder;
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    try {
        write_calendar_file(folder.path(), "x");
        ADD_FAILURE() << "wrote into a read-only folder";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Permission denied"), std::string::npos)
            << error.what();
    }
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_TRUE(names_in(folder.path()).empty());
}

TEST(CalendarFile, the_command_answers_the_path_and_takes_no_file_name) {
    TempDir folder;
    CommandTable table;
    add_platform_commands(table);
    const nlohmann::json args{{"folder", folder.path().string()},
                              {"content", "BEGIN:VCALENDAR\r\n张伟\r\n"},
                              {"filename", "../escape.ics"}};
    const Reply reply = table.dispatch("write_calendar_file", args.dump());
    ASSERT_TRUE(reply.ok) << reply.text;
    EXPECT_EQ(nlohmann::json::parse(reply.text), (folder.path() / "velmora.ics").string());
    EXPECT_EQ(read_file(folder.path() / "velmora.ics"), "BEGIN:VCALENDAR\r\n张伟\r\n");
    EXPECT_FALSE(fs::exists(folder.path().parent_path() / "escape.ics"));

    const Reply missing = table.dispatch("write_calendar_file", R"({"folder":"/tmp"})");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.text.find("content"), std::string::npos) << missing.text;
}

}  // namespace
}  // namespace velmora
