#include "db/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "db/database.h"
#include "db/file_storage.h"
#include "db/migrations.h"
#include "db/zstd_file.h"
#include "models/dates.h"
#include "platform/private_files.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPrefix = "tcm_patients_";
constexpr std::string_view kExtension = ".db";
constexpr std::array<std::string_view, 3> kKinds{"daily", "weekly", "safety"};

fs::path backup_folder(const fs::path& data_dir, std::string_view kind) {
    return data_dir / "backups" / kind;
}

bool is_compressed(std::string_view name) {
    return name.ends_with(kCompressedExtension);
}

// "x.db" or "x.db.zst" gives "x.db"; any other name gives nothing.
std::optional<std::string_view> plain_name(std::string_view name) {
    if (is_compressed(name)) name.remove_suffix(kCompressedExtension.size());
    if (!name.ends_with(kExtension)) return std::nullopt;
    return name;
}

// A connection of our own to a copy, closed when it goes out of scope.
class CopyConnection {
  public:
    CopyConnection(const fs::path& file, int flags) {
        const int rc = sqlite3_open_v2(file.c_str(), &handle_, flags, nullptr);
        if (rc != SQLITE_OK) {
            const std::string message = handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(rc);
            sqlite3_close(handle_);
            throw DbError(message);
        }
        sqlite3_busy_timeout(handle_, kBusyTimeoutMs);
    }
    ~CopyConnection() { sqlite3_close(handle_); }
    CopyConnection(const CopyConnection&) = delete;
    CopyConnection& operator=(const CopyConnection&) = delete;
    sqlite3* handle() const { return handle_; }

  private:
    sqlite3* handle_ = nullptr;
};

// Copies every page of `source` into `target` in one step: one read transaction of the source,
// so the copy is one moment's state however long it takes, and one write transaction of the
// target, which SQLite rolls back when the copy does not finish.
void copy_database(sqlite3* source, sqlite3* target) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) throw DbError(sqlite3_errmsg(target));
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE) throw DbError(sqlite3_errstr(step));
    if (finish != SQLITE_OK) throw DbError(sqlite3_errmsg(target));
}

// The first value the query gives, or SQLite's message when it fails.
std::string first_value(sqlite3* conn, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return sqlite3_errmsg(conn);
    }
    const auto* text = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_text(stmt, 0) : nullptr;
    std::string value = text ? reinterpret_cast<const char*>(text) : sqlite3_errmsg(conn);
    sqlite3_finalize(stmt);
    return value;
}

// "ok" when the plain file is a clinic database that passes SQLite's integrity check, read
// through a connection of its own; else the first problem. The check of a large practice takes
// seconds; a stop request cuts it short, so that a closing window does not wait for it.
std::string check_copy(const fs::path& file, const std::stop_token& stop = {}) {
    const CopyConnection copy(file, SQLITE_OPEN_READONLY);
    std::stop_token watched = stop;
    sqlite3_progress_handler(
        copy.handle(), 10000,
        [](void* token) { return static_cast<std::stop_token*>(token)->stop_requested() ? 1 : 0; },
        &watched);
    const std::string tables =
        first_value(copy.handle(), "SELECT count(*) FROM sqlite_schema WHERE name = 'patients'");
    if (tables == "0") return "it holds no patient table";
    if (tables != "1") return tables;
    return first_value(copy.handle(), "PRAGMA integrity_check");
}

// A file beside `target` whose name the listing and the pruning ignore; removed again when it
// goes out of scope, whatever happened.
class Scratch {
  public:
    Scratch(const fs::path& target, std::string_view role)
        : path_(target.parent_path() /
                ("." + target.filename().string() + std::string(role) + ".tmp")) {
        clear();  // left by a copy that was killed half-way
    }
    ~Scratch() { clear(); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return path_; }
    void clear() const {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }

  private:
    fs::path path_;
};

