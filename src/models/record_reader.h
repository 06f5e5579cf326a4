#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora {

// Raised before a command runs when its arguments cannot be decoded.
class ArgsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "invalid args for command NAME: ", the start of every ArgsError message.
std::string args_error_prefix(std::string_view command);

// The value as a 32-bit whole number; nothing for any other type or range.
std::optional<std::int32_t> json_int32(const nlohmann::json& value);

inline constexpr std::string_view kNotText = "must be text";
inline constexpr std::string_view kNotInt32 = "must be a whole number within 32 bits";

// Reads the fields of a record argument (always under "data"). Unknown keys are ignored; an
// absent or null optional field reads as std::nullopt.
class RecordReader {
  public:
    RecordReader(const nlohmann::json& object, std::string command, std::string argument)
        : object_(object), command_(std::move(command)), argument_(std::move(argument)) {}

    std::string text(std::string_view field) const;
    std::optional<std::string> optional_text(std::string_view field) const;
    std::int32_t int32(std::string_view field) const;
    std::optional<std::int32_t> optional_int32(std::string_view field) const;

  private:
    const nlohmann::json* find(std::string_view field) const;
    [[noreturn]] void fail(std::string_view field, std::string_view problem) const;

    const nlohmann::json& object_;
    std::string command_;
    std::string argument_;
};

}  // namespace velmora
