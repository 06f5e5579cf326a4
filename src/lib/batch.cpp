/*
 * Answers JSON requests line by line: each line is parsed, its shape checked, the command
 * dispatched through the table and the reply wrapped as one line of JSON. A malformed request is
 * answered here and does not reach the dispatcher.
 */
#include "lib/batch.h"

#include <string>

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using json = nlohmann::json;

// The text may hold invalid UTF-8, on which dump throws by default; the replace handler
// substitutes such bytes instead.
std::string failure(const std::string& text) {
    return json{{"ok", false}, {"error", text}}.dump(-1, ' ', false,
                                                     json::error_handler_t::replace);
}

std::string answer(const CommandTable& commands, const std::string& line) {
    // With exceptions turned off, text that does not parse, a blank line included, comes back as a
    // discarded value.
    const json request = json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object())
        return failure("not a request: each line is a JSON object {\"cmd\": …, \"args\": {…}}");
    const auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string())
        return failure("not a request: \"cmd\" must name a command");
    // Only an absent args stands for {}; an explicit null is refused.
    const auto args = request.find("args");
    if (args != request.end() && !args->is_object())
        return failure("not a request: \"args\" must be an object");
    const Reply reply =
        commands.dispatch(cmd->get<std::string>(), args == request.end() ? "{}" : args->dump());
    // The result is the dispatcher's own JSON text, one line, passed on as it is.
    return reply.ok ? R"({"ok":true,"value":)" + reply.text + "}" : failure(reply.text);
}

}  // namespace

void run_batch(const CommandTable& commands, std::istream& in, std::ostream& out) {
    for (std::string line; std::getline(in, line);)
        out << answer(commands, line) << '\n' << std::flush;
}

}  // namespace velmora
