#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

namespace velmora {

// velmora://localhost/… serves the built-in interface; asset://localhost/<encoded path> serves
// the card pictures under `cards_dir`, read-only, and nothing else.
void register_schemes(WebKitWebContext* context, const std::filesystem::path& cards_dir);

}  // namespace velmora
