#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string_view>

#include "commands/command_table.h"

namespace velmora {

// velmora://localhost/… serves the built-in interface and takes the page's byte calls to
// `commands` (byte_bridge.h); asset://localhost/<encoded path> serves the card pictures under
// `cards_dir`, read-only, and nothing else. Every velmora:// answer carries the content policy
// (content_policy.h) that lets the page connect to the cloud service at `api_base_url`.
void register_schemes(WebKitWebContext* context, const std::filesystem::path& cards_dir,
                      const CommandTable& commands, std::string_view api_base_url);

}  // namespace velmora
