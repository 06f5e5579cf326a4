#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <ostream>

namespace velmora {

inline constexpr std::size_t kDailyBackups = 7;
inline constexpr std::size_t kWeeklyBackups = 4;

// Copies the database into backups/daily (and on a UTC Monday backups/weekly) under the UTC
// date, unless that day's copy exists, then prunes both folders. Called before the database is
// opened. Never throws: problems become lines on `log`.
void take_startup_backup(const std::filesystem::path& data_dir,
                         const std::filesystem::path& database_file,
                         std::chrono::system_clock::time_point now, std::ostream& log);

// Keeps the newest `keep` files with the extension "db" (by name, which orders them by date);
// throws std::filesystem::filesystem_error when the folder cannot be read.
void prune_backups(const std::filesystem::path& folder, std::size_t keep, std::ostream& log);

}  // namespace velmora
