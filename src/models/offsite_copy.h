#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora {

inline constexpr int kDefaultOffsiteIntervalDays = 1;
inline constexpr int kDefaultOffsiteKeep = 14;
inline constexpr int kMaxOffsiteIntervalDays = 90;
inline constexpr int kMaxOffsiteKeep = 1000;

// Where this computer puts its off-site copies of the practice and how often; no folder means
// none are made. The passphrase is not part of it: it lives only in the Secret Service.
struct OffsiteSettings {
    std::optional<std::string> folder;
    int interval_days = kDefaultOffsiteIntervalDays;
    int keep = kDefaultOffsiteKeep;
};

// One copy tried: when (RFC 3339, UTC), the file it wrote and its size when it succeeded, else
// the reason it failed.
struct OffsiteCopyResult {
    std::string at;
    bool ok = false;
    std::optional<std::string> file;
    std::uint64_t size = 0;
    std::optional<std::string> error;
};

// What has happened so far: the last copy tried and the last one that succeeded.
struct OffsiteHistory {
    std::optional<OffsiteCopyResult> last;
    std::optional<OffsiteCopyResult> last_good;
};

// What the card and the home screen show.
struct OffsiteStatus {
    OffsiteSettings settings;
    bool passphrase_kept = false;
    bool folder_missing = false;  // set up, but the folder is not there (a drive unplugged)
    bool running = false;
    OffsiteHistory history;
};

// The settings file and the history file hold these forms; reading is lenient: a value of the
// wrong kind counts as absent, and numbers out of range take their defaults.
nlohmann::json settings_to_file(const OffsiteSettings& settings);
OffsiteSettings settings_from_file(const nlohmann::json& file);
nlohmann::json history_to_file(const OffsiteHistory& history);
OffsiteHistory history_from_file(const nlohmann::json& file);

// The bridge's record, every key present.
nlohmann::ordered_json to_json(const OffsiteSettings& settings, bool passphrase_kept);
nlohmann::ordered_json to_json(const OffsiteStatus& status);

}  // namespace velmora
