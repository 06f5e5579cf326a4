/*
 * Decodes the JSON arguments of one command and hands them out with type checks. Args::parse
 * drives the parser through ArgsSax, which builds the object with the library's DOM handler but
 * diverts the top-level byte array into a vector, and stops at the first repeated key, excess
 * depth or bad byte. The getters look values up through find, which treats null like absence, and
 * report problems through fail, which throws with the command and argument named.
 */
#include "commands/args.h"

#include <unordered_set>

namespace velmora {
namespace {

using json = nlohmann::json;

constexpr std::string_view kBytesKey = "fileBytes";
// No command reads deeper than a record's fields; the cap keeps a hostile text from costing more
// than its length in parsing and freeing.
constexpr int kMaxDepth = 32;

// Builds the argument object like the library's own DOM builder, but refuses repeated keys and
// collects the "fileBytes" array straight into bytes.
class ArgsSax {
  public:
    // Both references are written to during the parse, so their owners must outlive this handler.
    ArgsSax(json& root, std::vector<std::uint8_t>& bytes) : dom_(root, false), bytes_(bytes) {}

    bool null() { return in_bytes_ ? not_a_byte() : dom_.null(); }
    bool boolean(bool value) { return in_bytes_ ? not_a_byte() : dom_.boolean(value); }
    bool number_integer(json::number_integer_t value) {
        return in_bytes_ ? not_a_byte() : dom_.number_integer(value);
    }
    // Inside the byte array this is the one value event that can succeed: the parser reports -1 as
    // a signed integer and 1.0 as a float, and both are refused. 255 is stored, 256 is not.
    bool number_unsigned(json::number_unsigned_t value) {
        if (!in_bytes_) return dom_.number_unsigned(value);
        if (value > 255) return not_a_byte();
        bytes_.push_back(static_cast<std::uint8_t>(value));
        return true;
    }
    bool number_float(json::number_float_t value, const std::string& text) {
        return in_bytes_ ? not_a_byte() : dom_.number_float(value, text);
    }
    bool string(std::string& value) { return in_bytes_ ? not_a_byte() : dom_.string(value); }
    bool binary(json::binary_t& value) { return in_bytes_ ? not_a_byte() : dom_.binary(value); }

    bool start_object(std::size_t size) {
        if (in_bytes_) return not_a_byte();
        // Checked before opening, so 32 nested containers pass and the 33rd fails.
        if (depth_ == kMaxDepth) return too_deep();
        keys_.emplace_back();
        ++depth_;
        return dom_.start_object(size);
    }
    bool key(std::string& name) {
        // keys_.back() belongs to the innermost open object, so a name may recur in different
        // objects but not twice in one.
        if (!keys_.back().insert(name).second) {
            error_ = "duplicate field '" + name + "'";
            return false;
        }
        // Kept for start_array, which is given no name of its own.
        last_key_ = name;
        return dom_.key(name);
    }
    bool end_object() {
        keys_.pop_back();
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t size) {
        if (in_bytes_) return not_a_byte();
        // Depth 1 limits this to the top-level argument: in {"data": {"fileBytes": [1]}} the array
        // opens at depth 2 and stays ordinary JSON. Neither depth_ nor keys_ moves here, so
        // end_array must leave them alone for this array too.
        if (depth_ == 1 && last_key_ == kBytesKey) {
            in_bytes_ = true;
            saw_bytes_ = true;
            return true;
        }
        if (depth_ == kMaxDepth) return too_deep();
        keys_.emplace_back();  // arrays hold no keys, but keep the stack in step with depth
        ++depth_;
        return dom_.start_array(size);
    }
    bool end_array() {
        if (in_bytes_) {
            in_bytes_ = false;
            // Leave an empty array in the object so the argument counts as present.
            return dom_.start_array(0) && dom_.end_array();
        }
        keys_.pop_back();
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // Syntax errors arrive here. Handlers that refuse a value set error_ and return false
        // themselves, which makes sax_parse return false in the same way.
        error_ = error.what();
        return false;
    }

    const std::string& error() const { return error_; }
    bool saw_bytes() const { return saw_bytes_; }

