/*
 * Splits a URL with GLib and decides from its parts whether it is a web address.
 */
#include "platform/web_address.h"

#include <glib.h>

namespace velmora {

std::optional<UrlParts> split_url(std::string_view url) {
    const std::string text(url);
    // GLib reads up to the first zero byte, so anything after it would go unchecked.
    if (text.find('\0') != std::string::npos) return std::nullopt;
    g_autofree char* scheme = nullptr;
    g_autofree char* userinfo = nullptr;
    g_autofree char* host = nullptr;
    int port = -1;
    if (!g_uri_split(text.c_str(), G_URI_FLAGS_NONE, &scheme, &userinfo, &host, &port, nullptr,
                     nullptr, nullptr, nullptr) ||
        !scheme)
        return std::nullopt;
    g_autofree char* lower = g_ascii_strdown(scheme, -1);
    return UrlParts{lower, userinfo ? userinfo : "", host ? host : "", port};
}

bool is_web_address(std::string_view url) {
    const auto parts = split_url(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

}  // namespace velmora
