/*
 * Looks a command up by name and turns its outcome into a Reply: both forms of dispatch hand run a
 * function that decodes the arguments, and run calls it only after a name has matched and inside
 * the try, so a failed decode is answered like a failed handler.
 */
#include "commands/command_table.h"

namespace velmora {

void CommandTable::add(std::string name, Handler handler) {
    entries_.push_back({std::move(name), std::move(handler)});
}

template <typename Parse>
Reply CommandTable::run(std::string_view name, Parse parse) const {
    for (const auto& entry : entries_) {
        // The first match ends the search, so a second command added under the same name is never
        // reached, though names() lists both.
        if (entry.name != name) continue;
        try {
            return {true, entry.handler(parse())};
        } catch (const std::exception& error) {
            return {false, error.what()};
        }
    }
    return {false, "unknown command: " + std::string(name)};
}

Reply CommandTable::dispatch(std::string_view name, std::string_view args_json) const {
    return run(name, [&] { return Args::parse(name, args_json); });
}

Reply CommandTable::dispatch(std::string_view name, std::string_view args_json,
                             std::vector<std::uint8_t> file_bytes) const {
    return run(name, [&] { return Args::parse(name, args_json, std::move(file_bytes)); });
}

bool CommandTable::has(std::string_view name) const {
    for (const auto& entry : entries_)
        if (entry.name == name) return true;
    return false;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> names;
    for (const auto& entry : entries_) names.push_back(entry.name);
    return names;
}

}  // namespace velmora
