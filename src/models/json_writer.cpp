/*
 * Builds JSON by appending straight to the caller's string, with no document tree in between. The
 * validator, the repairer and the string escaper all step through non-ASCII text with
 * utf8_sequence_length, so they agree on what is valid. JsonObject writes comma and key ahead of
 * each value and leaves the closing brace to its destructor, so the text is complete only once the
 * object is gone.
 */
#include "models/json_writer.h"

#include <array>
#include <charconv>

namespace velmora {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// The caller must keep `i` below text.size(), as the lead byte is read before any bound is
// checked.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead < 0x80) return 1;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start overlong forms of
    // ASCII, so none of them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0, a second byte below 0x90 would be an overlong form of a character under
        // U+10000; after F4, one above 0x8F would pass U+10FFFF, the last code point.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid. This must come before the reads of the
    // following bytes.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            out += kReplacement;
            // Skips one byte, not the length the lead announced, so what follows a broken sequence
            // survives: the bytes E2 41 become U+FFFD and then A.
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    // Everything before run_start is already in `out`; the bytes from there to `i` are plain and
    // still to be copied.
    std::size_t run_start = 0;
    std::size_t i = 0;
    // Plain ASCII is copied in runs; only escapes and multi-byte sequences take the slow path.
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        // The pending run goes out first to keep the order; it is empty when two special
        // characters are adjacent.
        out.append(text, run_start, i - run_start);
        if (c >= 0x80) {
            const std::size_t length = utf8_sequence_length(text, i);
            if (length == 0) {
                out += kReplacement;
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
        } else {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default: {
                    static constexpr char hex[] = "0123456789abcdef";
                    // Only control characters below 0x20 get here, so two hex digits after the
                    // zeros are enough: 0x1B ends in 001b.
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                }
            }
            ++i;
        }
        // The next run begins after the character just handled; otherwise its raw bytes would be
        // copied as well.
        run_start = i;
    }
    out.append(text, run_start, i - run_start);
    out += '"';
}

void JsonObject::key(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += key;  // keys are our own ASCII names
    out_ += "\":";
}

JsonObject& JsonObject::field(std::string_view k, std::string_view value) {
    key(k);
    append_json_string(out_, value);
    return *this;
}

JsonObject& JsonObject::field(std::string_view k, const std::optional<std::string>& value) {
    // Passes on a view of the same text without copying it; the caller's string outlives the call.
    return field(k, value ? std::optional<std::string_view>(*value) : std::nullopt);
}

JsonObject& JsonObject::field(std::string_view k, std::optional<std::string_view> value) {
    key(k);
    if (value)
        append_json_string(out_, *value);
    else
        out_ += "null";
    return *this;
}

namespace {

template <typename Integer>
void append_integer(std::string& out, Integer value) {
    // The longest 64-bit value takes 20 characters, sign included, so to_chars cannot run out of
    // room and its error code needs no check.
    std::array<char, 24> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

}  // namespace

JsonObject& JsonObject::field(std::string_view k, std::int64_t value) {
    key(k);
    append_integer(out_, value);
    return *this;
}

JsonObject& JsonObject::field(std::string_view k, std::uint64_t value) {
    key(k);
    append_integer(out_, value);
    return *this;
}

JsonObject& JsonObject::field(std::string_view k, const std::optional<std::int32_t>& value) {
    // The 64-bit overload writes the key itself, so key() is called here only for null; calling it
    // earlier would write the key twice.
    if (value) return field(k, static_cast<std::int64_t>(*value));
    key(k);
    out_ += "null";
    return *this;
}

}  // namespace velmora
