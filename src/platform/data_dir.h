#pragma once

#include <filesystem>
#include <string_view>

namespace velmora {

// The per-user data directory: $VELMORA_DATA_DIR when set, else default_data_dir().
// Throws std::runtime_error when none of these can be worked out (no HOME).
std::filesystem::path resolve_data_dir(std::string_view app_identifier);

// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>.
std::filesystem::path default_data_dir(std::string_view app_identifier);

// $XDG_CONFIG_HOME/<identifier>, else ~/.config/<identifier>.
std::filesystem::path config_dir(std::string_view app_identifier);

}  // namespace velmora
