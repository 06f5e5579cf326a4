#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "models/backup_info.h"

namespace velmora {

class Database;

inline constexpr std::size_t kDailyBackups = 7;
inline constexpr std::size_t kWeeklyBackups = 4;
inline constexpr std::size_t kSafetyCopies = 7;

// Writes the day's copy of the open database into backups/daily (and on a UTC Monday into
// backups/weekly) under the UTC date, unless that day's copy exists, then prunes both folders.
// Every copy is made with SQLite's online backup into a temporary file, passes an integrity
// check, is flushed to disk and only then renamed into place; a copy that fails is removed, is
// reported on `log`, prunes nothing, and the next start that day tries again. Needs the lock
// held. Never throws: problems become lines on `log`.
void take_startup_backup(Database& db, std::chrono::system_clock::time_point now,
                         std::ostream& log);

// Keeps the newest `keep` files with the extension "db" (by name, which orders them by date);
// throws std::filesystem::filesystem_error when the folder cannot be read.
void prune_backups(const std::filesystem::path& folder, std::size_t keep, std::ostream& log);

// The copies in the backup folders, newest first.
std::vector<BackupInfo> list_backups(const std::filesystem::path& data_dir);

// Replaces the database's content with the copy `kind`/`filename` (a name list_backups gives).
// The copy must pass an integrity check; the current database is first saved as a "safety"
// copy; the copy is then written in under the lock in one step and the schema brought up to
// date. On any failure the database is left as it was and the error says why. Takes the lock.
void restore_backup(Database& db, const std::string& kind, const std::string& filename,
                    std::chrono::system_clock::time_point now, std::ostream& log);

}  // namespace velmora
