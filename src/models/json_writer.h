#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

using OptText = std::optional<std::string>;
using OptInt = std::optional<std::int32_t>;

// Appends `text` to `out` as a JSON string. Bytes that are not valid UTF-8 become U+FFFD so the
// result is always valid JSON, whatever a database row or a file name holds.
void append_json_string(std::string& out, std::string_view text);

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);

// Writes one JSON object field by field, in the order of the calls; absent values as null.
class JsonObject {
  public:
    explicit JsonObject(std::string& out) : out_(out) { out_ += '{'; }
    ~JsonObject() { out_ += '}'; }
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;

    JsonObject& field(std::string_view key, std::string_view value);
    JsonObject& field(std::string_view key, const std::string& value) {
        return field(key, std::string_view(value));
    }
    JsonObject& field(std::string_view key, const std::optional<std::string>& value);
    JsonObject& field(std::string_view key, std::optional<std::string_view> value);
    JsonObject& field(std::string_view key, std::int64_t value);
    JsonObject& field(std::string_view key, std::uint64_t value);
    JsonObject& field(std::string_view key, const std::optional<std::int32_t>& value);

  private:
    void key(std::string_view key);

    std::string& out_;
    bool first_ = true;
};

// Writes a JSON array of records, each through its own `write_json(out, record)`.
template <typename Range>
std::string json_array(const Range& records) {
    std::string out = "[";
    bool first = true;
    for (const auto& record : records) {
        if (!first) out += ',';
        first = false;
        write_json(out, record);
    }
    out += ']';
    return out;
}

template <typename Record>
std::string json_of(const Record& record) {
    std::string out;
    write_json(out, record);
    return out;
}

template <typename Record>
std::string json_of(const std::optional<Record>& record) {
    return record ? json_of(*record) : std::string("null");
}

inline std::string json_of(bool value) {
    return value ? "true" : "false";
}

}  // namespace velmora
