#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <string_view>

#include "models/audit_entry.h"
#include "models/offsite_copy.h"
#include "platform/keyring.h"

namespace velmora {

class Database;

// Off-site copies are encrypted practice archives named "velmora-offsite-<UTC time>.velmora"
// ("velmora-offsite-2025-03-04T10-15-30.123Z.velmora"): by name they sort by time, and pruning
// touches no file of any other name.
inline constexpr std::string_view kOffsitePrefix = "velmora-offsite-";
inline constexpr std::string_view kOffsiteExtension = ".velmora";

std::string offsite_copy_name(std::chrono::system_clock::time_point now);
bool is_offsite_copy_name(std::string_view name);

// Whether a copy is due: none has succeeded yet, or the last good one was made `interval_days`
// or more UTC calendar days before `now` (so a daily copy is made at the first start of each
// UTC day, whatever the hour of the one before).
bool offsite_copy_due(const std::optional<OffsiteCopyResult>& last_good, int interval_days,
                      std::chrono::system_clock::time_point now);

// Keeps the newest `keep` off-site copies in `folder` and removes the temporary files of copies
// killed half-way (older than a day, so that a copy another computer is writing is left alone).
// Files of any other name stay. A file that cannot be removed is said on `log`.
void prune_offsite_copies(const std::filesystem::path& folder, std::size_t keep,
                          std::chrono::system_clock::time_point now, std::ostream& log);

// This computer's off-site copies of the practice: their settings and history in two small
// files in `settings_dir` (beside the seat's config.json, never in the practice's tables), the
// passphrase only in the Secret Service. A copy is an encrypted archive written under a
// temporary name in the folder, flushed, read back and verified in full, and only then renamed
// into place; older copies are pruned only after that. Safe to call from any thread; one copy
// runs at a time.
class OffsiteCopies {
  public:
    OffsiteCopies(Database& db, std::filesystem::path settings_dir, KeyringEntry passphrase);

    OffsiteStatus status() const;
    // Checks the settings (a full path to an existing folder, numbers in range), keeps a new
    // passphrase when one is given (one is needed the first time) and writes the settings; a
    // new folder starts a new history, so that a copy is due at once. Throws saying what is
    // wrong; nothing is kept then.
    OffsiteSettings configure(const OffsiteSettings& settings,
                              const std::optional<std::string>& passphrase);
    // Forgets the settings, the history and the passphrase; copies already written stay.
    void turn_off();

    // Writes one copy now and records the result as the last one (and, when it succeeded, as
    // the last good one); the activity log names where it went. A failure is recorded and
    // answered, not thrown; nothing is left under a final name. Nothing when `stop` cut it
    // short (nothing is recorded then). Throws when copies are not set up or one is running.
    std::optional<OffsiteCopyResult> copy(const Seat& by, std::chrono::system_clock::time_point now,
                                          const std::stop_token& stop = {});
    // The same when copies are set up and one is due; else nothing.
    std::optional<OffsiteCopyResult> copy_if_due(const Seat& by,
                                                 std::chrono::system_clock::time_point now,
                                                 const std::stop_token& stop = {});

  private:
    std::filesystem::path file(std::string_view name) const;
    OffsiteSettings read_settings() const;
    OffsiteHistory read_history() const;
    void write_history(const OffsiteHistory& history) const;
    bool passphrase_kept() const;

    Database& db_;
    std::filesystem::path settings_dir_;
    KeyringEntry passphrase_;
    mutable std::mutex files_;          // the settings and history files
    std::atomic<bool> running_{false};  // a copy is being written
};

}  // namespace velmora
