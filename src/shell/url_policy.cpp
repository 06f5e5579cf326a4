#include "shell/url_policy.h"

#include "platform/web_address.h"

namespace velmora {

bool is_app_address(std::string_view uri) {
    const auto parts = split_url(uri);
    return parts && parts->scheme == "velmora" && parts->host == "localhost" &&
           parts->userinfo.empty() && parts->port == -1;
}

Navigation decide_navigation(std::string_view uri) {
    if (is_app_address(uri)) return Navigation::Allow;
    // The interface's own generated files (a CSV, a document) reach the download handler as
    // blob addresses of its origin.
    constexpr std::string_view blob = "blob:";
    if (uri.substr(0, blob.size()) == blob && is_app_address(uri.substr(blob.size())))
        return Navigation::Allow;
    if (is_web_address(uri)) return Navigation::OpenInBrowser;
    return Navigation::Drop;
}

}  // namespace velmora
