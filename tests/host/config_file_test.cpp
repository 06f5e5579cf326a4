/*
 * Checks how resolve_web_addresses settles the API and site addresses from environment variables,
 * a JSON settings file and defaults. Each test passes it a path, the defaults and a string stream,
 * then compares both returned addresses and whatever text was left in the stream. The fixture
 * clears the two variables before a test and restores them afterwards, because the environment
 * belongs to the whole process.
 */
#include "platform/config_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "test_support.h"

namespace velmora {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// No test case uses these addresses as input, so seeing one in a result proves that the fallback
// was taken.
const WebAddresses kDefaults{"https://api.default.example/api", "https://site.default.example"};

// Sets the address variables for one test and puts back what was there before.
class AddressEnvironment : public ::testing::Test {
  protected:
    void SetUp() override {
        for (auto& [name, saved] : saved_) {
            // The value is copied into a string before unsetenv, since the pointer from getenv may
            // not outlive a change to the environment.
            if (const char* value = std::getenv(name)) saved = value;
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (auto& [name, saved] : saved_) {
            // A variable that was absent is removed again instead of being set to "", so later
            // tests find it unset as before.
            if (saved)
                setenv(name, saved->c_str(), 1);
            else
                unsetenv(name);
        }
    }

    fs::path write_settings(const std::string& text) {
        const fs::path file = dir_.path() / "config.json";
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the path is returned. Opening truncates, so a loop may call this repeatedly and keep
        // only the latest text.
        std::ofstream(file) << text;
        return file;
    }

    TempDir dir_;
    std::pair<const char*, std::optional<std::string>> saved_[2] = {
        {"VELMORA_API_BASE_URL", std::nullopt}, {"VELMORA_SITE_BASE_URL", std::nullopt}};
};

TEST_F(AddressEnvironment, environment_wins_over_the_file_which_wins_over_the_defaults) {
    struct Case {
        const char* settings;
        const char* api_env;
        const char* site_env;
        WebAddresses expected;
    };
    // A null pointer means no file or an unset variable, while "" sets the variable to empty. Each
    // address is settled separately: in the third row the environment replaces the API address and
    // the site address still comes from the file.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, kDefaults},
        {R"({"apiBaseUrl": "http://127.0.0.1:9000/api"})",
         nullptr,
         nullptr,
         {"http://127.0.0.1:9000/api", kDefaults.site_base_url}},
        {R"({"apiBaseUrl": "https://a.example/api", "siteBaseUrl": "https://s.example"})",
         "http://env.example/api",
         nullptr,
         {"http://env.example/api", "https://s.example"}},
        {R"({"siteBaseUrl": "https://s.example"})",
         nullptr,
         "https://env-site.example",
         {kDefaults.api_base_url, "https://env-site.example"}},
        // An empty variable counts as unset; a null or unknown key in the file as not there.
        {R"({"apiBaseUrl": "https://a.example/api", "siteBaseUrl": null, "theme": 1})",
         "",
         "",
         {"https://a.example/api", kDefaults.site_base_url}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings ? c.settings : "no file");
        const fs::path file = c.settings ? write_settings(c.settings) : dir_.path() / "absent.json";
        // Both variables are set or cleared on every pass, so nothing leaks in from the previous
        // case.
        c.api_env ? setenv("VELMORA_API_BASE_URL", c.api_env, 1) : unsetenv("VELMORA_API_BASE_URL");
        c.site_env ? setenv("VELMORA_SITE_BASE_URL", c.site_env, 1)
                   : unsetenv("VELMORA_SITE_BASE_URL");
        std::ostringstream errors;
        const WebAddresses got = resolve_web_addresses(file, kDefaults, errors);
        EXPECT_EQ(got.api_base_url, c.expected.api_base_url);
        EXPECT_EQ(got.site_base_url, c.expected.site_base_url);
        EXPECT_EQ(errors.str(), "");
    }
}

TEST_F(AddressEnvironment, an_invalid_file_is_reported_in_one_line_and_ignored_whole) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "not valid JSON (parse error at line 1, column 1"},
        {R"({"apiBaseUrl": "https://a.example/api",)", "not valid JSON (parse error at line 1"},
        {"{\n\"apiBaseUrl\":\n'x'\n}", "not valid JSON (parse error at line 3"},
        {R"(["https://a.example/api"])", "expected a JSON object"},
        {R"({"apiBaseUrl": 8765})", "\"apiBaseUrl\" is not an http or https address"},
        {R"({"apiBaseUrl": "127.0.0.1:8765/api"})", "\"apiBaseUrl\" is not an http or https"},
        // One good address does not rescue the file.
        {R"j({"apiBaseUrl": "https://a.example/api", "siteBaseUrl": "javascript:alert(1)"})j",
         "\"siteBaseUrl\" is not an http or https address"},
    };
    for (const auto& [settings, reason] : cases) {
        SCOPED_TRACE(settings);
        const fs::path file = write_settings(settings);
        std::ostringstream errors;
        const WebAddresses got = resolve_web_addresses(file, kDefaults, errors);
        EXPECT_EQ(got.api_base_url, kDefaults.api_base_url);
        EXPECT_EQ(got.site_base_url, kDefaults.site_base_url);
        const std::string message = errors.str();
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // prefix test.
        EXPECT_EQ(message.rfind("Ignoring the settings in " + file.string() + ": " + reason, 0), 0u)
            << message;
        // The first newline must also be the last character. An empty message would pass here, as
        // both sides become npos, but the prefix test above catches it.
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    }
}

TEST_F(AddressEnvironment, environment_still_wins_when_the_file_is_invalid) {
    setenv("VELMORA_SITE_BASE_URL", "https://env-site.example", 1);
    std::ostringstream errors;
    const WebAddresses got = resolve_web_addresses(write_settings("{oops"), kDefaults, errors);
    EXPECT_EQ(got.site_base_url, "https://env-site.example");
    EXPECT_EQ(got.api_base_url, kDefaults.api_base_url);
    EXPECT_NE(errors.str(), "");
}

TEST_F(AddressEnvironment, a_missing_or_unreadable_file_means_the_defaults_without_a_word) {
    // A directory exists under the given path but cannot be read as a settings file, unlike the
    // absent path and the empty one.
    fs::create_directories(dir_.path() / "folder.json");
    for (const fs::path& file :
         {dir_.path() / "absent.json", dir_.path() / "folder.json", fs::path()}) {
        std::ostringstream errors;
        const WebAddresses got = resolve_web_addresses(file, kDefaults, errors);
        EXPECT_EQ(got.api_base_url, kDefaults.api_base_url) << file;
        EXPECT_EQ(got.site_base_url, kDefaults.site_base_url) << file;
        EXPECT_EQ(errors.str(), "") << file;
    }
}

}  // namespace
}  // namespace velmora
