#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lib/batch.h"
#include "lib/startup.h"
#include "test_support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
using testing::Clinic;
using testing::TempDir;
using testing::velmora_cli;

std::vector<json> answers_to(const CommandTable& commands, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    run_batch(commands, in, out);
    std::vector<json> answers;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) answers.push_back(json::parse(line));
    return answers;
}

TEST(Batch, every_line_gets_one_answer_in_order_and_a_bad_line_does_not_stop_the_rest) {
    Clinic clinic;
    const CommandTable commands = make_command_table(clinic.db());
    const std::vector<std::pair<std::string, std::string>> cases{
        // line → the answer's error, or "" when it succeeds
        {R"({"cmd": "create_patient", "args": {"data": {"name": "李伟"}}})", ""},
        {"not json at all", "not a request"},
        {"[1, 2]", "not a request"},
        {"", "not a request"},
        {R"({"args": {}})", "not a request: \"cmd\""},
        {R"({"cmd": 7})", "not a request: \"cmd\""},
        {R"({"cmd": "get_patient_count", "args": "{}"})", "not a request: \"args\""},
        {R"({"cmd": "no_such_command"})", "no_such_command"},
        {R"({"cmd": "get_patient", "args": {}})", "invalid args for command get_patient"},
        {R"({"cmd": "get_patient_count"})", ""},
    };
    std::string input;
    for (const auto& [line, _] : cases) input += line + "\n";
    const auto answers = answers_to(commands, input);
    ASSERT_EQ(answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [line, error] = cases[i];
        const json& answer = answers[i];
        if (error.empty()) {
            EXPECT_EQ(answer["ok"], true) << line << " → " << answer;
        } else {
            EXPECT_EQ(answer["ok"], false) << line << " → " << answer;
            EXPECT_NE(answer["error"].get<std::string>().find(error), std::string::npos)
                << line << " → " << answer;
        }
    }
    EXPECT_EQ(answers[0]["value"]["name"], "李伟");
    EXPECT_EQ(answers.back()["value"], 1);
}

TEST(Batch, the_command_line_runs_a_batch_from_standard_input_without_a_window) {
    TempDir tmp;
    const auto input = tmp.path() / "requests";
    std::ofstream(input) << R"({"cmd": "create_patient", "args": {"data": {"name": "A"}}})"
                         << "\n"
                         << R"({"cmd": "create_patient", "args": {"data": {"name": "B"}}})"
                         << "\n{\n"
                         << R"({"cmd": "get_patient_count"})";  // the last line has no newline
    const auto outcome =
        velmora_cli(tmp.path() / "data", "--batch < " + testing::shell_word(input.string()));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::istringstream lines(outcome.out);
    std::vector<json> answers;
    for (std::string line; std::getline(lines, line);) answers.push_back(json::parse(line));
    ASSERT_EQ(answers.size(), 4u) << outcome.out;
    EXPECT_EQ(answers[2]["ok"], false);
    EXPECT_EQ(answers[3], (json{{"ok", true}, {"value", 2}}));
}

}  // namespace
}  // namespace velmora
