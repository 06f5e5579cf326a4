/*
 * Writes dated archives of the practice into a chosen folder, using a passphrase kept in the
 * keyring, and remembers how the last attempts went. Settings and history are two JSON files in
 * the settings folder, read and replaced under the files_ mutex; the mutex is not held while an
 * archive is written, so status and configure need not wait for it. copy_if_due decides by the
 * last good copy and calls copy, which exports, logs the export, prunes old copies and then
 * updates the history. configure has to succeed once before copy can run.
 */
#include "db/offsite_copy.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "db/archive_stream.h"
#include "db/audit_log.h"
#include "db/practice_archive.h"
#include "models/dates.h"
#include "platform/private_files.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

using json = nlohmann::json;

constexpr std::string_view kSettingsFile = "offsite-copy.json";
constexpr std::string_view kHistoryFile = "offsite-copy-history.json";
constexpr std::string_view kPartial = ".partial";  // the archive's temporary name ends so
// 24 characters; is_offsite_copy_name relies on each stamp having exactly this length.
constexpr std::size_t kStampLength = std::string_view("2025-03-04T10-15-30.123Z").size();
// A younger temporary file may belong to a copy still being written, so pruning leaves it alone.
constexpr auto kStalePartial = std::chrono::hours(24);

// Does not throw for bad content: a missing file gives null and malformed text gives the library's
// discarded value, both of which go on to settings_from_file or history_from_file.
json read_json_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    return json::parse(std::istreambuf_iterator<char>(in), {}, nullptr, false);
}

// Whole or not at all: a reader never sees half a file.
void replace_file(const fs::path& path, const json& content) {
    // In the same folder as the target, so the rename stays on one file system and swaps the file
    // in one step.
    const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp");
    write_private_file(temp, content.dump(2) + "\n");
    fs::rename(temp, path);
}

// No folder set, a path that is not a directory and a path that cannot be examined all count as
// false.
bool is_folder(const std::optional<std::string>& folder) {
    std::error_code error;
    return folder && fs::is_directory(*folder, error);
}

// The guard of the one copy that runs.
class Running {
  public:
    explicit Running(std::atomic<bool>& flag) : flag_(flag) {
        // exchange sets the flag and returns its old value in one step, so two threads cannot both
        // pass. When this throws, the destructor does not run, and the flag of the copy under way
        // stays set.
        if (flag_.exchange(true))
            throw std::runtime_error("An off-site copy is already being written");
    }
    ~Running() { flag_ = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

  private:
    std::atomic<bool>& flag_;
};

}  // namespace

// Colons become hyphens because some file systems, such as FAT, refuse them in names. The
// fixed-width stamp, largest unit first, makes name order the same as time order, which
// prune_offsite_copies relies on.
std::string offsite_copy_name(std::chrono::system_clock::time_point now) {
    std::string stamp = audit_timestamp(now);  // 2025-03-04T10:15:30.123Z
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    return std::string(kOffsitePrefix) + stamp + std::string(kOffsiteExtension);
}

// Checks the shape only: a month of 99 passes, but a stamp with colons fails at index 13. The
// length test comes first, so the stamp can be cut out and indexed without going past its end.
bool is_offsite_copy_name(std::string_view name) {
    if (!name.starts_with(kOffsitePrefix) || !name.ends_with(kOffsiteExtension) ||
        name.size() != kOffsitePrefix.size() + kStampLength + kOffsiteExtension.size())
        return false;
    const std::string_view stamp = name.substr(kOffsitePrefix.size(), kStampLength);
    // Digits where the template has digits, its own signs elsewhere.
    constexpr std::string_view pattern = "dddd-dd-ddTdd-dd-dd.dddZ";
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        if (pattern[i] == 'd' ? !digit : stamp[i] != pattern[i]) return false;
    }
    return true;
}

// Counts calendar days, not hours, with today taken in UTC. With a last good copy dated 2025-03-04
// and an interval of 7, a copy is due from the start of 2025-03-11. A last copy dated in the
// future is not due until its own date plus the interval.
bool offsite_copy_due(const std::optional<OffsiteCopyResult>& last_good, int interval_days,
                      std::chrono::system_clock::time_point now) {
    if (!last_good) return true;
    Date made;
    try {
        made = parse_date(std::string_view(last_good->at).substr(0, 10));
    } catch (const std::invalid_argument&) {
        return true;  // a history that does not read is no proof of a copy
    }
    const Date today = std::chrono::floor<std::chrono::days>(now);
    return today - made >= std::chrono::days(interval_days);
}

