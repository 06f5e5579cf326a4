#pragma once

#include <string>

namespace velmora {

// Starts the desktop's opener (xdg-open) on a folder or address and returns at once, without
// waiting for it or keeping its output. Throws std::system_error when it cannot be started.
void open_with_desktop(const std::string& target);

}  // namespace velmora
