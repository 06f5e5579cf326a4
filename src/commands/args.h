#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/edit_conflict.h"
#include "models/record_reader.h"

namespace velmora {

// The decoded argument object of one call. Every getter names the command and the argument in
// its error. Byte arrays ("fileBytes") are taken apart while parsing so that a photo of several
// megabytes never becomes millions of JSON nodes.
class Args {
  public:
    static Args parse(std::string_view command, std::string_view json_text);
    // The bytes came beside the JSON (the page's binary path): they are the "fileBytes"
    // argument, which the JSON then must not carry as well.
    static Args parse(std::string_view command, std::string_view json_text,
                      std::vector<std::uint8_t> file_bytes);

    std::string text(std::string_view key) const;
    std::optional<std::string> optional_text(std::string_view key) const;
    std::optional<std::int32_t> optional_int32(std::string_view key) const;
    std::optional<bool> optional_bool(std::string_view key) const;
    const std::vector<std::uint8_t>& bytes(std::string_view key) const;
    RecordReader record(std::string_view key) const;
    // An object argument as it came, for readers of their own; nothing when absent or null.
    const nlohmann::json* optional_object(std::string_view key) const;
    // The values an edit's caller loaded ("base"): an object of texts, whole numbers or nulls;
    // empty when the caller sent none.
    EditBase base() const;

    const std::string& command() const { return command_; }

  private:
    const nlohmann::json* find(std::string_view key) const;
    [[noreturn]] void fail(std::string_view key, std::string_view problem) const;

    std::string command_;
    nlohmann::json object_;
    std::string bytes_key_;
    std::vector<std::uint8_t> bytes_;
    bool has_bytes_ = false;
};

}  // namespace velmora
