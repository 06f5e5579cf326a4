#pragma once

#include <filesystem>
#include <string_view>

namespace velmora {

// The per-user data directory: $VELMORA_DATA_DIR when set, else
// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>. Throws std::runtime_error
// when none of these can be worked out (no HOME).
std::filesystem::path resolve_data_dir(std::string_view app_identifier);

}  // namespace velmora
