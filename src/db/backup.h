#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "models/backup_info.h"

namespace velmora {

class Database;

inline constexpr std::size_t kDailyBackups = 7;
inline constexpr std::size_t kWeeklyBackups = 4;
inline constexpr std::size_t kSafetyCopies = 7;

// Copies are kept compressed with zstd: "tcm_patients_2025-03-03.db.zst". Plain ".db" copies
// made by earlier versions are still listed, pruned and restored.
inline constexpr std::string_view kCompressedExtension = ".zst";

// Writes the day's copy of the data folder's database into backups/daily (and on a UTC Monday
// into backups/weekly) under the UTC date, unless that day's copy exists, then prunes both
// folders. Reads through a connection of its own, so with write-ahead logging the window's
// writes go on meanwhile. Every copy is taken with SQLite's online backup, compressed, then
// decompressed again and put through an integrity check, flushed to disk and only then renamed
// into place; a copy that fails or is stopped leaves nothing behind, is reported on `log`,
// prunes nothing, and the next start that day tries again. Never throws.
void take_daily_backup(const std::filesystem::path& data_dir,
                       std::chrono::system_clock::time_point now, std::ostream& log,
                       const std::stop_token& stop = {});

// Keeps the newest `keep` copies (names ending ".db" or ".db.zst", by name, which orders them
// by date); throws std::filesystem::filesystem_error when the folder cannot be read.
void prune_backups(const std::filesystem::path& folder, std::size_t keep, std::ostream& log);

// Keeps the open database as it is now in backups/safety (checked, compressed, pruned to the
// newest kSafetyCopies) and returns the copy's path. Needs the lock held. Throws.
std::filesystem::path take_safety_copy(Database& db, std::chrono::system_clock::time_point now,
                                       std::ostream& log);

// The copies in the backup folders, newest first.
std::vector<BackupInfo> list_backups(const std::filesystem::path& data_dir);

// Why a practice on the clinic server has no copies of this computer's to restore.
inline constexpr const char* kServerBackupsMessage =
    "The practice is kept on the clinic server, whose backups are the clinic's own, made on the "
    "server (the README's \"A clinic server\" gives a nightly pg_dump): ask whoever looks after "
    "the server to restore one.";

// Replaces the database's content with the copy `kind`/`filename` (a name list_backups gives).
// The copy (decompressed first when it is compressed) must pass an integrity check; the current
// database is first kept as a safety copy; the copy is then written in under the lock in one
// step and the schema brought up to date. On any failure the database is left as it was and the
// error says why; a practice on the clinic server is refused with kServerBackupsMessage. Takes
// the lock.
void restore_backup(Database& db, const std::string& kind, const std::string& filename,
                    std::chrono::system_clock::time_point now, std::ostream& log);

}  // namespace velmora
