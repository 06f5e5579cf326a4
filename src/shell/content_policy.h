#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The Content-Security-Policy of every velmora:// response. Scripts come only from the
// interface's own origin (no inline script, no eval), no plugins, no frames in either
// direction, and the page may connect only to our own scheme and to the cloud service at
// `api_base_url`: text from the service or from a record can never run as code, even where a
// screen were to insert it as HTML. Styles may be inline (the first frame's and the PDF writer's).
std::string content_policy(std::string_view api_base_url);

}  // namespace velmora