// Touches only regular files whose names match a finished copy or its temporary form, so other
// files in the folder stay.
void prune_offsite_copies(const fs::path& folder, std::size_t keep,
                          std::chrono::system_clock::time_point now, std::ostream& log) {
    std::vector<fs::path> copies, stale;
    std::error_code error;
    for (fs::directory_iterator entries(folder, error);
         !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (!entries->is_regular_file(error)) continue;
        if (is_offsite_copy_name(name)) {
            copies.push_back(entries->path());
        } else if (name.starts_with('.') && name.ends_with(kPartial) &&
                   is_offsite_copy_name(
                       std::string_view(name).substr(1, name.size() - 1 - kPartial.size()))) {
            const auto modified = fs::last_write_time(entries->path(), error);
            if (!error && std::chrono::file_clock::to_sys(modified) < now - kStalePartial)
                stale.push_back(entries->path());
        }
    }
    // Oldest first by name. With five copies and keep at 3, the first two join the list to remove;
    // the size test keeps end() - keep from reaching before the beginning.
    std::sort(copies.begin(), copies.end());
    if (copies.size() > keep) stale.insert(stale.end(), copies.begin(), copies.end() - keep);
    for (const auto& path : stale) {
        // remove also returns false for a file already gone, which is no failure; a real one is
        // logged and the rest are still tried.
        if (!fs::remove(path, error) && error)
            log << "[offsite] failed to prune " << path.string() << ": " << error.message() << '\n';
    }
}

OffsiteCopies::OffsiteCopies(Database& db, fs::path settings_dir, KeyringEntry passphrase)
    : db_(db), settings_dir_(std::move(settings_dir)), passphrase_(std::move(passphrase)) {}

fs::path OffsiteCopies::file(std::string_view name) const {
    return settings_dir_ / name;
}

// Like read_history and write_history, this does not lock files_; the caller holds it.
OffsiteSettings OffsiteCopies::read_settings() const {
    return settings_from_file(read_json_file(file(kSettingsFile)));
}

OffsiteHistory OffsiteCopies::read_history() const {
    return history_from_file(read_json_file(file(kHistoryFile)));
}

void OffsiteCopies::write_history(const OffsiteHistory& history) const {
    create_private_folders(settings_dir_);
    replace_file(file(kHistoryFile), history_to_file(history));
}

// A keyring that cannot be reached counts as no passphrase, so status still answers.
bool OffsiteCopies::passphrase_kept() const {
    try {
        return passphrase_.lookup().has_value();
    } catch (const KeyringUnavailable&) {
        return false;
    }
}

OffsiteStatus OffsiteCopies::status() const {
    OffsiteStatus status;
    {
        const std::lock_guard guard(files_);
        status.settings = read_settings();
        status.history = read_history();
    }
    // Asked after files_ is released, so a slow keyring does not hold up the other users of the
    // files.
    status.passphrase_kept = status.settings.folder && passphrase_kept();
    status.folder_missing = status.settings.folder && !is_folder(status.settings.folder);
    status.running = running_;
    return status;
}

OffsiteSettings OffsiteCopies::configure(const OffsiteSettings& settings,
                                         const std::optional<std::string>& passphrase) {
    // All the checks on the settings come before the first change, so a refused call leaves the
    // old setup as it was.
    if (!settings.folder || !fs::path(*settings.folder).is_absolute())
        throw std::invalid_argument("The off-site folder must be given as a full path");
    if (!is_folder(settings.folder))
        throw std::invalid_argument("The folder " + to_valid_utf8(*settings.folder) +
                                    " does not exist");
    if (settings.interval_days < 1 || settings.interval_days > kMaxOffsiteIntervalDays)
        throw std::invalid_argument("The interval must be 1 to " +
                                    std::to_string(kMaxOffsiteIntervalDays) + " days");
    if (settings.keep < 1 || settings.keep > kMaxOffsiteKeep)
        throw std::invalid_argument("The number of copies to keep must be 1 to " +
                                    std::to_string(kMaxOffsiteKeep));
    const std::lock_guard guard(files_);
    // An absent or empty passphrase means keeping the one already stored. It is settled before the
    // files are written, so a failure here leaves them unchanged.
    if (passphrase && !passphrase->empty()) {
        try {
            passphrase_.store(*passphrase);
        } catch (const KeyringUnavailable& failure) {
            throw std::runtime_error(
                std::string(
                    "The passphrase cannot be kept: no Secret Service (keyring) answers (") +
                failure.what() + ")");
        }
    } else if (!passphrase_kept()) {
        throw std::invalid_argument("A passphrase is needed for off-site copies");
    }
    create_private_folders(settings_dir_);
    // The history belongs to one folder, so a new folder starts without a last good copy and is
    // due at once. Clearing it before the settings are written means an interruption cannot credit
    // the new folder with the old one's copies.
    if (read_settings().folder != settings.folder)
        replace_file(file(kHistoryFile), history_to_file({}));
    replace_file(file(kSettingsFile), settings_to_file(settings));
    return settings;
}

