#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

#include "commands/command_table.h"

namespace velmora {

// velmora://localhost/… serves the built-in interface and takes the page's byte calls to
// `commands` (byte_bridge.h); asset://localhost/<encoded path> serves the card pictures under
// `cards_dir`, read-only, and nothing else.
void register_schemes(WebKitWebContext* context, const std::filesystem::path& cards_dir,
                      const CommandTable& commands);

}  // namespace velmora
