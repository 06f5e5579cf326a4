#include "shell/content_policy.h"

#include "platform/web_address.h"

namespace velmora {
namespace {

// A host name, an IPv4 address or an IPv6 one (without its brackets): nothing that could end
// a source or a directive once decoded.
bool plain_host(std::string_view host) {
    return !host.empty() &&
           host.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyz"
               "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:") == std::string_view::npos;
}

// The service's origin, or nothing for an address that is not http(s) with a plain host (the
// configuration refuses most of those; the page then reaches no service at all).
std::string service_origin(std::string_view api_base_url) {
    const auto parts = split_url(api_base_url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https") || !plain_host(parts->host))
        return {};
    const bool ipv6 = parts->host.find(':') != std::string::npos;
    std::string origin = parts->scheme + "://" + (ipv6 ? "[" + parts->host + "]" : parts->host);
    if (parts->port != -1) origin += ":" + std::to_string(parts->port);
    return origin;
}

}  // namespace

std::string content_policy(std::string_view api_base_url) {
    std::string connect = "connect-src velmora://localhost";
    if (const std::string origin = service_origin(api_base_url); !origin.empty())
        connect += " " + origin;
    return "default-src 'none'; script-src velmora://localhost; "
           "style-src velmora://localhost 'unsafe-inline'; "
           "img-src velmora://localhost asset://localhost data: blob:; "
           "font-src velmora://localhost data:; " +
           connect +
           "; object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; "
           "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";
}

}  // namespace velmora
