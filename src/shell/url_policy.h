#pragma once

#include <string_view>

namespace velmora {

// What the web view does with a navigation or a new-window request. Only our own interface
// may load in the window (the bridge answers whatever page is there); web addresses go to the
// desktop's browser; anything else is dropped.
enum class Navigation { Allow, OpenInBrowser, Drop };

Navigation decide_navigation(std::string_view uri);

// velmora://localhost/…, exactly: no other host, port or user part.
bool is_app_address(std::string_view uri);

}  // namespace velmora
