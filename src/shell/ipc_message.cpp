/*
 * Splits a bridge message into its command name and the raw text of its arguments. A forward-only
 * scanner finds where each token ends, and only keys and the command are decoded, so large
 * arguments are passed over without being built. Every failure surfaces as an IpcMessageError that
 * gives the scanner's current offset.
 */
#include "shell/ipc_message.h"

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

// Finds where JSON values begin and end without building them; the values themselves are
// checked by whoever decodes them.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void skip_space() {
        while (pos_ < text_.size() && std::string_view(" \t\r\n").find(text_[pos_]) != npos) ++pos_;
    }
    bool at_end() const { return pos_ >= text_.size(); }
    // Returns a null character at the end, so callers can compare without a bounds check of their
    // own.
    char peek() const { return at_end() ? '\0' : text_[pos_]; }

    void expect(char c) {
        skip_space();
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    // A string token, quotes included.
    std::string_view string_token() {
        skip_space();
        const std::size_t start = pos_;
        if (peek() != '"') fail("expected a string");
        for (++pos_; pos_ < text_.size(); ++pos_) {
            if (text_[pos_] == '\\') {
                // Steps over the escaped character, so in "a\"b" the inner quote does not end the
                // token.
                ++pos_;
            } else if (text_[pos_] == '"') {
                return text_.substr(start, ++pos_ - start);
            }
        }
        fail("unterminated string");
    }

    std::string_view value() {
        skip_space();
        const std::size_t start = pos_;
        switch (peek()) {
            case '"':
                string_token();
                break;
            case '{':
            case '[':
                container();
                break;
            // Numbers and literals run to the next delimiter: in 12} the value is 12. Their
            // spelling is not checked here.
            default:
                while (!at_end() && std::string_view(",}] \t\r\n").find(peek()) == npos) ++pos_;
                if (pos_ == start) fail("expected a value");
        }
        return text_.substr(start, pos_ - start);
    }

    [[noreturn]] void fail(const std::string& problem) const {
        throw IpcMessageError("malformed bridge message: " + problem + " at offset " +
                              std::to_string(pos_));
    }

  private:
    static constexpr auto npos = std::string_view::npos;

    void container() {
        int depth = 0;
        do {
            const char c = peek();
            if (c == '"') {
                // Strings are skipped whole so that brackets inside them do not count: in
                // {"a":"}"} only the last brace brings depth back to 0.
                string_token();
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') --depth;
            ++pos_;
        } while (depth > 0 && !at_end());
        if (depth > 0) fail("unterminated value");
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

std::string decode_string(std::string_view token, const Scanner& scanner) {
    // With exceptions off, bad JSON yields a discarded value, which is not a string and so is
    // reported through fail.
    const auto parsed = nlohmann::json::parse(token, nullptr, false);
    if (!parsed.is_string()) scanner.fail("bad string");
    return parsed.get<std::string>();
}

}  // namespace

IpcMessage parse_ipc_message(std::string_view text) {
    Scanner scanner(text);
    // The default views a literal; an args value from the message views `text`, which must outlive
    // the result.
    IpcMessage message{{}, "{}"};
    bool has_cmd = false;
    scanner.expect('{');
    scanner.skip_space();
    if (scanner.peek() != '}') {
        for (;;) {
            // Decoded before comparing, so a key spelled with escapes still matches. If a key is
            // repeated, the last one wins.
            const std::string key = decode_string(scanner.string_token(), scanner);
            scanner.expect(':');
            const std::string_view value = scanner.value();
            if (key == "cmd") {
                if (value.front() != '"') scanner.fail("cmd must be a string");
                message.cmd = decode_string(value, scanner);
                has_cmd = true;
            } else if (key == "args") {
                message.args = value;
            }
            scanner.skip_space();
            if (scanner.peek() != ',') break;
            // Another key must follow, so a trailing comma fails in string_token.
            scanner.expect(',');
        }
    }
    scanner.expect('}');
    scanner.skip_space();
    if (!scanner.at_end()) scanner.fail("trailing text");
    if (!has_cmd) scanner.fail("missing cmd");
    return message;
}

}  // namespace velmora
