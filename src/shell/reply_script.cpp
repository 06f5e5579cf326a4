#include "shell/reply_script.h"

#include <cstring>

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

// The commas between the elements of a top-level array where it is cut into parts of at least
// `part_size` bytes; none for any other value, or an array too short to be worth cutting.
std::vector<std::size_t> element_cuts(std::string_view json, std::size_t part_size) {
    std::vector<std::size_t> cuts;
    std::size_t i = json.find_first_not_of(" \t\r\n");
    if (i == std::string_view::npos || json[i] != '[' || json.size() < 2 * part_size) return cuts;
    std::size_t depth = 0;
    std::size_t part_start = i;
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
                if (depth == 1 && i - part_start >= part_size && json.size() - i >= part_size) {
                    cuts.push_back(i);
                    part_start = i;
                }
                break;
        }
    }
    return cuts;
}

}  // namespace

std::optional<std::vector<std::string>> reply_scripts(std::uint64_t slot, std::string_view json,
                                                      std::size_t part_size) {
    if (json.find("__proto__") != std::string_view::npos) return std::nullopt;
    const std::string head = std::string(kReplyFunction) + "([" + std::to_string(slot) + ",";
    std::vector<std::string> scripts;
    const auto add = [&](std::string_view open, std::string_view part, std::string_view close) {
        std::string script;
        script.reserve(head.size() + part.size() + part.size() / 8 + 8);
        script += head;
        script += open;
        append_ascii(script, part);
        script += close;
        script += "])";
        scripts.push_back(std::move(script));
    };
    const std::vector<std::size_t> cuts = element_cuts(json, part_size);
    std::size_t begin = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t end = k < cuts.size() ? cuts[k] : json.size();
        add(k == 0 ? "" : "[", json.substr(begin, end - begin), k < cuts.size() ? "]" : "");
        begin = end + 1;
    }
    return scripts;
}

}  // namespace velmora
