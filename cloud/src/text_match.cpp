/*
 * Folds mixed Chinese and Latin text to one comparable form, breaks queries into terms to score
 * by, and splits and joins lists written as text. Folding and query splitting both walk the input
 * one code point at a time through a shared UTF-8 decoder, while list splitting works on raw
 * bytes. For a score, the query goes through search_terms and the text through fold; term_coverage
 * then compares bytes and folds nothing itself. No state is kept between calls.
 */
#include "text_match.h"

#include <array>
#include <cctype>
#include <utility>

namespace velmora::cloud {
namespace {

// Decodes the UTF-8 sequence at `pos`, advancing it; malformed bytes decode as themselves.
char32_t next_code_point(std::string_view text, size_t& pos) {
    auto byte = static_cast<unsigned char>(text[pos]);
    size_t extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    // A sequence cut off by the end of the text falls back to its first byte alone, so the loop
    // below cannot read past the end. The caller must pass a `pos` inside the text.
    if (pos + extra >= text.size()) extra = 0;
    // The mask keeps the lead byte's payload bits: 0x1F with one byte to follow, 0x0F with two,
    // 0x07 with three. For 足 (E8 B6 B3) this gives 8, which the loop extends to 0x8DB3.
    char32_t cp = extra == 0 ? byte : byte & (0x3F >> extra);
    for (size_t i = 1; i <= extra; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    pos += extra + 1;
    return cp;
}

bool is_han(char32_t cp) {
    return (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF);
}

// Pinyin vowels with tone marks (and ü) and the plain letter each folds to.
constexpr std::array<std::pair<char32_t, char>, 30> kToneMarks{{
    {U'ā', 'a'}, {U'á', 'a'}, {U'ǎ', 'a'}, {U'à', 'a'}, {U'ē', 'e'}, {U'é', 'e'},
    {U'ě', 'e'}, {U'è', 'e'}, {U'ī', 'i'}, {U'í', 'i'}, {U'ǐ', 'i'}, {U'ì', 'i'},
    {U'ō', 'o'}, {U'ó', 'o'}, {U'ǒ', 'o'}, {U'ò', 'o'}, {U'ū', 'u'}, {U'ú', 'u'},
    {U'ǔ', 'u'}, {U'ù', 'u'}, {U'ǖ', 'v'}, {U'ǘ', 'v'}, {U'ǚ', 'v'}, {U'ǜ', 'v'},
    {U'ü', 'v'}, {U'Ā', 'a'}, {U'Á', 'a'}, {U'É', 'e'}, {U'Ō', 'o'}, {U'Ü', 'v'},
}};

}  // namespace

std::string fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        size_t start = pos;
        char32_t cp = next_code_point(text, pos);
        if (cp < 0x80) {
            char c = static_cast<char>(cp);
            if (c == ' ' || c == '-' || c == '\'' || c == '.' || c == '\t' || c == '\n' ||
                c == '\r')
                continue;
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            continue;
        }
        bool mapped = false;
        // ü and its toned forms become v, so "nǚ" folds to "nv".
        for (auto [mark, plain] : kToneMarks) {
            if (mark == cp) {
                out += plain;
                mapped = true;
                break;
            }
        }
        // Whatever the table lacks is copied as its original bytes, which is how Chinese comes
        // through unchanged.
        if (!mapped) out.append(text.substr(start, pos - start));
    }
    return out;
}

bool folded_contains(std::string_view text, std::string_view needle) {
    return fold(text).find(fold(needle)) != std::string::npos;
}

std::vector<std::string> search_terms(std::string_view query) {
    std::vector<std::string> terms;
    std::string word;
    std::vector<std::string> han_run;
    // At most one of `word` and `han_run` holds anything here, because each script flushes the
    // other before it grows. "ST-36" gives "st" and "36"; "足三里" gives "足三" and "三里".
    auto flush = [&] {
        if (word.size() >= 2) terms.push_back(fold(word));
        word.clear();
        if (han_run.size() == 1) terms.push_back(han_run.front());
        // Written as i + 1 < size because size() - 1 would wrap round on an empty run.
        for (size_t i = 0; i + 1 < han_run.size(); ++i)
            terms.push_back(han_run[i] + han_run[i + 1]);
        han_run.clear();
    };
    for (size_t pos = 0; pos < query.size();) {
        size_t start = pos;
        char32_t cp = next_code_point(query, pos);
        bool latin = cp < 0x80 && std::isalnum(static_cast<int>(cp));
        bool han = is_han(cp);
        if (latin) {
            if (!han_run.empty()) flush();
            word += static_cast<char>(cp);
        } else if (han) {
            if (!word.empty()) flush();
            han_run.emplace_back(query.substr(start, pos - start));
        } else {
            flush();
        }
    }
    flush();
    return terms;
}

double term_coverage(const std::vector<std::string>& terms, std::string_view folded_text) {
    // Having no terms scores 0 and avoids a division by zero.
    if (terms.empty()) return 0;
    size_t found = 0;
    for (const auto& term : terms) found += folded_text.find(term) != std::string_view::npos;
    return static_cast<double>(found) / static_cast<double>(terms.size());
}

std::vector<std::string> split_list(std::string_view text) {
    static constexpr std::array<std::string_view, 6> kSeparators{",", "，", "、", ";", "；", "\n"};
    std::vector<std::string> items;
    size_t start = 0;
    auto push = [&](size_t end) {
        std::string_view piece = text.substr(start, end - start);
        size_t first = piece.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) return;
        size_t last = piece.find_last_not_of(" \t\r");
        items.emplace_back(piece.substr(first, last - first + 1));
    };
    for (size_t pos = 0; pos < text.size();) {
        size_t matched = 0;
        // Stepping byte by byte works because a UTF-8 separator cannot match in the middle of
        // another character.
        for (auto sep : kSeparators)
            if (text.substr(pos, sep.size()) == sep) matched = sep.size();
        if (matched == 0) {
            ++pos;
            continue;
        }
        push(pos);
        pos += matched;
        start = pos;
    }
    // The last piece has no separator after it. "a, ,b；c" gives a, b and c.
    push(text.size());
    return items;
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const auto& item : items) {
        if (item.empty()) continue;
        // Testing `out` rather than the position keeps a leading empty item from leaving a
        // separator in front.
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

}  // namespace velmora::cloud