  private:
    bool too_deep() {
        error_ = "arguments nest deeper than " + std::to_string(kMaxDepth) + " levels";
        return false;
    }
    bool not_a_byte() {
        error_ = "argument '" + std::string(kBytesKey) +
                 "' must be an array of whole numbers from 0 to 255";
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::vector<std::uint8_t>& bytes_;
    // One set for each open object or array, so its size equals depth_.
    std::vector<std::unordered_set<std::string>> keys_;
    std::string last_key_;
    int depth_ = 0;
    bool in_bytes_ = false;
    bool saw_bytes_ = false;
    std::string error_;
};

}  // namespace

Args Args::parse(std::string_view command, std::string_view json_text) {
    Args args;
    args.command_ = command;
    // Blank text counts as an empty object, so a command that needs no arguments can be sent
    // without any.
    if (json_text.find_first_not_of(" \t\r\n") == std::string_view::npos) json_text = "{}";
    ArgsSax sax(args.object_, args.bytes_);
    if (!json::sax_parse(json_text, &sax))
        throw ArgsError(args_error_prefix(command) + sax.error());
    // Valid JSON such as [1] or 5 gets through the parser and is refused here, so the getters can
    // rely on an object.
    if (!args.object_.is_object())
        throw ArgsError(args_error_prefix(command) + "arguments must be an object");
    // Tells an empty byte array, which is valid, from one that was not sent.
    args.has_bytes_ = sax.saw_bytes();
    return args;
}

Args Args::parse(std::string_view command, std::string_view json_text,
                 std::vector<std::uint8_t> file_bytes) {
    Args args = parse(command, json_text);
    // contains also sees the empty array that ArgsSax leaves behind and an explicit null, so
    // either one clashes with a request body.
    if (args.object_.contains(kBytesKey))
        args.fail(kBytesKey, "is given both in the arguments and as the request body");
    args.bytes_ = std::move(file_bytes);
    args.has_bytes_ = true;
    return args;
}

const nlohmann::json* Args::find(std::string_view key) const {
    auto found = object_.find(key);
    // The pointer returned looks into object_, so it is good only while this Args lives.
    if (found == object_.end() || found->is_null()) return nullptr;
    return &*found;
}

void Args::fail(std::string_view key, std::string_view problem) const {
    throw ArgsError(args_error_prefix(command_) + "argument '" + std::string(key) + "' " +
                    std::string(problem));
}

std::string Args::text(std::string_view key) const {
    auto value = optional_text(key);
    if (!value) fail(key, "is missing");
    // fail does not return, so a value is present here. An empty string counts as present.
    return std::move(*value);
}

std::optional<std::string> Args::optional_text(std::string_view key) const {
    const json* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) fail(key, kNotText);
    return value->get<std::string>();
}

std::optional<std::int32_t> Args::optional_int32(std::string_view key) const {
    const json* value = find(key);
    if (!value) return std::nullopt;
    auto number = json_int32(*value);
    if (!number) fail(key, kNotInt32);
    return number;
}

std::optional<bool> Args::optional_bool(std::string_view key) const {
    const json* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) fail(key, "must be true or false");
    return value->get<bool>();
}

const std::vector<std::uint8_t>& Args::bytes(std::string_view key) const {
    if (key != kBytesKey) fail(key, "is not a byte argument");
    if (!has_bytes_) {
        // Something is there but was not taken as bytes, for example a string, so the error names
        // the type instead of calling the argument missing.
        if (find(key)) fail(key, "must be an array of whole numbers from 0 to 255");
        fail(key, "is missing");
    }
    return bytes_;
}

RecordReader Args::record(std::string_view key) const {
    const json* value = find(key);
    if (!value) fail(key, "is missing");
    if (!value->is_object()) fail(key, "must be an object");
    return RecordReader(*value, command_, std::string(key));
}

const json* Args::optional_object(std::string_view key) const {
    const json* value = find(key);
    if (!value || value->is_null()) return nullptr;
    if (!value->is_object()) fail(key, "must be an object or null");
    return value;
}

EditBase Args::base() const {
    constexpr std::string_view key = "base";
    EditBase base;
    const json* value = find(key);
    if (!value) return base;
    if (!value->is_object()) fail(key, "must be an object");
    for (const auto& [field, loaded] : value->items()) {
        // A null keeps its field in the map with no value, which differs from a field the caller
        // left out. Whole numbers are kept as decimal text, 45 as "45", so each entry is either
        // text or nothing.
        if (loaded.is_null()) {
            base.emplace(field, std::nullopt);
        } else if (loaded.is_string()) {
            base.emplace(field, loaded.get<std::string>());
        } else if (const auto number = json_int32(loaded)) {
            base.emplace(field, std::to_string(*number));
        } else {
            fail(key, "must hold texts, whole numbers or nulls");
        }
    }
    return base;
}

}  // namespace velmora
