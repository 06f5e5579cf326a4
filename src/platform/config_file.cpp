/*
 * Settles the two web addresses, each on its own: the environment comes first, then the settings
 * file, then the defaults. resolve_web_addresses reads the file's text, parse_settings turns it
 * into addresses or throws, and first_set applies the precedence. A refused file costs one line of
 * error output and leaves the file's addresses empty, so the other two sources still apply.
 */
#include "platform/config_file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/app_info.h"
#include "platform/data_dir.h"
#include "platform/web_address.h"

namespace velmora {
namespace {

std::optional<std::string> read_text(const std::filesystem::path& file) {
    std::error_code error;
    // The empty path that settings_file may return also stops here, without a message. An empty
    // file does not: its text goes on and is refused as invalid JSON.
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    if (in.bad() || !in.is_open()) return std::nullopt;
    return text;
}

// The addresses the file names; throws with the reason when it is not a valid settings file.
WebAddresses parse_settings(const std::string& text) {
    nlohmann::json settings;
    try {
        settings = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        // The library's message opens with a bracketed exception name; the text after "] " is the
        // part worth showing.
        const std::string what = error.what();
        throw std::runtime_error("not valid JSON (" + what.substr(what.find("] ") + 2) + ")");
    }
    if (!settings.is_object()) throw std::runtime_error("expected a JSON object");
    WebAddresses named;
    // Each key is paired with a pointer to the member it fills, so both addresses pass the same
    // checks.
    for (auto [key, field] : {std::pair{"apiBaseUrl", &WebAddresses::api_base_url},
                              std::pair{"siteBaseUrl", &WebAddresses::site_base_url}}) {
        const auto found = settings.find(key);
        if (found == settings.end() || found->is_null()) continue;
        // The type is tested first because get would throw the library's type_error, which is not
        // a std::runtime_error and would escape the handler in resolve_web_addresses.
        if (!found->is_string() || !is_web_address(found->get<std::string>()))
            throw std::runtime_error(std::string("\"") + key +
                                     "\" is not an http or https address");
        named.*field = found->get<std::string>();
    }
    return named;
}

std::string first_set(const char* variable, const std::string& from_file,
                      const std::string& fallback) {
    const char* value = std::getenv(variable);
    // A variable set to an empty string counts as unset.
    if (value && *value) return value;
    return from_file.empty() ? fallback : from_file;
}

}  // namespace

std::filesystem::path settings_file() {
    try {
        return config_dir(app_info::kIdentifier) / "config.json";
    } catch (const std::runtime_error&) {
        return {};
    }
}

WebAddresses resolve_web_addresses(const std::filesystem::path& settings_file,
                                   const WebAddresses& defaults, std::ostream& errors) {
    WebAddresses named;
    if (const auto text = read_text(settings_file)) {
        try {
            // A throw happens before the assignment, so a good apiBaseUrl beside a bad siteBaseUrl
            // is dropped with it.
            named = parse_settings(*text);
        } catch (const std::runtime_error& error) {
            std::string reason = error.what();
            // Line breaks become spaces to keep the report on one line.
            for (char& c : reason)
                if (c == '\n' || c == '\r') c = ' ';
            errors << "Ignoring the settings in " << settings_file.string() << ": " << reason
                   << '\n';
        }
    }
    return {first_set("VELMORA_API_BASE_URL", named.api_base_url, defaults.api_base_url),
            first_set("VELMORA_SITE_BASE_URL", named.site_base_url, defaults.site_base_url)};
}

}  // namespace velmora
