#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "models/audit_entry.h"

namespace velmora {

class Database;

// A practice archive holds every table's rows and every file the practice owns, with a manifest
// that counts and hashes them; docs/practice-archive.md describes it for readers without
// Velmora.
inline constexpr int kArchiveFormatVersion = 1;
inline constexpr std::string_view kArchiveFormatName = "velmora-practice-archive";

// How far a long export or import has come: the stage ("tables", "files", "verifying",
// "restoring") and the share of its bytes done.
struct ArchiveProgress {
    std::string stage;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

struct ArchiveOptions {
    std::optional<std::string> passphrase;  // none: an unencrypted archive
    std::function<void(const ArchiveProgress&)> progress;
    std::stop_token stop;
};

// What an archive holds and whether it passed: the manifest as written, and the size on disk.
struct ArchiveReport {
    nlohmann::ordered_json manifest;
    std::uint64_t size = 0;
    bool encrypted = false;
    // After an import onto the clinic server: this computer's practice file, which held the
    // same records as the archive and is now read-only.
    std::optional<std::filesystem::path> moved_file;
};

// Writes the practice into `target`: under a temporary name beside it, flushed, read back and
// verified in full, and only then renamed into place. Rows are read in one transaction (the lock
// is held for that part only); files are streamed, so memory stays small whatever the practice
// holds. A failure or a stop removes the temporary file and leaves nothing under `target`.
// Throws ArchiveError or std::runtime_error.
ArchiveReport export_practice_archive(Database& db, const std::filesystem::path& target,
                                      const ArchiveOptions& options,
                                      std::chrono::system_clock::time_point now);

// Reads and verifies the whole archive (authentication, manifest, counts, hashes, versions)
// without writing anything. Throws ArchiveError saying why an archive is refused.
ArchiveReport inspect_practice_archive(Database& db, const std::filesystem::path& source,
                                       const ArchiveOptions& options);

// Replaces the practice with the archive's. The archive is verified in full into a staging
// folder inside the data folder before anything changes; then, under the lock, the database is
// kept in backups/safety, the rows are replaced in one transaction that also logs the restore,
// and the card and claim folders are swapped in just before it commits. On a server, a practice
// file left in the data folder that holds the archive's very records is then made read-only, so
// that nobody goes on writing to the copy a move left behind. A process killed between
// the swap and the commit is put right by `finish_interrupted_import` at the next start.
ArchiveReport import_practice_archive(Database& db, const std::filesystem::path& source,
                                      const ArchiveOptions& options, const Seat& by,
                                      std::chrono::system_clock::time_point now, std::ostream& log);

// Completes or undoes the file swap of an import that was killed: kept when its transaction
// committed, put back otherwise; then the staging folder goes. Needs the lock held.
void finish_interrupted_import(Database& db, std::ostream& log);

}  // namespace velmora
