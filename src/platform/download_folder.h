#pragma once

#include <filesystem>
#include <string_view>

namespace velmora {

// The folder downloads go to: the one the desktop configures when it exists and is not home
// itself (`xdg-user-dir` answers home when none is set), else ~/Downloads when that exists,
// else home.
std::filesystem::path choose_download_folder(std::string_view configured,
                                             const std::filesystem::path& home);

// choose_download_folder over what `xdg-user-dir DOWNLOAD` answers now (nothing when it cannot
// run) and $HOME.
std::filesystem::path user_download_folder();

}  // namespace velmora