void OffsiteCopies::turn_off() {
    const std::lock_guard guard(files_);
    // If the keyring refuses, the exception leaves both files in place. Archives already written
    // to the off-site folder are not removed.
    passphrase_.clear();
    for (const auto name : {kSettingsFile, kHistoryFile}) fs::remove(file(name));
}

// Throws when a copy is already running or no folder is set. Cancelling returns nothing and leaves
// the history alone, while other failures of the attempt itself come back as a result with its
// error and are recorded.
std::optional<OffsiteCopyResult> OffsiteCopies::copy(const Seat& by,
                                                     std::chrono::system_clock::time_point now,
                                                     const std::stop_token& stop) {
    const Running running(running_);
    OffsiteSettings settings;
    {
        const std::lock_guard guard(files_);
        settings = read_settings();
    }
    if (!settings.folder) throw std::runtime_error("Off-site copies are not set up");
    OffsiteCopyResult result{rfc3339(now)};
    try {
        std::optional<std::string> passphrase;
        try {
            passphrase = passphrase_.lookup();
        } catch (const KeyringUnavailable& failure) {
            throw std::runtime_error(
                std::string(
                    "The passphrase cannot be read: no Secret Service (keyring) answers (") +
                failure.what() + ")");
        }
        if (!passphrase)
            throw std::runtime_error(
                "No passphrase is kept for off-site copies; set it again in Settings → Backups");
        // Checked again because a drive may have been disconnected since configure accepted the
        // folder.
        if (!is_folder(settings.folder))
            throw std::runtime_error("The off-site folder " + *settings.folder +
                                     " is missing (is the drive connected?)");
        const std::string name = offsite_copy_name(now);
        const fs::path target = fs::path(*settings.folder) / name;
        const ArchiveReport report =
            export_practice_archive(db_, target, {std::move(passphrase), {}, stop}, now);
        try {
            // Logged once the archive is complete. If logging fails, the archive is removed and
            // the rethrown error reaches the handlers below as a failed copy.
            record_audit_entry(db_, by,
                               {"exported",
                                "database",
                                target.string(),
                                std::nullopt,
                                {{"archive", std::nullopt, target.string()},
                                 {"form", std::nullopt, "off-site copy"}}});
        } catch (...) {
            // A copy the activity log does not know of does not stay.
            std::error_code ignored;
            fs::remove(target, ignored);
            throw;
        }
        result.ok = true;
        result.file = name;
        result.size = report.size;
        std::cerr << "[offsite] wrote " << target.string() << '\n';
        // Runs only after the new copy is written and logged, so an old copy is not given up for a
        // failed attempt. The new one counts towards keep.
        prune_offsite_copies(*settings.folder, static_cast<std::size_t>(settings.keep), now,
                             std::cerr);
    } catch (const ArchiveError& failure) {
        if (failure.reason() == ArchiveError::Reason::cancelled) return std::nullopt;
        result.error = to_valid_utf8(failure.what());
    } catch (const std::exception& failure) {
        result.error = to_valid_utf8(failure.what());
    }
    if (result.error) std::cerr << "[offsite] failed: " << *result.error << '\n';
    const std::lock_guard guard(files_);
    // Read afresh under the lock, since configure may have replaced the history during the export.
    OffsiteHistory history = read_history();
    if (read_settings().folder != settings.folder)
        return result;  // moved meanwhile: not its history
    history.last = result;
    // A failed attempt changes only last, so the due date still follows the last good copy and
    // copy_if_due tries again.
    if (result.ok) history.last_good = result;
    write_history(history);
    return result;
}

// Nothing is returned both when no copy is due and when the copy was cancelled. Settings and
// history are read under one lock so that they belong together; it is released before copy, which
// locks files_ itself.
std::optional<OffsiteCopyResult> OffsiteCopies::copy_if_due(
    const Seat& by, std::chrono::system_clock::time_point now, const std::stop_token& stop) {
    OffsiteSettings settings;
    std::optional<OffsiteCopyResult> last_good;
    {
        const std::lock_guard guard(files_);
        settings = read_settings();
        last_good = read_history().last_good;
    }
    if (!settings.folder || !offsite_copy_due(last_good, settings.interval_days, now))
        return std::nullopt;
    return copy(by, now, stop);
}

}  // namespace velmora
