#pragma once

#include <filesystem>
#include <string_view>

namespace velmora {

// The schedule kept as an iCalendar file in a folder the practitioner chose, for a calendar
// program that subscribes to it. The folder is the user's choice; the file name is always ours.
inline constexpr std::string_view kCalendarFileName = "velmora.ics";

// Writes `content` to <folder>/velmora.ics through a temporary file in the same folder that is
// flushed and then renamed over it, so a reader sees the old file or the new one, never half of
// one. `folder` must be an absolute path to an existing folder. Answers the file's path; throws
// std::invalid_argument for a refused folder and std::runtime_error with the system's message.
std::filesystem::path write_calendar_file(const std::filesystem::path& folder,
                                          std::string_view content);

}  // namespace velmora
