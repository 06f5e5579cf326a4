#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The parts of an absolute URL that the host's checks look at; scheme in lower case.
struct UrlParts {
    std::string scheme;
    std::string userinfo;
    std::string host;
    int port = -1;
};

// Nothing when the text is not an absolute URL.
std::optional<UrlParts> split_url(std::string_view url);

// An http or https address with a host: the only kind the host hands to the desktop's browser.
bool is_web_address(std::string_view url);

}  // namespace velmora
