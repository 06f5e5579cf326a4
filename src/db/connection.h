#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace velmora {

// How a transaction takes the practice: on its first write, or at once (for one that reads
// before it writes, so that no other writer comes in between).
enum class Begin { deferred, immediate };

// Where the practice is kept: a file of this computer's, or the clinic's server.
enum class Engine { sqlite, postgres };

// One compiled statement of an engine. Parameters and columns count as in SQLite (parameters
// from 1, columns from 0); failures throw DbError with the engine's own message.
class Cursor {
  public:
    enum class Type { null, integer, text, other };

    virtual ~Cursor() = default;
    virtual void bind_text(int index, std::string_view value) = 0;
    virtual void bind_int64(int index, std::int64_t value) = 0;
    virtual void bind_null(int index) = 0;
    virtual bool step() = 0;   // true while a row is available
    virtual void reset() = 0;  // ends the run and forgets the bindings; never throws
    virtual Type type(int column) const = 0;
    // Valid only for the type that `type` gives, until the next step.
    virtual std::string_view text(int column) const = 0;
    virtual std::int64_t integer(int column) const = 0;
    virtual std::string name(int column) const = 0;
    virtual int column_count() const = 0;
};

// One connection to an engine; used under the Database's lock only.
class Connection {
  public:
    virtual ~Connection() = default;
    virtual Engine engine() const = 0;
    virtual std::unique_ptr<Cursor> prepare(std::string_view sql) = 0;
    virtual void exec(const char* sql) = 0;  // a batch of statements without parameters
    virtual std::int64_t changes() const = 0;
    virtual std::string last_error() const = 0;
    virtual void begin(Begin begin) = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;  // of a transaction still open; nothing otherwise
    virtual sqlite3* sqlite_handle() { return nullptr; }
};

std::unique_ptr<Connection> open_sqlite(const char* file);
// `password`, when given, wins over one the connection string carries.
std::unique_ptr<Connection> connect_postgres(const std::string& conninfo,
                                             const std::optional<std::string>& password);

// The SQL text of the stores, with SQLite's `?N` and `?` parameters, in PostgreSQL's `$N`
// form; quoted text, quoted names and comments are left alone. `parameters` receives the
// highest index used.
std::string postgres_parameters(std::string_view sql, int& parameters);

}  // namespace velmora
