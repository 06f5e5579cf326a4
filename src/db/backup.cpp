#include "db/backup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "models/dates.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

void copy_once(const fs::path& source, const fs::path& target, std::ostream& log) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) return;
    try {
        fs::copy_file(source, target, fs::copy_options::none);
    } catch (...) {
        // A half-written copy would stand as the day's backup and never be retried.
        std::error_code ignored;
        fs::remove(target, ignored);
        throw;
    }
    log << "[backup] wrote " << target.string() << '\n';
}

}  // namespace

void prune_backups(const fs::path& folder, std::size_t keep, std::ostream& log) {
    std::vector<fs::path> copies;
    std::error_code error;
    fs::directory_iterator entries(folder);  // an unreadable folder fails the backup
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;
        const fs::path& path = entries->path();
        if (path.extension() == ".db") copies.push_back(path);
    }
    std::sort(copies.begin(), copies.end());
    if (copies.size() <= keep) return;
    for (std::size_t i = 0; i < copies.size() - keep; ++i) {
        fs::remove(copies[i], error);
        if (error)
            log << "[backup] failed to prune " << copies[i].string() << ": " << error.message()
                << '\n';
    }
}

void take_startup_backup(const fs::path& data_dir, const fs::path& database_file,
                         std::chrono::system_clock::time_point now, std::ostream& log) {
    try {
        const fs::path daily = data_dir / "backups" / "daily";
        const fs::path weekly = data_dir / "backups" / "weekly";
        fs::create_directories(daily);
        fs::create_directories(weekly);

        // Name and weekday both come from the UTC date, whatever the local zone says.
        const auto day = std::chrono::floor<std::chrono::days>(now);
        const std::string name = "tcm_patients_" + format_date(day) + ".db";

        copy_once(database_file, daily / name, log);
        if (std::chrono::weekday{day} == std::chrono::Monday) {
            copy_once(database_file, weekly / name, log);
            prune_backups(weekly, kWeeklyBackups, log);
        }
        prune_backups(daily, kDailyBackups, log);
    } catch (const std::exception& error) {
        log << "[backup] skipped: " << error.what() << '\n';
    }
}

}  // namespace velmora
