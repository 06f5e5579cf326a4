/*
 * Turns the address of a byte call into a command name and its JSON argument text, and recognises
 * the page's own origin.
 */
#include "shell/byte_call.h"

#include <glib.h>

#include "shell/url_policy.h"

namespace velmora {

std::optional<ByteCall> parse_byte_call(std::string_view uri) {
    if (!is_app_address(uri)) return std::nullopt;
    const std::string text(uri);
    g_autofree char* path = nullptr;
    g_autofree char* query = nullptr;
    g_autofree char* fragment = nullptr;
    // Encoded, so that a "%2F" in the name cannot pass for a path separator; the parts are
    // decoded one by one below.
    if (!g_uri_split(text.c_str(), G_URI_FLAGS_ENCODED, nullptr, nullptr, nullptr, nullptr, &path,
                     &query, &fragment, nullptr))
        return std::nullopt;
    constexpr std::string_view prefix = "/ipc/";
    const std::string_view route(path ? path : "");
    // "/ipc/save_card" leaves "save_card"; a path shorter than the prefix compares unequal, and
    // any fragment, even an empty one, is refused.
    if (route.substr(0, prefix.size()) != prefix || fragment) return std::nullopt;
    const std::string_view command = route.substr(prefix.size());
    // The path is still encoded here, so "%" and a further "/" both fail this character check.
    if (command.empty() ||
        command.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
        return std::nullopt;
    if (!query || !*query) return ByteCall{std::string(command), "{}"};
    g_autofree char* args = g_uri_unescape_string(query, nullptr);
    // Unescaping gives null for a broken escape or an encoded zero byte.
    if (!args || !g_utf8_validate(args, -1, nullptr)) return std::nullopt;
    return ByteCall{std::string(command), args};
}

bool is_app_origin(std::string_view origin) {
    return origin == "velmora://localhost";
}

}  // namespace velmora
