#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace velmora::cloud {

using nlohmann::json;

// A refusal to be answered with this status and `detail` text; handlers throw it and the
// server's exception handler writes it.
class HttpError : public std::runtime_error {
  public:
    HttpError(int status, const std::string& detail)
        : std::runtime_error(detail), status_(status) {}
    int status() const { return status_; }

  private:
    int status_;
};

// 422 with the given detail: the request's shape is wrong.
[[noreturn]] void invalid(const std::string& detail);

// The body as a JSON object; anything else is a 422.
json parse_object_body(const httplib::Request& req);

// A text member that must be present and not blank.
std::string required_text(const json& object, std::string_view key);
// A text member that may be absent or null; any other type is a 422.
std::string optional_text(const json& object, std::string_view key);
// An array member that may be absent or null (then empty); any other type is a 422.
json optional_array(const json& object, std::string_view key);

// A query parameter as a whole number within bounds, or `fallback` when absent.
int query_int(const httplib::Request& req, const std::string& key, int fallback, int min, int max);
// A query parameter holding a YYYY-MM-DD date, when present.
std::optional<std::string> query_date(const httplib::Request& req, const std::string& key);

// A text member of a record, or empty when it is absent or not text; for reading trusted data.
std::string text_of(const json& record, const char* key);

void send_json(httplib::Response& res, const json& body, int status = 200);

}  // namespace velmora::cloud