// Writes the copy of `source` at `target` (a ".db.zst" name): the pages are copied into a plain
// scratch file, which is compressed; the compressed file is decompressed again and that result
// must pass the integrity check before it is renamed into place. Throws; nothing is left behind.
void write_checked_copy(sqlite3* source, const fs::path& target, const std::stop_token& stop) {
    const Scratch plain(target, ".plain");
    const Scratch packed(target, "");
    ::close(open_private_file(plain.path(), O_EXCL));
    {
        const CopyConnection copy(plain.path(), SQLITE_OPEN_READWRITE);
        // The plain pages are a scratch file on the way to the compressed copy, which alone is
        // flushed; syncing them too would write half a gigabyte only to delete it.
        first_value(copy.handle(), "PRAGMA synchronous = OFF");
        copy_database(source, copy.handle());
        // The pages carry the live file's write-ahead mode; a copy is a file of its own.
        if (first_value(copy.handle(), "PRAGMA journal_mode = DELETE") != "delete")
            throw DbError("cannot take the copy out of write-ahead mode");
    }
    if (stop.stop_requested()) throw BackupStopped();
    compress_file(plain.path(), packed.path(), stop);
    plain.clear();
    decompress_file(packed.path(), plain.path(), stop);
    const std::string check = check_copy(plain.path(), stop);
    if (stop.stop_requested()) throw BackupStopped();
    if (check != "ok")
        throw std::runtime_error(target.filename().string() +
                                 " failed its integrity check: " + check);
    fs::rename(packed.path(), target);
    sync_path(target.parent_path());
}

bool copy_exists(const fs::path& folder, const std::string& plain) {
    std::error_code error;
    return fs::exists(fs::symlink_status(folder / plain, error)) ||
           fs::exists(
               fs::symlink_status(folder / (plain + std::string(kCompressedExtension)), error));
}

void copy_once(sqlite3* source, const fs::path& folder, const std::string& plain, std::ostream& log,
               const std::stop_token& stop) {
    if (copy_exists(folder, plain)) return;
    const fs::path target = folder / (plain + std::string(kCompressedExtension));
    write_checked_copy(source, target, stop);
    log << "[backup] wrote " << target.string() << '\n';
}

// "tcm_patients_YYYY-MM-DD….db[.zst]" gives its date; any other name gives nothing.
std::optional<std::string> date_in_name(std::string_view name) {
    const std::size_t date_length = 10;
    const auto plain = plain_name(name);
    if (!plain || !plain->starts_with(kPrefix) ||
        plain->size() < kPrefix.size() + date_length + kExtension.size())
        return std::nullopt;
    const std::string_view date = plain->substr(kPrefix.size(), date_length);
    try {
        parse_date(date);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    return std::string(date);
}

// "tcm_patients_2025-03-04_10-15-30-123.db": safety copies sort by the moment they were taken.
std::string safety_name(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto day = floor<days>(now);
    const hh_mm_ss time{floor<milliseconds>(now - day)};
    char clock[32];
    std::snprintf(clock, sizeof clock, "_%02d-%02d-%02d-%03d",
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()),
                  static_cast<int>(time.subseconds().count()));
    return std::string(kPrefix) + format_date(day) + clock + std::string(kExtension);
}

// The plain database file a copy holds: the copy itself, or its content decompressed into a
// scratch file that lives as long as this object.
class PlainCopy {
  public:
    explicit PlainCopy(const fs::path& copy) : file_(copy) {
        if (!is_compressed(copy.filename().string())) return;
        scratch_.emplace(copy, ".restore");
        decompress_file(copy, scratch_->path());
        file_ = scratch_->path();
    }
    const fs::path& file() const { return file_; }

  private:
    fs::path file_;
    std::optional<Scratch> scratch_;
};

}  // namespace

