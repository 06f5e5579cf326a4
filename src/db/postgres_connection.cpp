// The practice on the clinic's PostgreSQL server, over libpq.
#include <libpq-fe.h>

#include <charconv>
#include <vector>

#include "db/connection.h"
#include "db/database.h"
#include "db/server_address.h"

namespace velmora {
namespace {

// The type identifiers of the built-in types the stores read (pg_type.oid).
constexpr Oid kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kName = 19, kUnknown = 705,
              kBpchar = 1042, kVarchar = 1043;

// Every writing transaction of the practice holds this lock from its start, as SQLite's one
// writer does for a file: a transaction that reads before it writes (the activity log's last
// link, a record's fields before and after) sees no other seat's write come in between.
constexpr const char* kBeginWriter = "BEGIN; SELECT pg_advisory_xact_lock(7013832520514449773)";

// What every screen says while the server is away.
constexpr const char* kUnreachable = "The clinic server cannot be reached";

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The server's own words, without libpq's "ERROR:" prefix and trailing newline; the broken
// rules the page knows by SQLite's words are said in those.
std::string result_message(const PGresult* result, PGconn* conn) {
    if (result) {
        const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        const std::string_view state = code ? code : "";
        if (state == "23503") return "FOREIGN KEY constraint failed";
        const char* table = PQresultErrorField(result, PG_DIAG_TABLE_NAME);
        const char* column = PQresultErrorField(result, PG_DIAG_COLUMN_NAME);
        if (state == "23502" && table && column)
            return std::string("NOT NULL constraint failed: ") + table + "." + column;
        if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
            return primary;
    }
    std::string message = PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

// What a cursor needs of its connection: the live handle, and a way to compile its statement
// again on a new session after the connection was lost and made anew.
class Session {
  public:
    virtual ~Session() = default;
    virtual PGconn* live() = 0;                    // reconnects first when the connection was lost
    virtual std::uint64_t generation() const = 0;  // counts the sessions made so far
    virtual void prepare(const std::string& name, const std::string& sql) = 0;
    virtual void set_changes(std::int64_t changes) = 0;
    [[noreturn]] virtual void fail(const PGresult* result) = 0;
};

class PostgresCursor final : public Cursor {
  public:
    PostgresCursor(Session& session, std::string name, std::string sql, int parameters)
        : session_(session),
          generation_(session.generation()),
          name_(std::move(name)),
          sql_(std::move(sql)),
          values_(static_cast<std::size_t>(parameters)),
          bound_(static_cast<std::size_t>(parameters), false) {}
    // The prepared statement lives as long as the session, which outlives the cache.

    void bind_text(int index, std::string_view value) override {
        slot(index).assign(value);
        bound_[static_cast<std::size_t>(index - 1)] = true;
    }
    void bind_int64(int index, std::int64_t value) override {
        slot(index) = std::to_string(value);
        bound_[static_cast<std::size_t>(index - 1)] = true;
    }
    void bind_null(int index) override {
        slot(index);
        bound_[static_cast<std::size_t>(index - 1)] = false;
    }

    bool step() override {
        if (!result_) execute();
        if (row_ < rows_) ++row_;
        return row_ < rows_;
    }

    void reset() override {
        result_.reset();
        rows_ = 0;
        row_ = -1;
        bound_.assign(bound_.size(), false);
    }

    Type type(int column) const override {
        if (PQgetisnull(result_.get(), row_, column)) return Type::null;
        switch (PQftype(result_.get(), column)) {
            case kInt2:
            case kInt4:
            case kInt8:
                return Type::integer;
            case kText:
            case kVarchar:
            case kBpchar:
            case kName:
            case kUnknown:
                return Type::text;
            default:
                return Type::other;
        }
    }

    std::string_view text(int column) const override {
        return {PQgetvalue(result_.get(), row_, column),
                static_cast<std::size_t>(PQgetlength(result_.get(), row_, column))};
    }

    std::int64_t integer(int column) const override {
        const auto digits = text(column);
        std::int64_t value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return value;
    }

    std::string name(int column) const override {
        const char* name = result_ ? PQfname(result_.get(), column) : nullptr;
        return name ? name : "";
    }

    int column_count() const override { return result_ ? PQnfields(result_.get()) : 0; }

  private:
    std::string& slot(int index) {
        if (index < 1 || static_cast<std::size_t>(index) > values_.size())
            throw DbError("column index out of range");
        return values_[static_cast<std::size_t>(index - 1)];
    }

    void execute() {
        PGconn* conn = session_.live();
        if (generation_ != session_.generation()) {
            // A new session since this statement was compiled: it knows the statement no more.
            session_.prepare(name_, sql_);
            generation_ = session_.generation();
        }
        std::vector<const char*> values(values_.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = bound_[i] ? values_[i].c_str() : nullptr;
        result_.reset(PQexecPrepared(conn, name_.c_str(), static_cast<int>(values.size()),
                                     values.data(), nullptr, nullptr, 0));
        const auto status = PQresultStatus(result_.get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const Result failed(result_.release());
            session_.fail(failed.get());
        }
        rows_ = PQntuples(result_.get());
        row_ = -1;
        // As SQLite counts them: the rows the last INSERT, UPDATE or DELETE touched.
        const std::string_view command = PQcmdStatus(result_.get());
        if (command.starts_with("INSERT") || command.starts_with("UPDATE") ||
            command.starts_with("DELETE")) {
            const std::string_view count = PQcmdTuples(result_.get());
            std::int64_t value = 0;
            std::from_chars(count.data(), count.data() + count.size(), value);
            session_.set_changes(value);
        }
    }

    Session& session_;
    std::uint64_t generation_;
    std::string name_;
    std::string sql_;
    std::vector<std::string> values_;
    std::vector<bool> bound_;
    Result result_;
    int rows_ = 0;
    int row_ = -1;
};

class PostgresConnection final : public Connection, public Session {
  public:
    explicit PostgresConnection(PGconn* conn) : conn_(conn) {
        try {
            configure();
        } catch (...) {
            PQfinish(conn_);
            throw;
        }
    }
    ~PostgresConnection() override { PQfinish(conn_); }
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    Engine engine() const override { return Engine::postgres; }

    std::unique_ptr<Cursor> prepare(std::string_view sql) override {
        int parameters = 0;
        std::string text = postgres_parameters(sql, parameters);
        std::string name = "velmora_" + std::to_string(++statements_);
        live();
        prepare(name, text);
        return std::make_unique<PostgresCursor>(*this, std::move(name), std::move(text),
                                                parameters);
    }

    void exec(const char* sql) override {
        const Result result(PQexec(live(), sql));
        const auto status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
            fail(result.get());
    }

    std::int64_t changes() const override { return changes_; }
    std::string last_error() const override { return result_message(nullptr, conn_); }

    void begin(Begin begin) override { exec(begin == Begin::immediate ? kBeginWriter : "BEGIN"); }

    void commit() override {
        const Result result(PQexec(conn_, "COMMIT"));
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) fail(result.get());
        // A transaction that an earlier failure aborted answers COMMIT with a rollback.
        if (std::string_view(PQcmdStatus(result.get())) == "ROLLBACK")
            throw DbError("the transaction was rolled back");
    }

    void rollback() noexcept override {
        const auto status = PQtransactionStatus(conn_);
        if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR)
            PQclear(PQexec(conn_, "ROLLBACK"));
    }

  private:
    // A lost connection is made anew when the seat next needs it: a command fails while the
    // server is away, and the first one after its return works again.
    PGconn* live() override {
        if (PQstatus(conn_) == CONNECTION_OK) return conn_;
        PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK) throw DbError(kUnreachable);
        ++generation_;
        configure();
        return conn_;
    }

