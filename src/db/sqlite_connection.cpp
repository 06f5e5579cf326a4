// The practice in a file of this computer's: SQLite.
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include "db/connection.h"
#include "db/database.h"

namespace velmora {
namespace {

class SqliteCursor final : public Cursor {
  public:
    SqliteCursor(sqlite3* conn, sqlite3_stmt* stmt) : conn_(conn), stmt_(stmt) {}
    ~SqliteCursor() override { sqlite3_finalize(stmt_); }
    SqliteCursor(const SqliteCursor&) = delete;
    SqliteCursor& operator=(const SqliteCursor&) = delete;

    void bind_text(int index, std::string_view value) override {
        check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
    }
    void bind_int64(int index, std::int64_t value) override {
        check(sqlite3_bind_int64(stmt_, index, value));
    }
    void bind_null(int index) override { check(sqlite3_bind_null(stmt_, index)); }

    bool step() override {
        switch (sqlite3_step(stmt_)) {
            case SQLITE_ROW:
                return true;
            case SQLITE_DONE:
                return false;
            default:
                throw DbError(sqlite3_errmsg(conn_));
        }
    }

    void reset() override {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

    Type type(int column) const override {
        switch (sqlite3_column_type(stmt_, column)) {
            case SQLITE_NULL:
                return Type::null;
            case SQLITE_INTEGER:
                return Type::integer;
            case SQLITE_TEXT:
                return Type::text;
            default:
                return Type::other;
        }
    }

    std::string_view text(int column) const override {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return {data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
    }

    std::int64_t integer(int column) const override { return sqlite3_column_int64(stmt_, column); }

    std::string name(int column) const override {
        const char* name = sqlite3_column_name(stmt_, column);
        return name ? name : "";
    }

    int column_count() const override { return sqlite3_column_count(stmt_); }

  private:
    void check(int rc) const {
        if (rc != SQLITE_OK) throw DbError(sqlite3_errmsg(conn_));
    }

    sqlite3* conn_;
    sqlite3_stmt* stmt_;
};

class SqliteConnection final : public Connection {
  public:
    explicit SqliteConnection(sqlite3* conn) : conn_(conn) {}
    ~SqliteConnection() override { sqlite3_close(conn_); }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    Engine engine() const override { return Engine::sqlite; }

    std::unique_ptr<Cursor> prepare(std::string_view sql) override {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(conn_, sql.data(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            throw DbError(sqlite3_errmsg(conn_));
        return std::make_unique<SqliteCursor>(conn_, stmt);
    }

    void exec(const char* sql) override {
        char* message = nullptr;
        if (sqlite3_exec(conn_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : sqlite3_errmsg(conn_);
            sqlite3_free(message);
            throw DbError(text);
        }
    }

    std::int64_t changes() const override { return sqlite3_changes64(conn_); }
    std::string last_error() const override { return sqlite3_errmsg(conn_); }

    void begin(Begin begin) override {
        exec(begin == Begin::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    }
    void commit() override { exec("COMMIT"); }
    void rollback() noexcept override {
        if (!sqlite3_get_autocommit(conn_))
            sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    sqlite3* sqlite_handle() override { return conn_; }

  private:
    sqlite3* conn_;
};

}  // namespace

std::unique_ptr<Connection> open_sqlite(const char* file) {
    // A new file is made private before SQLite sees it (its journals take the file's mode);
    // anything else that goes wrong here is left for SQLite to report.
    if (const int fd = ::open(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    sqlite3* conn = nullptr;
    // The host's own lock serialises every use of the connection, so SQLite's mutex is off.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(file, &conn, flags, nullptr);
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
    return std::make_unique<SqliteConnection>(conn);
}

}  // namespace velmora
