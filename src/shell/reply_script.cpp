#include "shell/reply_script.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "models/json_writer.h"

namespace velmora {
namespace {

void append_escape(std::string& out, std::uint32_t unit) {
    static constexpr char hex[] = "0123456789abcdef";
    const char escape[] = {'\\',
                           'u',
                           hex[(unit >> 12) & 0xF],
                           hex[(unit >> 8) & 0xF],
                           hex[(unit >> 4) & 0xF],
                           hex[unit & 0xF]};
    out.append(escape, sizeof escape);
}

// The code point of the UTF-8 sequence at text[i] and its length; U+FFFD and 1 for a byte that
// does not begin a valid sequence.
std::pair<std::uint32_t, std::size_t> decode(std::string_view text, std::size_t i) {
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) return {0xFFFD, 1};
    std::uint32_t point = static_cast<unsigned char>(text[i]) & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k)
        point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    return {point, length};
}

// Where the run of ASCII bytes that starts at `i` ends, eight bytes at a time.
std::size_t ascii_run_end(std::string_view text, std::size_t i) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    while (i + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word & kHighBits) break;
        i += 8;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

void append_ascii(std::string& out, std::string_view json) {
    for (std::size_t i = 0; i < json.size();) {
        const std::size_t end = ascii_run_end(json, i);
        out.append(json, i, end - i);
        if (end == json.size()) break;
        const auto [point, length] = decode(json, end);
        if (point > 0xFFFF) {
            append_escape(out, 0xD800 + ((point - 0x10000) >> 10));
            append_escape(out, 0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            append_escape(out, point);
        }
        i = end + length;
    }
}

// Where the string whose content starts at `i` ends: at its closing quote. Eight bytes at a time
// while they hold neither a quote nor a backslash.
std::size_t string_end(std::string_view json, std::size_t i) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const auto has_byte = [](std::uint64_t word, unsigned char byte) {
        const std::uint64_t x = word ^ (kOnes * byte);
        return (x - kOnes) & ~x & kHighBits;
    };
    for (;;) {
        while (i + 8 <= json.size()) {
            std::uint64_t word;
            std::memcpy(&word, json.data() + i, sizeof word);
            if (has_byte(word, '"') | has_byte(word, '\\')) break;
            i += 8;
        }
        if (i >= json.size()) return json.size();
        if (json[i] == '"') return i;
        i += json[i] == '\\' ? 2 : 1;
    }
}

// The commas between the elements of a top-level array; none for any other value, or for a text
// shorter than two parts, which is never cut.
std::vector<std::size_t> element_commas(std::string_view json, std::size_t part_size) {
    std::vector<std::size_t> commas;
    std::size_t i = json.find_first_not_of(" \t\r\n");
    if (i == std::string_view::npos || json[i] != '[' || json.size() < 2 * part_size) return commas;
    std::size_t depth = 0;
    for (; i < json.size(); ++i) {
        switch (json[i]) {
            case '"':
                i = string_end(json, i + 1);
                break;
            case '[':
            case '{':
                ++depth;
                break;
            case ']':
            case '}':
                --depth;
                break;
            case ',':
                if (depth == 1) commas.push_back(i);
                break;
        }
    }
    return commas;
}

// Of the commas between the elements of an array `size` bytes long, those where it is cut into
// parts of at least `part_size` bytes.
std::vector<std::size_t> cuts_among(const std::vector<std::size_t>& commas, std::size_t size,
                                    std::size_t part_size) {
    std::vector<std::size_t> cuts;
    if (size < 2 * part_size) return cuts;
    std::size_t part_start = 0;
    for (const std::size_t comma : commas) {
        if (comma - part_start >= part_size && size - comma >= part_size) {
            cuts.push_back(comma);
            part_start = comma;
        }
    }
    return cuts;
}

// Where the value that starts at `i` ends: at the comma, brace or bracket that closes it, or the
// end of the text when nothing does.
std::size_t value_end(std::string_view json, std::size_t i) {
    std::size_t depth = 0;
    for (; i < json.size(); ++i) {
        switch (json[i]) {
            case '"':
                i = string_end(json, i + 1);
                break;
            case '[':
            case '{':
                ++depth;
                break;
            case ']':
            case '}':
                if (depth == 0) return i;
                --depth;
                break;
            case ',':
                if (depth == 0) return i;
                break;
        }
    }
    return json.size();
}