    std::uint64_t generation() const override { return generation_; }

    void prepare(const std::string& name, const std::string& sql) override {
        // The server infers each parameter's type from where it stands.
        const Result result(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) fail(result.get());
    }

    void set_changes(std::int64_t changes) override { changes_ = changes; }

    [[noreturn]] void fail(const PGresult* result) override {
        // Whatever the statement was, it did not reach a server that is gone; its transaction,
        // if it had one, ended with the session.
        if (PQstatus(conn_) != CONNECTION_OK) throw DbError(kUnreachable);
        const char* code = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const std::string_view state = code ? code : "";
        // serialization_failure, deadlock_detected: the whole transaction may simply run again.
        if (state == "40001" || state == "40P01")
            throw RetryableDbError(result_message(result, conn_));
        throw DbError(result_message(result, conn_));
    }

    void configure() {
        // Text crosses as UTF-8 whatever the server's default; a statement that waits on
        // another seat's lock gives up instead of hanging the window.
        const Result result(PQexec(conn_, "SET client_encoding = 'UTF8'; SET lock_timeout = '5s'"));
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) fail(result.get());
    }

    PGconn* conn_;
    std::int64_t changes_ = 0;
    std::int64_t statements_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace

std::unique_ptr<Connection> connect_postgres(const std::string& conninfo,
                                             const std::optional<std::string>& password) {
    // A server that has gone answers within seconds, on connecting and mid-session alike,
    // instead of after the system's minutes-long TCP timeouts. The settings may say otherwise;
    // the password comes last, so that it wins over one the settings carry.
    const char* keywords[] = {"connect_timeout",
                              "keepalives_idle",
                              "keepalives_interval",
                              "keepalives_count",
                              "tcp_user_timeout",
                              "dbname",
                              "password",
                              nullptr};
    const char* values[] = {
        "5",    "10", "3", "3", "10000", conninfo.c_str(), password ? password->c_str() : nullptr,
        nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string message = connect_failure(result_message(nullptr, conn));
        PQfinish(conn);
        throw DbError(message);
    }
    return std::make_unique<PostgresConnection>(conn);
}

std::string postgres_parameters(std::string_view sql, int& parameters) {
    std::string out;
    out.reserve(sql.size() + 8);
    parameters = 0;
    std::size_t i = 0;
    const auto copy_until = [&](char close) {
        // Copies through the closing character; a doubled one ('' or "") stays inside.
        out += sql[i++];
        while (i < sql.size()) {
            const char c = sql[i++];
            out += c;
            if (c != close) continue;
            if (i < sql.size() && sql[i] == close)
                out += sql[i++];
            else
                return;
        }
    };
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            copy_until(c);
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const auto end = sql.find('\n', i);
            const auto stop = end == std::string_view::npos ? sql.size() : end;
            out.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == '?') {
            ++i;
            int index = 0;
            const auto digits_end = sql.find_first_not_of("0123456789", i);
            const auto stop = digits_end == std::string_view::npos ? sql.size() : digits_end;
            if (stop > i) {
                std::from_chars(sql.data() + i, sql.data() + stop, index);
                i = stop;
            } else {
                index = parameters + 1;  // SQLite numbers a bare `?` after the highest so far
            }
            if (index > parameters) parameters = index;
            out += '$';
            out += std::to_string(index);
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace velmora
