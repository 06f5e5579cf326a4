/*
 * Turns request bodies and query parameters into checked values and writes JSON answers. Each
 * refusal goes through invalid, which throws, so a reader either returns a usable value or doesn't
 * return at all. text_of is the lenient counterpart: it reports a wrong type as empty text instead
 * of refusing.
 */
#include "http_support.h"

#include <charconv>
#include <regex>

#include <httplib.h>

namespace velmora::cloud {

void invalid(const std::string& detail) {
    throw HttpError(422, detail);
}

json parse_object_body(const httplib::Request& req) {
    // With exceptions switched off, a syntax error comes back as a discarded value, which becomes
    // a 422 here rather than a parser exception.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) invalid("Request body is not valid JSON");
    if (!body.is_object()) invalid("Request body must be a JSON object");
    return body;
}

std::string optional_text(const json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) invalid("Field '" + std::string(key) + "' must be text");
    return it->get<std::string>();
}

std::string required_text(const json& object, std::string_view key) {
    std::string value = optional_text(object, key);
    // Blank is judged without trimming: " Li " comes back with its spaces, while a text of spaces
    // alone is refused, as are absent and null.
    if (value.find_first_not_of(" \t\r\n") == std::string::npos)
        invalid("Field '" + std::string(key) + "' is required");
    return value;
}

json optional_array(const json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return json::array();
    if (!it->is_array()) invalid("Field '" + std::string(key) + "' must be a list");
    return *it;
}

int query_int(const httplib::Request& req, const std::string& key, int fallback, int min, int max) {
    if (!req.has_param(key)) return fallback;
    std::string text = req.get_param_value(key);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports empty text and overflow through ec, and stops at the first character it
    // can't use. Comparing end with the text's end therefore refuses "12a", and a leading space or
    // plus sign is refused too.
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        invalid("Query parameter '" + key + "' must be a whole number from " + std::to_string(min) +
                " to " + std::to_string(max));
    return value;
}

std::optional<std::string> query_date(const httplib::Request& req, const std::string& key) {
    // An empty value, as in "?from=", counts as no date rather than a malformed one.
    if (!req.has_param(key) || req.get_param_value(key).empty()) return std::nullopt;
    std::string text = req.get_param_value(key);
    // Static, so the pattern is compiled once. regex_match needs the whole text to fit, so a date
    // followed by a time is refused.
    static const std::regex date(R"(\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01]))");
    if (!std::regex_match(text, date))
        invalid("Query parameter '" + key + "' must be a date as YYYY-MM-DD");
    return text;
}

std::string text_of(const json& record, const char* key) {
    // find gives end() on a value that isn't an object, so such a record also reads as empty.
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void send_json(httplib::Response& res, const json& body, int status) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

}  // namespace velmora::cloud
