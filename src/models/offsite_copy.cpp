/*
 * Converts off-site copy settings and history to and from the JSON kept in files, and builds the
 * ordered record for the bridge. The file forms use camelCase keys and the bridge snake_case ones,
 * but result_json writes a single copy's outcome for both. Reading tests the type of each value
 * before taking it, so an odd file gives defaults or absent parts instead of an exception.
 */
#include "models/offsite_copy.h"

namespace velmora {
namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

std::optional<std::string> text_in(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

int number_in(const json& object, const char* key, int fallback, int most) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return fallback;
    // Read as 64 bits so that a large number is not cut down to an int that happens to pass the
    // range test.
    const auto value = found->get<std::int64_t>();
    // A number out of range is replaced, not clamped: for `keep`, both 0 and 1001 give 14.
    return value >= 1 && value <= most ? static_cast<int>(value) : fallback;
}

// The same members in the file and on the bridge.
template <typename Json>
Json result_json(const std::optional<OffsiteCopyResult>& result) {
    // No result is written as null under its key, which result_from_file reads back as absent. The
    // type parameter decides the key order: `json` sorts keys, `ordered` keeps them as listed.
    if (!result) return nullptr;
    return {{"at", result->at},
            {"ok", result->ok},
            {"file", result->file ? Json(*result->file) : Json(nullptr)},
            {"size", result->size},
            {"error", result->error ? Json(*result->error) : Json(nullptr)}};
}

std::optional<OffsiteCopyResult> result_from_file(const json& file, const char* key) {
    const auto found = file.find(key);
    if (found == file.end() || !found->is_object()) return std::nullopt;
    const auto at = text_in(*found, "at");
    // The time is the one part a result cannot do without; lacking it, the whole result counts as
    // absent.
    if (!at) return std::nullopt;
    OffsiteCopyResult result{*at};
    const auto ok = found->find("ok");
    // A missing or non-boolean value counts as a failed copy. The type test comes first because
    // get<bool>() throws on other kinds.
    result.ok = ok != found->end() && ok->is_boolean() && ok->get<bool>();
    result.file = text_in(*found, "file");
    const auto size = found->find("size");
    // Negative and fractional sizes are not unsigned numbers, so they leave the size at 0.
    if (size != found->end() && size->is_number_unsigned())
        result.size = size->get<std::uint64_t>();
    result.error = text_in(*found, "error");
    return result;
}

}  // namespace

json settings_to_file(const OffsiteSettings& settings) {
    return {{"folder", settings.folder ? json(*settings.folder) : json(nullptr)},
            {"intervalDays", settings.interval_days},
            {"keep", settings.keep}};
}

OffsiteSettings settings_from_file(const json& file) {
    // A root that is not an object, such as null or an array, gives the default settings with no
    // folder.
    if (!file.is_object()) return {};
    return {text_in(file, "folder"),
            number_in(file, "intervalDays", kDefaultOffsiteIntervalDays, kMaxOffsiteIntervalDays),
            number_in(file, "keep", kDefaultOffsiteKeep, kMaxOffsiteKeep)};
}

json history_to_file(const OffsiteHistory& history) {
    return {{"last", result_json<json>(history.last)},
            {"lastGood", result_json<json>(history.last_good)}};
}

OffsiteHistory history_from_file(const json& file) {
    if (!file.is_object()) return {};
    return {result_from_file(file, "last"), result_from_file(file, "lastGood")};
}

ordered to_json(const OffsiteSettings& settings, bool passphrase_kept) {
    return {{"folder", settings.folder ? ordered(*settings.folder) : ordered(nullptr)},
            {"interval_days", settings.interval_days},
            {"keep", settings.keep},
            {"passphrase_kept", passphrase_kept}};
}

ordered to_json(const OffsiteStatus& status) {
    // Starts from the settings record, so its keys come first and stay the same in both forms; the
    // later ones are appended in this order.
    ordered out = to_json(status.settings, status.passphrase_kept);
    out["folder_missing"] = status.folder_missing;
    out["running"] = status.running;
    out["last"] = result_json<ordered>(status.history.last);
    out["last_good"] = result_json<ordered>(status.history.last_good);
    return out;
}

}  // namespace velmora
