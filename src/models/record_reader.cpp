/*
 * Turns the fields of a JSON argument into C++ values or throws an ArgsError naming the command,
 * argument and field. The typed readers go through find, which makes an absent field and a null
 * one the same case. The required readers build on the optional ones and add a failure for that
 * case, so a wrong type is refused even where the field may be left out.
 */
#include "models/record_reader.h"

#include <limits>

namespace velmora {

std::string args_error_prefix(std::string_view command) {
    return "invalid args for command " + std::string(command) + ": ";
}

std::optional<std::int32_t> json_int32(const nlohmann::json& value) {
    // Must come before the signed test, which also accepts unsigned values: 18446744073709551615
    // read as a signed number would wrap to -1 and pass the range check.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return static_cast<std::int32_t>(v);
    } else if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= std::numeric_limits<std::int32_t>::min() &&
            v <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(v);
    }
    // Fractions end here too, and so does 3.0, because the library stores it as floating point.
    return std::nullopt;
}

const nlohmann::json* RecordReader::find(std::string_view field) const {
    auto found = object_.find(field);
    if (found == object_.end() || found->is_null()) return nullptr;
    return &*found;
}

void RecordReader::fail(std::string_view field, std::string_view problem) const {
    throw ArgsError(args_error_prefix(command_) + "argument '" + argument_ + "': field '" +
                    std::string(field) + "' " + std::string(problem));
}

std::string RecordReader::text(std::string_view field) const {
    auto value = optional_text(field);
    if (!value) fail(field, "is missing");
    return std::move(*value);
}

std::optional<std::string> RecordReader::optional_text(std::string_view field) const {
    const nlohmann::json* value = find(field);
    if (!value) return std::nullopt;
    if (!value->is_string()) fail(field, kNotText);
    return value->get<std::string>();
}

std::int32_t RecordReader::int32(std::string_view field) const {
    auto value = optional_int32(field);
    // Tests presence, not the number, so 0 is accepted.
    if (!value) fail(field, "is missing");
    return *value;
}

std::optional<std::int32_t> RecordReader::optional_int32(std::string_view field) const {
    const nlohmann::json* value = find(field);
    if (!value) return std::nullopt;
    auto number = json_int32(*value);
    if (!number) fail(field, kNotInt32);
    return number;
}

}  // namespace velmora
