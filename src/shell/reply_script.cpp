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

// The commas between the elements of a top-level array where it is cut into parts of at least
// `part_size` bytes; none for any other value, or an array too short to be worth cutting.
std::vector<std::size_t> element_cuts(std::string_view json, std::size_t part_size) {
    std::vector<std::size_t> cuts;
    std::size_t i = json.find_first_not_of(" \t\r\n");
    if (i == std::string_view::npos || json[i] != '[' || json.size() < 2 * part_size) return cuts;
    std::size_t part_start = i;
    for (i = value_end(json, i + 1); i < json.size() && json[i] == ',';
         i = value_end(json, i + 1)) {
        if (i - part_start >= part_size && json.size() - i >= part_size) {
            cuts.push_back(i);
            part_start = i;
        }
    }
    return cuts;
}

// A list of records as a table: its keys once, as a JSON array, and its values column by column.
// The keys are most of the bytes of a list of short records, and the page's engine builds a few
// long arrays of plain values much faster than many objects or many short arrays.
struct Table {
    std::string keys;
    std::size_t columns = 0;
    std::vector<std::string_view> values;  // record by record, each in the keys' order
    std::size_t bytes = 0;                 // of the values and a comma after each
    bool ascii = false;                    // whether they need no escapes
    bool low_escapes = false;              // whether any holds an escape \u0010 to \u001f
};

// `json` as a table when it is an array of objects that all have the same keys, at least one, in
// the same order, written compactly as the host's writers write; nothing otherwise.
std::optional<Table> table_of(std::string_view json) {
    const auto at = [&](std::size_t i) { return i < json.size() ? json[i] : '\0'; };
    if (at(0) != '[' || at(1) != '{' || at(2) != '"') return std::nullopt;
    std::vector<std::string_view> keys;  // each with its quotes
    Table table;
    std::size_t i = 1;
    for (bool first = true;; first = false) {
        if (at(i) != '{') return std::nullopt;
        std::size_t column = 0;
        ++i;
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
            table.values.push_back(json.substr(key_end + 1, end - key_end - 1));
            table.bytes += end - key_end;
            ++column;
            i = end + 1;
        }
        if (column != keys.size()) return std::nullopt;
        if (first) table.values.reserve(json.size() / i * keys.size() + keys.size());
        if (at(i) == ']' && i + 1 == json.size()) break;
        if (at(i) != ',') return std::nullopt;
        ++i;
    }
    table.columns = keys.size();
    table.ascii = ascii_run_end(json, 0) == json.size();
    table.low_escapes = json.find("\\u001") != std::string_view::npos;
    table.keys += '[';
    for (const std::string_view key : keys) {
        if (table.keys.size() > 1) table.keys += ',';
        table.keys += key;
    }
    table.keys += ']';
    return table;
}

// A column of texts crosses as one text, its values cut apart by this character and a null
// written as the other: the page's engine splits one long text much faster than it reads an
// array of thousands of short ones. Neither character can stand in a value: the host's writers
// escape control characters, and a value holding the escape of either goes as an array.
constexpr char kValueSeparator = '\x1f';
constexpr char kNullMark = '\x1e';

bool is_joinable(std::string_view text, bool low_escapes) {
    if (text.size() < 2 || text.front() != '"') return false;
    if (!low_escapes) return true;
    for (std::size_t at = text.find("\\u001"); at != std::string_view::npos;
         at = text.find("\\u001", at + 1)) {
        const char last = at + 5 < text.size() ? text[at + 5] : '\0';
        if (last == 'e' || last == 'E' || last == 'f' || last == 'F') return false;
    }
    return true;
}

// Records [first, last) of `table` as the array of their columns, written as append_ascii writes.
// A column of nothing but nulls, as the optional fields of most records are, is written as one.
void append_columns(std::string& out, const Table& table, std::size_t first, std::size_t last) {
    out += '[';
    for (std::size_t k = 0; k < table.columns; ++k) {
        if (k > 0) out += ',';
        const auto value = [&](std::size_t record) {
            return table.values[record * table.columns + k];
        };
        // A table of nothing but ASCII needs no escapes: its values are written as they are.
        const auto write = [&](std::string_view text) {
            if (table.ascii)
                out += text;
            else
                append_ascii(out, text);
        };
        bool all_null = true;
        bool joinable = true;
        for (std::size_t record = first; record < last && joinable; ++record) {
            const std::string_view text = value(record);
            if (text == "null") continue;
            all_null = false;
            joinable = is_joinable(text, table.low_escapes);
        }
        if (all_null) {
            out += "null";
            continue;
        }
        if (joinable) {
            out += '"';
            for (std::size_t record = first; record < last; ++record) {
                if (record > first) out += kValueSeparator;
                const std::string_view text = value(record);
                if (text == "null")
                    out += kNullMark;
                else
                    write(text.substr(1, text.size() - 2));
            }
            out += '"';
            continue;
        }
        out += '[';
        for (std::size_t record = first; record < last; ++record) {
            if (record > first) out += ',';
            write(value(record));
        }
        out += ']';
    }
    out += ']';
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
    const std::string head = std::string(kReplyFunction) + "([" + std::to_string(slot) + ",";
    std::vector<std::string> scripts;
    const auto start = [&](std::size_t bytes) {
        std::string script;
        script.reserve(head.size() + bytes + bytes / 8 + 64);
        script += head;
        return script;
    };
    if (table) {
        std::string keys;
        append_ascii(keys, table->keys);
        // Cut between records as an array is cut between its elements.
        const std::size_t records = table->values.size() / table->columns;
        std::size_t first = 0;
        std::size_t part_bytes = 0;
        std::size_t left = table->bytes;
        for (std::size_t record = 0; record < records; ++record) {
            std::size_t bytes = 0;
            for (std::size_t k = 0; k < table->columns; ++k)
                bytes += table->values[record * table->columns + k].size() + 1;
            part_bytes += bytes;
            left -= bytes;
            if (record + 1 == records || (part_bytes >= part_size && left >= part_size)) {
                std::string script = start(part_bytes + keys.size());
                append_columns(script, *table, first, record + 1);
                script += ',' + keys + ',' + std::to_string(record + 1 - first) + "])";
                scripts.push_back(std::move(script));
                first = record + 1;
                part_bytes = 0;
            }
        }
        return scripts;
    }
    const std::vector<std::size_t> cuts = element_cuts(json, part_size);
    std::size_t begin = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t end = k < cuts.size() ? cuts[k] : json.size();
        std::string script = start(end - begin);
        if (k > 0) script += '[';
        append_ascii(script, json.substr(begin, end - begin));
        script += k < cuts.size() ? "]])" : "])";
        scripts.push_back(std::move(script));
        begin = end + 1;
    }
    return scripts;
}

}  // namespace velmora