void prune_backups(const fs::path& folder, std::size_t keep, std::ostream& log) {
    std::vector<fs::path> copies;
    std::error_code error;
    fs::directory_iterator entries(folder);  // an unreadable folder fails the backup
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;
        const fs::path& path = entries->path();
        if (plain_name(path.filename().string())) copies.push_back(path);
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

void take_daily_backup(const fs::path& data_dir, std::chrono::system_clock::time_point now,
                       std::ostream& log, const std::stop_token& stop) {
    try {
        const fs::path daily = backup_folder(data_dir, "daily");
        const fs::path weekly = backup_folder(data_dir, "weekly");
        create_private_folders(daily);
        create_private_folders(weekly);

        // Name and weekday both come from the UTC date, whatever the local zone says.
        const auto day = std::chrono::floor<std::chrono::days>(now);
        const std::string name = std::string(kPrefix) + format_date(day) + ".db";
        const bool monday = std::chrono::weekday{day} == std::chrono::Monday;
        if (!copy_exists(daily, name) || (monday && !copy_exists(weekly, name))) {
            const CopyConnection live(data_dir / kPracticeFileName, SQLITE_OPEN_READWRITE);
            copy_once(live.handle(), daily, name, log, stop);
            if (monday) copy_once(live.handle(), weekly, name, log, stop);
        }
        if (monday) prune_backups(weekly, kWeeklyBackups, log);
        prune_backups(daily, kDailyBackups, log);
    } catch (const std::exception& error) {
        log << "[backup] skipped: " << error.what() << '\n';
    }
}

fs::path take_safety_copy(Database& db, std::chrono::system_clock::time_point now,
                          std::ostream& log) {
    const fs::path safety = backup_folder(db.data_dir(), "safety");
    create_private_folders(safety);
    const fs::path copy = safety / (safety_name(now) + std::string(kCompressedExtension));
    write_checked_copy(db.handle(), copy, {});
    log << "[backup] wrote " << copy.string() << '\n';
    prune_backups(safety, kSafetyCopies, log);
    return copy;
}

std::vector<BackupInfo> list_backups(const fs::path& data_dir) {
    std::vector<BackupInfo> backups;
    for (const std::string_view kind : kKinds) {
        const fs::path folder = backup_folder(data_dir, kind);
        std::error_code error;
        if (!fs::exists(folder, error)) continue;
        fs::directory_iterator entries(folder, error);
        if (error)
            throw std::runtime_error("cannot read " + folder.string() + ": " + error.message());
        for (; entries != fs::directory_iterator(); entries.increment(error)) {
            if (error) break;
            const std::string name = entries->path().filename().string();
            const auto date = date_in_name(name);
            struct stat info;
            if (!date || ::stat(entries->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            backups.push_back(
                {std::string(kind), name, *date, static_cast<std::uint64_t>(info.st_size)});
        }
    }
    // Newest first; on one day the daily copy comes before the weekly one, safety copies last.
    std::stable_sort(backups.begin(), backups.end(), [](const auto& a, const auto& b) {
        return a.date != b.date ? a.date > b.date : a.filename < b.filename;
    });
    return backups;
}

void restore_backup(Database& db, const std::string& kind, const std::string& filename,
                    std::chrono::system_clock::time_point now, std::ostream& log) {
    if (db.engine() == Engine::postgres) throw std::runtime_error(kServerBackupsMessage);
    if (std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end())
        throw std::invalid_argument("unknown kind of backup \"" + to_valid_utf8(kind) + "\"");
    require_plain_component(filename);
    const fs::path copy_file = backup_folder(db.data_dir(), kind) / filename;
    std::error_code error;
    if (!date_in_name(filename) || !fs::is_regular_file(copy_file, error))
        throw std::invalid_argument("there is no " + kind + " backup named " +
                                    to_valid_utf8(filename));
    const auto refused = [&](const std::string& why) {
        return std::runtime_error("The backup " + to_valid_utf8(filename) +
                                  " cannot be restored because it failed its check (" + why +
                                  "); nothing was changed.");
    };
    std::optional<PlainCopy> plain;
    try {
        plain.emplace(copy_file);
    } catch (const std::exception& failure) {
        throw refused(failure.what());
    }
    const std::string check = check_copy(plain->file());
    if (check != "ok") throw refused(check);
    const CopyConnection copy(plain->file(), SQLITE_OPEN_READONLY);

    auto lock = db.lock();
    const fs::path safety_copy = take_safety_copy(db, now, log);
    copy_database(copy.handle(), db.handle());
    try {
        migrate(db);
    } catch (...) {
        const PlainCopy before(safety_copy);
        const CopyConnection undo(before.file(), SQLITE_OPEN_READONLY);
        copy_database(undo.handle(), db.handle());
        throw;
    }
    log << "[backup] restored " << copy_file.string() << "; the database before it is "
        << safety_copy.string() << '\n';
}

}  // namespace velmora
