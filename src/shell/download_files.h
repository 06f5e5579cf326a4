#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

// The page's suggested name as one plain file name: path separators and control characters
// become "_", and a name that is empty, "." or ".." becomes "download".
std::string download_file_name(std::string_view suggested);

// "usage.csv" numbered 2 is "usage (2).csv"; 0 leaves the name as it is.
std::string numbered_name(std::string_view name, int number);

// A new empty file in `folder` for a download to `name` to be written into, hidden from the
// user and removed or renamed once the download ends. Throws std::system_error carrying the
// operating system's reason when it cannot be made.
std::filesystem::path create_part_file(const std::filesystem::path& folder, std::string_view name);

enum class Existing { Replace, Keep };

// Gives a finished part file its name: `target` itself, replacing a file there (the user chose
// it), or, keeping existing files, the first free one of "name", "name (1)", "name (2)"….
// Returns the path written. On failure the part file is removed and std::system_error carries
// the operating system's reason.
std::filesystem::path commit_part_file(const std::filesystem::path& part,
                                       const std::filesystem::path& target, Existing existing);

}  // namespace velmora
