/*
 * Drives the token and address commands through a CommandTable, as a caller would, and checks
 * their effects from outside the process. The keyring tests compare replies with what secret-tool
 * finds, and the session tests read what is written to stderr. The OpenUrl tests put a recording
 * script in place of the desktop opener. The WithKeyring test needs a working keyring and the
 * WithoutKeyring session test needs its absence, so the two cannot pass in one environment.
 */
#include "commands/platform_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/app_info.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;

CommandTable platform_commands() {
    CommandTable table;
    add_platform_commands(table);
    return table;
}

// Returns the reply as JSON text, so a string comes back with its quotes and a missing value as
// "null". A failed command is recorded but does not stop the test.
std::string run(const CommandTable& table, std::string_view name, std::string_view args = "{}") {
    const Reply reply = table.dispatch(name, args);
    EXPECT_TRUE(reply.ok) << name << ": " << reply.text;
    return reply.text;
}

// What the desktop's own tool finds in the keyring under our entry.
std::string secret_tool_lookup() {
    // Error output is discarded, so an entry that is not found reads as an empty string.
    const std::string command = std::string("secret-tool lookup service ") + app_info::kIdentifier +
                                " account tcm_token 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
}

TEST(WithKeyring, token_is_stored_in_the_keyring_and_outlives_the_process_state) {
    {
        const CommandTable table = platform_commands();
        // Removes a token that an earlier run may have left, since the keyring outlasts the
        // process.
        run(table, "clear_auth_token");
        EXPECT_EQ(run(table, "get_auth_token"), "null");
        run(table, "set_auth_token", R"({"token":"tok-1 \"quoted\""})");
        EXPECT_EQ(run(table, "get_auth_token"), R"("tok-1 \"quoted\"")");
    }
    // The keyring holds the bare token: the JSON escapes are undone on the way in and added again
    // by get_auth_token.
    EXPECT_EQ(secret_tool_lookup(), "tok-1 \"quoted\"");

    const CommandTable restarted = platform_commands();  // a fresh store, as after a restart
    EXPECT_EQ(run(restarted, "get_auth_token"), R"("tok-1 \"quoted\"")");
    run(restarted, "set_auth_token", R"({"token":"tok-2"})");
    EXPECT_EQ(secret_tool_lookup(), "tok-2");
    run(restarted, "clear_auth_token");
    EXPECT_EQ(secret_tool_lookup(), "");
    EXPECT_EQ(run(restarted, "get_auth_token"), "null");
}

TEST(WithoutKeyring, token_is_kept_for_the_session_and_the_fallback_is_said_once) {
    std::ostringstream captured;
    // Must be undone before the captured stream is destroyed, or later writes to stderr would go
    // to a dead buffer.
    std::streambuf* original = std::cerr.rdbuf(captured.rdbuf());
    const CommandTable table = platform_commands();
    EXPECT_EQ(run(table, "get_auth_token"), "null");
    run(table, "set_auth_token", R"({"token":"session-only"})");
    EXPECT_EQ(run(table, "get_auth_token"), R"("session-only")");
    run(table, "clear_auth_token");
    EXPECT_EQ(run(table, "get_auth_token"), "null");
    std::cerr.rdbuf(original);

    const std::string said = captured.str();
    EXPECT_NE(said.find("kept for this session only"), std::string::npos) << said;
    // Four commands ran without a keyring, yet only one line may appear.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.find("session-only"), std::string::npos) << "the token itself is never logged";
}

TEST(WithoutKeyring, set_auth_token_names_its_missing_argument) {
    const Reply reply = platform_commands().dispatch("set_auth_token", "{}");
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.text.find("token"), std::string::npos) << reply.text;
}

class OpenUrl : public testing::Test {
  protected:
    // A stand-in xdg-open first on PATH that writes down what it was asked to open.
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() / ("velmora-open-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        log_ = dir_ / "opened";
        std::ofstream(dir_ / "xdg-open")
            << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_.string() << "'\n";
        // The script needs its execute permission, or the search through PATH would pass over it.
        fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
        path_ = std::getenv("PATH");
        setenv("PATH", (dir_.string() + ":" + path_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", path_.c_str(), 1);
        fs::remove_all(dir_);
    }
    // Gives an empty string while the log does not exist, which is how the tests tell that nothing
    // has been opened.
    std::string opened() const {
        std::ifstream in(log_);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir_;
    fs::path log_;
    std::string path_;
};

TEST_F(OpenUrl, hands_web_addresses_to_the_desktop_opener) {
    const CommandTable table = platform_commands();
    EXPECT_EQ(run(table, "open_url", R"({"url":"https://velmora.example/pricing?a=1&b=2"})"),
              "null");
    // The opener is started detached; give it a moment to write.
    for (int i = 0; i < 200 && opened().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The script logs only its first argument, so the full query, "&" included, shows that the
    // address arrived as one argument.
    EXPECT_EQ(opened(), "https://velmora.example/pricing?a=1&b=2\n");
}

TEST_F(OpenUrl, refuses_every_other_scheme_without_starting_anything) {
    const CommandTable table = platform_commands();
    // "--help" stands for text the opener could take as an option instead of an address.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "velmora://localhost/",
                            "--help", "smb://host/share", ""}) {
        const Reply reply = table.dispatch("open_url", R"({"url":")" + std::string(url) + "\"}");
        EXPECT_FALSE(reply.ok) << url;
        EXPECT_NE(reply.text.find("only http and https"), std::string::npos) << reply.text;
    }
    // An opener started by mistake would write late, so checking at once could miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(opened(), "");
}

}  // namespace
}  // namespace velmora
