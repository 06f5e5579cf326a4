#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

class Statement;

struct JsonColumn {
    enum class Kind { text, optional_text, optional_int32, converted_text };
    std::string_view key;  // measured once, not on every row
    Kind kind;
    // For `converted_text`: the text written in place of the column's (NULL stays null).
    std::optional<std::string> (*convert)(std::string_view) = nullptr;
};

// Steps `select` to the end and writes every row as one JSON object whose i-th key reads the
// i-th column, checked like the record readers check them. Used by the big lists, where copying
// each row into a record first would cost more than the query.
std::string rows_to_json(Statement& select, std::span<const JsonColumn> columns,
                         std::size_t expected_rows);

}  // namespace velmora
