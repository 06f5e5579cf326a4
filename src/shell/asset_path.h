#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora {

// The file that an asset://localhost/<percent-encoded absolute path> request may read: a
// regular file whose canonical path (links resolved) lies inside `cards_dir`. Nothing for any
// other path, a ".." component, a malformed encoding, or a missing file.
std::optional<std::filesystem::path> card_file_for(const std::filesystem::path& cards_dir,
                                                   std::string_view url_path);

}  // namespace velmora