// A list of records as a table: its keys once, as a JSON array, and each record as the array of
// its values. The keys are most of the bytes of a list of short records, and the page builds
// rows of plain values several times faster than objects.
struct Table {
    std::string keys;
    std::string rows;
    std::vector<std::size_t> row_commas;  // between the rows, where the table may be cut
};

// `json` as a table when it is an array of objects that all have the same keys in the same order,
// written compactly as the host's writers write; nothing otherwise.
std::optional<Table> table_of(std::string_view json) {
    const auto at = [&](std::size_t i) { return i < json.size() ? json[i] : '\0'; };
    if (at(0) != '[' || at(1) != '{') return std::nullopt;
    std::vector<std::string_view> keys;  // each with its quotes
    Table table;
    table.rows.reserve(json.size());
    table.rows += '[';
    std::size_t i = 1;
    for (bool first = true;; first = false) {
        if (at(i) != '{') return std::nullopt;
        if (!first) table.row_commas.push_back(table.rows.size());
        table.rows += first ? "[" : ",[";
        std::size_t column = 0;
        if (at(++i) == '}') ++i;
        while (at(i - 1) != '}') {
            // Every record after the first must repeat the first one's keys byte for byte.
            std::size_t key_end;
            if (first) {
                if (at(i) != '"') return std::nullopt;
                key_end = string_end(json, i + 1) + 1;
                keys.push_back(json.substr(i, key_end - i));
            } else {
                if (column >= keys.size() ||
                    json.compare(i, keys[column].size(), keys[column]) != 0)
                    return std::nullopt;
                key_end = i + keys[column].size();
            }
            if (at(key_end) != ':') return std::nullopt;
            const std::size_t end = value_end(json, key_end + 1);
            if (at(end) != ',' && at(end) != '}') return std::nullopt;
            if (column++ > 0) table.rows += ',';
            table.rows.append(json, key_end + 1, end - key_end - 1);
            i = end + 1;
        }
        if (column != keys.size()) return std::nullopt;
        table.rows += ']';
        if (at(i) == ']' && i + 1 == json.size()) break;
        if (at(i) != ',') return std::nullopt;
        ++i;
    }
    table.rows += ']';
    table.keys += '[';
    for (const std::string_view key : keys) {
        if (table.keys.size() > 1) table.keys += ',';
        table.keys += key;
    }
    table.keys += ']';
    return table;
}

}  // namespace

std::optional<std::vector<std::string>> reply_scripts(std::uint64_t slot, std::string_view json,
                                                      std::size_t part_size) {
    // The keys of the host's records hold many underscores, where a plain search stops each time.
    constexpr std::string_view kProto = "__proto__";
    if (std::search(json.begin(), json.end(),
                    std::boyer_moore_horspool_searcher(kProto.begin(), kProto.end())) != json.end())
        return std::nullopt;
    const std::optional<Table> table = table_of(json);
    const std::string_view value = table ? std::string_view(table->rows) : json;
    const std::string head = std::string(kReplyFunction) + "([" + std::to_string(slot) + ",";
    std::string tail;
    if (table) {
        tail += ',';
        append_ascii(tail, table->keys);
    }
    tail += "])";
    std::vector<std::string> scripts;
    const auto add = [&](std::string_view open, std::string_view part, std::string_view close) {
        std::string script;
        script.reserve(head.size() + part.size() + part.size() / 8 + tail.size() + 2);
        script += head;
        script += open;
        append_ascii(script, part);
        script += close;
        script += tail;
        scripts.push_back(std::move(script));
    };
    const std::vector<std::size_t> cuts = cuts_among(
        table ? table->row_commas : element_commas(json, part_size), value.size(), part_size);
    std::size_t begin = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t end = k < cuts.size() ? cuts[k] : value.size();
        add(k == 0 ? "" : "[", value.substr(begin, end - begin), k < cuts.size() ? "]" : "");
        begin = end + 1;
    }
    return scripts;
}

}  // namespace velmora
