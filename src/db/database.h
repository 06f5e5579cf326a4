#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "db/connection.h"
#include "db/server_changes.h"

namespace velmora {

// A failure reported by the engine; the message is the engine's own.
class DbError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A failure the server asks to be tried again: the transaction lost a serialization check or was
// chosen to break a deadlock, and nothing of it was kept.
class RetryableDbError : public DbError {
  public:
    using DbError::DbError;
};

class Statement;

// How long a statement waits for another process's lock on the file before failing.
inline constexpr int kBusyTimeoutMs = 5000;

// The practice file in the data folder of a seat that keeps its practice on this computer.
inline constexpr std::string_view kPracticeFileName = "tcm_patients.db";

// The one data-store object of the process: the connection behind one lock, and the data
// directory. Every store operation takes `lock()` for its whole run. The stores' SQL is the
// same for both engines; what differs lives in the connection and in the migrations.
class Database {
  public:
    // Opens (creating when missing, 0600) the file read-write, without SQLite's own mutex.
    static std::unique_ptr<Database> open(const std::filesystem::path& file,
                                          std::filesystem::path data_dir);
    // Connects to the clinic's PostgreSQL server (`conninfo`: a libpq URI or key=value list;
    // `password` from the Secret Service wins over one the string carries).
    static std::unique_ptr<Database> connect(const std::string& conninfo,
                                             std::filesystem::path data_dir,
                                             const std::optional<std::string>& password = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    const std::filesystem::path& data_dir() const { return data_dir_; }
    Engine engine() const { return conn_->engine(); }

    // The following need the lock held.
    Statement prepare(std::string_view sql);  // cached: each SQL text is compiled once
    void exec(const char* sql);               // a batch of statements
    std::int64_t changes() const;
    [[noreturn]] void fail() const;  // throws DbError with the engine's last message
    sqlite3* handle() { return conn_->sqlite_handle(); }  // the file's; nothing on a server
    Connection& connection() { return *conn_; }

    // From now on, hears what every seat commits to the clinic server (nothing for a file).
    void listen_to_other_seats();
    // A number that moves when a change was committed to the server's practice; nothing where it
    // is not known (a file, or while no one listens). Needs no lock.
    std::optional<std::int64_t> server_changes() const;

  private:
    Database(std::unique_ptr<Connection> conn, std::filesystem::path data_dir,
             std::string conninfo = {}, std::optional<std::string> password = {});

    std::unique_ptr<Connection> conn_;
    std::filesystem::path data_dir_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::unique_ptr<Cursor>> cache_;
    std::string conninfo_;                 // the server's; empty for a file
    std::optional<std::string> password_;  // the Secret Service's, for the listening session
    std::unique_ptr<ServerChanges> heard_;
};

// A prepared statement borrowed from the cache; reset and unbound when it goes out of scope.
class Statement {
  public:
    Statement(Database& db, Cursor* stmt) : db_(&db), stmt_(stmt) {}
    Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
        other.stmt_ = nullptr;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    // Parameters are 1-based, as in SQLite; the SQL names them `?N` (or `?`) for both engines.
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const std::string& value) {
        return bind(index, std::string_view(value));
    }
    Statement& bind(int index, const std::optional<std::string>& value);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, const std::optional<std::int32_t>& value);
    Statement& bind_null(int index);

    bool step();  // true while a row is available
    void run();   // steps a statement that returns no rows

    // Column readers; a required column that holds NULL or another type fails the read.
    std::string text(int column) const;
    std::optional<std::string> optional_text(int column) const;
    std::int32_t int32(int column) const;
    std::optional<std::int32_t> optional_int32(int column) const;
    std::int64_t int64(int column) const;
    // Views valid until the next step, for the hot paths that copy straight into JSON.
    std::optional<std::string_view> text_view(int column) const;
    std::string_view required_text_view(int column) const;

    // The result's shape and each value's kind, for code that copies whole rows of a table
    // whose columns it does not name (the practice archive).
    using Kind = Cursor::Type;
    int column_count() const;
    std::string column_name(int column) const;
    Kind kind(int column) const;

  private:
    [[noreturn]] void column_error(int column, std::string_view expected) const;

    Database* db_;
    Cursor* stmt_;
};

// A transaction that rolls back unless committed. Needs the lock held.
class Transaction {
  public:
    explicit Transaction(Database& db, Begin begin = Begin::deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    Database& db_;
    bool open_ = true;
};

// How often a writing transaction is tried before its RetryableDbError reaches the caller.
inline constexpr int kWriteAttempts = 4;

// Takes the lock and runs `work` in a writing transaction (Begin::immediate), committed when it
// returns; a retryable failure runs it again from the start, a few times at most, each after a
// short and growing pause so that the seats that collided do not collide again.
template <typename Work>
auto write_transaction(Database& db, Work work) -> decltype(work()) {
    auto lock = db.lock();
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction transaction(db, Begin::immediate);
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                transaction.commit();
                return;
            } else {
                auto result = work();
                transaction.commit();
                return result;
            }
        } catch (const RetryableDbError&) {
            if (attempt == kWriteAttempts) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt));
    }
}

}  // namespace velmora
