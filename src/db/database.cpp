#include "db/database.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <limits>

namespace velmora {

std::unique_ptr<Database> Database::open(const std::filesystem::path& file,
                                         std::filesystem::path data_dir) {
    // A new file is made private before SQLite sees it (its journals take the file's mode);
    // anything else that goes wrong here is left for SQLite to report.
    if (const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    sqlite3* conn = nullptr;
    // The host's own lock serialises every use of the connection, so SQLite's mutex is off.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(file.c_str(), &conn, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = conn ? sqlite3_errmsg(conn) : sqlite3_errstr(rc);
        sqlite3_close(conn);
        throw DbError(message);
    }
    sqlite3_extended_result_codes(conn, 0);
    // Another process (the command-line mode beside a window) waits its turn instead of failing.
    sqlite3_busy_timeout(conn, kBusyTimeoutMs);
    // Write-ahead logging: a long read (the day's copy, an export) and the practitioner's writes
    // go on side by side instead of waiting for each other. The mode is kept in the file; a file
    // that is not a database fails at its first real statement instead.
    sqlite3_exec(conn, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    // SQLite keeps 2 MB of pages by default, less than the patients table of a large clinic: the
    // full list would be read from the file again on every call.
    sqlite3_exec(conn, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
    return std::unique_ptr<Database>(new Database(conn, std::move(data_dir)));
}

Database::Database(sqlite3* conn, std::filesystem::path data_dir)
    : conn_(conn), data_dir_(std::move(data_dir)) {}

Database::~Database() {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close(conn_);
}

Statement Database::prepare(std::string_view sql) {
    auto found = cache_.find(std::string(sql));
    if (found != cache_.end()) return Statement(*this, found->second);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(conn_, sql.data(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        fail();
    cache_.emplace(std::string(sql), stmt);
    return Statement(*this, stmt);
}

void Database::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(conn_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(conn_);
        sqlite3_free(message);
        throw DbError(text);
    }
}

std::int64_t Database::changes() const {
    return sqlite3_changes64(conn_);
}

void Database::fail() const {
    throw DbError(sqlite3_errmsg(conn_));
}

Statement::~Statement() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Statement& Statement::bind(int index, std::string_view value) {
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        db_->fail();
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
    return value ? bind(index, std::string_view(*value)) : bind_null(index);
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_->fail();
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::int32_t>& value) {
    return value ? bind(index, std::int64_t{*value}) : bind_null(index);
}

Statement& Statement::bind_null(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) db_->fail();
    return *this;
}

bool Statement::step() {
    switch (sqlite3_step(stmt_)) {
        case SQLITE_ROW:
            return true;
        case SQLITE_DONE:
            return false;
        default:
            db_->fail();
    }
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::column_error(int column, std::string_view expected) const {
    const char* name = sqlite3_column_name(stmt_, column);
    throw DbError("Invalid column type at index " + std::to_string(column) + ", name \"" +
                  (name ? name : "") + "\": expected " + std::string(expected));
}

std::string Statement::text(int column) const {
    return std::string(required_text_view(column));
}

std::string_view Statement::required_text_view(int column) const {
    auto view = text_view(column);
    if (!view) column_error(column, "text");
    return *view;
}

std::optional<std::string> Statement::optional_text(int column) const {
    auto view = text_view(column);
    if (!view) return std::nullopt;
    return std::string(*view);
}

std::optional<std::string_view> Statement::text_view(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_TEXT: {
            const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
            return std::string_view(data,
                                    static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
        }
        default:
            column_error(column, "text or NULL");
    }
}

std::optional<std::int32_t> Statement::optional_int32(int column) const {
    const int type = sqlite3_column_type(stmt_, column);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_INTEGER) column_error(column, "integer or NULL");
    const sqlite3_int64 value = sqlite3_column_int64(stmt_, column);
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        throw DbError("Integer " + std::to_string(value) + " out of range at index " +
                      std::to_string(column));
    return static_cast<std::int32_t>(value);
}

std::int32_t Statement::int32(int column) const {
    auto value = optional_int32(column);
    if (!value) column_error(column, "integer");
    return *value;
}

std::int64_t Statement::int64(int column) const {
    if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) column_error(column, "integer");
    return sqlite3_column_int64(stmt_, column);
}

int Statement::column_count() const {
    return sqlite3_column_count(stmt_);
}

std::string Statement::column_name(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return name ? name : "";
}

Statement::Kind Statement::kind(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER:
            return Kind::integer;
        case SQLITE_FLOAT:
            return Kind::real;
        case SQLITE_TEXT:
            return Kind::text;
        case SQLITE_BLOB:
            return Kind::blob;
        default:
            return Kind::null;
    }
}

Transaction::Transaction(Database& db, Begin begin) : db_(db) {
    db_.exec(begin == Begin::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

Transaction::~Transaction() {
    if (!open_) return;
    // A failed statement may already have ended the transaction; only roll back an open one.
    if (!sqlite3_get_autocommit(db_.handle()))
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    db_.exec("COMMIT");
    open_ = false;
}

}  // namespace velmora
