/*
 * Keeps accounts, login tokens, a ledger of credits and diagnosis records in one SQLite file, and
 * answers history and analytics queries from it as JSON. All methods share one connection, and the
 * public operations take the mutex around their use of it; load_account and grant_if_new_month
 * expect the caller to hold it already. A login yields a token, authenticate turns that token back
 * into an account and adds the month's grant when it is due, and charge takes credits away. Every
 * balance change goes through post inside a Transaction, so the balance and its ledger row move
 * together. Refusals are thrown as HttpError with a status, SQLite failures as runtime_error.
 */
#include "account_store.h"

#include <cmath>
#include <ctime>
#include <stdexcept>

#include <sqlite3.h>

#include "credentials.h"
#include "http_support.h"

namespace velmora::cloud {
namespace {

// Owns one prepared statement: bind the values, step, then read columns from the current row. A
// temporary chained through bind and run is finalized at the end of its full expression.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        // If preparing fails, SQLite leaves stmt_ null, so nothing leaks although the destructor
        // does not run after a throwing constructor.
        check(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    template <typename... Values>
    Statement& bind(const Values&... values) {
        // SQLite numbers parameters from 1, and the comma fold runs left to right, so bind(amount,
        // account_id) fills the first placeholder with the amount and the second with the id.
        int index = 0;
        (bind_at(++index, values), ...);
        return *this;
    }
    void bind_at(int index, std::int64_t value) { check(sqlite3_bind_int64(stmt_, index, value)); }
    void bind_at(int index, int value) { bind_at(index, static_cast<std::int64_t>(value)); }
    void bind_at(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary such as
        // now.substr(0, 7) may be gone by the time the statement is stepped.
        check(sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
    }
    // True while a row is available.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        // Any code other than a row or completion, a broken constraint for example, becomes an
        // exception, so false means the statement finished normally.
        if (rc != SQLITE_DONE) check(rc);
        return false;
    }
    // A stepped statement must be reset before it accepts new values. Clearing the bindings turns
    // them to NULL, so a value left unbound does not carry over from the previous round.
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    void run() {
        while (step()) {
        }
    }
    // Columns count from 0, unlike the parameters. Both readers are valid after step() has
    // returned true.
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const {
        // SQLite returns a null pointer for a NULL column, which is read here as an empty string.
        auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return value ? value : "";
    }

  private:
    void check(int rc) const {
        if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs one or more statements separated by semicolons. SQLite allocates the error text, so it is
// copied and freed before the throw.
void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown SQLite failure";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// Rolls back unless committed, so a refusal thrown half-way leaves the ledger as it was.
class Transaction {
  public:
    // IMMEDIATE takes the write lock at the start, so a balance read inside the transaction cannot
    // be changed by another connection before it is written. SQLite refuses a BEGIN within a
    // BEGIN, so helpers such as post must not open their own.
    explicit Transaction(sqlite3* db) : db_(db) { exec(db, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        // Calls SQLite directly rather than through exec, because an exception must not leave a
        // destructor.
        if (!committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        exec(db_, "COMMIT");
        // Set after COMMIT has succeeded; if COMMIT throws, the destructor still rolls back.
        committed_ = true;
    }

  private:
    sqlite3* db_;
    bool committed_ = false;
};

// Run at every open, so each statement must tolerate objects that already exist. The index on
// account and id serves the ledger listing, which filters by account and reads the newest id
// first.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  tier TEXT NOT NULL DEFAULT 'free',
  is_verified INTEGER NOT NULL DEFAULT 0,
  balance_cents INTEGER NOT NULL DEFAULT 0,
  last_grant_month TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS tokens (
  token_digest TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS transactions (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  amount_cents INTEGER NOT NULL,
  balance_after_cents INTEGER NOT NULL,
  type TEXT NOT NULL,
  description TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS transactions_by_account ON transactions(account_id, id);
CREATE TABLE IF NOT EXISTS diagnoses (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  patient_key TEXT NOT NULL,
  pattern TEXT NOT NULL,
  formula TEXT NOT NULL,
  created_at TEXT NOT NULL
);
)sql";

// 1250 cents become 12.5 credits. Doubles are for output; sums and comparisons stay in whole
// cents.
double credits(Cents cents) {
    return static_cast<double>(cents) / 100.0;
}

std::string format_utc(std::chrono::system_clock::time_point when, const char* format) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, format, &parts);
    return buffer;
}

// Appends one ledger row and moves the balance; the caller holds a transaction.
void post(sqlite3* db, std::int64_t account_id, Cents amount, const std::string& type,
          const std::string& description, const std::string& now) {
    // The balance moves first because the insert below copies it into balance_after_cents: with
    // 500 in the account and an amount of -120, the row records 380.
    Statement(db, "UPDATE accounts SET balance_cents = balance_cents + ? WHERE id = ?")
        .bind(amount, account_id)
        .run();
    // Selecting from accounts supplies the id and the new balance in one statement. An unknown
    // account id updates nothing and inserts nothing.
    Statement(db,
              "INSERT INTO transactions (account_id, amount_cents, balance_after_cents, type, "
              "description, created_at) SELECT id, ?, balance_cents, ?, ?, ? FROM accounts "
              "WHERE id = ?")
        .bind(amount, type, description, now, account_id)
        .run();
}

const std::string kGrantDescription = "Monthly credit grant";

}  // namespace

AccountStore::AccountStore(const std::filesystem::path& file, Clock clock)
    : clock_(std::move(clock)) {
    // SQLite can hand back a connection even when opening fails, so it is closed here: the
    // destructor does not run for a constructor that throws. A null handle means it could not be
    // allocated, and closing null does nothing.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open " + file.string() + ": " + message);
    }
    // Foreign key enforcement is a setting of the connection, not of the file, so it has to be
    // switched on at every open.
    exec(db_, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
    exec(db_, kSchema);
}

AccountStore::~AccountStore() {
    sqlite3_close(db_);
}

// Always UTC and of fixed width, so the first 7 characters are the month, the first 10 the date,
// and text order is time order. The grant, the date filters and the analytics all rely on this.
std::string AccountStore::timestamp() const {
    return format_utc(clock_(), "%Y-%m-%dT%H:%M:%S+00:00");
}

Account AccountStore::load_account(std::int64_t id) {
    Statement select(db_,
                     "SELECT id, email, name, tier, is_verified, balance_cents FROM accounts "
                     "WHERE id = ?");
    select.bind(id);
    // A missing account gets the same 401 as an unknown token.
    if (!select.step()) throw HttpError(401, "Could not validate credentials");
    // Columns are read by position, so this list and the SELECT must change together.
    return {select.integer(0), select.text(1),         select.text(2),
            select.text(3),    select.integer(4) != 0, select.integer(5)};
}

Account AccountStore::create_account(const std::string& email, const std::string& name,
                                     const std::string& password) {
    std::string hash = hash_password(password);  // slow on purpose; kept outside the lock
    std::lock_guard lock(mutex_);
    Statement existing(db_, "SELECT 1 FROM accounts WHERE email = ?");
    existing.bind(email);
    // Checked under the same lock as the insert, so two registrations through this store cannot
    // both pass. Without it, the UNIQUE constraint would surface as a general SQLite error instead
    // of a 409.
    if (existing.step()) throw HttpError(409, "Email already registered");
    std::string now = timestamp();
    Transaction tx(db_);
    // The current month is stored as already granted, because the first grant is posted just
    // below; otherwise the first authenticate would add a second one.
    Statement(db_,
              "INSERT INTO accounts (email, name, password_hash, last_grant_month, created_at) "
              "VALUES (?, ?, ?, ?, ?)")
        .bind(email, name, hash, now.substr(0, 7), now)
        .run();
    // Must be read before post, whose ledger insert replaces the last row id.
    std::int64_t id = sqlite3_last_insert_rowid(db_);
    post(db_, id, kMonthlyGrant, "monthly_grant", kGrantDescription, now);
    tx.commit();
    return load_account(id);
}

std::string AccountStore::login(const std::string& email, const std::string& password) {
    // Stays 0 when no account has this email; SQLite numbers these rows from 1.
    std::int64_t id = 0;
    std::string hash;
    {
        // The lock covers the lookup and is released before the password is checked, so that work
        // does not hold up other requests.
        std::lock_guard lock(mutex_);
        Statement select(db_, "SELECT id, password_hash FROM accounts WHERE email = ?");
        select.bind(email);
        if (select.step()) {
            id = select.integer(0);
            hash = select.text(1);
        }
    }
    if (id == 0 || !verify_password(hash, password))
        throw HttpError(401, "Incorrect email or password");
    std::string token = new_token();
    std::lock_guard lock(mutex_);
    // The table keeps the digest, so the token itself leaves through the return value and cannot
    // be read back later. Each login adds a row, and earlier tokens stay valid.
    Statement(db_, "INSERT INTO tokens (token_digest, account_id, created_at) VALUES (?, ?, ?)")
        .bind(token_digest(token), id, timestamp())
        .run();
    return token;
}

Account AccountStore::authenticate(const std::string& token) {
    std::lock_guard lock(mutex_);
    Statement select(db_, "SELECT account_id FROM tokens WHERE token_digest = ?");
    select.bind(token_digest(token));
    if (!select.step()) throw HttpError(401, "Could not validate credentials");
    Account account = load_account(select.integer(0));
    grant_if_new_month(account);
    // Loaded again because the grant may have raised the balance since the first read.
    return load_account(account.id);
}

void AccountStore::grant_if_new_month(const Account& account) {
    // Read once, so the month that is marked and the date of the ledger row agree even at a
    // month's turn.
    std::string now = timestamp();
    Transaction tx(db_);
    // Test and mark are one statement: with "2025-02" stored and "2025-03" now, one row changes
    // and the grant is posted; a second call in March changes none. Someone away for several
    // months receives a single grant.
    Statement update(db_,
                     "UPDATE accounts SET last_grant_month = ? WHERE id = ? AND "
                     "last_grant_month <> ?");
    update.bind(now.substr(0, 7), account.id, now.substr(0, 7)).run();
    // Reports on the latest completed change, so it has to be read before post runs its own
    // statements.
    if (sqlite3_changes(db_) > 0)
        post(db_, account.id, kMonthlyGrant, "monthly_grant", kGrantDescription, now);
    tx.commit();
}

void AccountStore::charge(std::int64_t account_id, Cents cost, const std::string& type,
                          const std::string& description) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    // The balance is read inside the transaction that spends it. A cost equal to the balance is
    // allowed and leaves 0; a refusal throws, and the transaction rolls back.
    if (load_account(account_id).balance < cost)
        throw HttpError(402, "Insufficient credits: this operation costs " +
                                 nlohmann::json(credits(cost)).dump() + " credits");
    // Charges are stored as negative amounts, which is what the charges_only filter looks for.
    post(db_, account_id, -cost, type, description, timestamp());
    tx.commit();
}

nlohmann::json AccountStore::transactions(std::int64_t account_id, const TransactionQuery& query) {
    std::string sql =
        "SELECT id, amount_cents, balance_after_cents, type, description, created_at "
        "FROM transactions WHERE account_id = ?";
    // Values are never placed in the SQL text. Each added question mark has its value appended
    // here in the same order, which is what keeps the binding below correct.
    std::vector<std::string> texts;
    if (!query.types.empty()) {
        sql += " AND type IN (";
        for (size_t i = 0; i < query.types.size(); ++i) {
            sql += i ? ", ?" : "?";
            texts.push_back(query.types[i]);
        }
        sql += ")";
    }
    if (query.start_date) {
        // Compares the date part as text, so the bound must be written YYYY-MM-DD. Both ends of
        // the range are inclusive.
        sql += " AND substr(created_at, 1, 10) >= ?";
        texts.push_back(*query.start_date);
    }
    if (query.end_date) {
        sql += " AND substr(created_at, 1, 10) <= ?";
        texts.push_back(*query.end_date);
    }
    if (query.charges_only) sql += " AND amount_cents < 0";
    sql += " ORDER BY id DESC LIMIT ? OFFSET ?";

    std::lock_guard lock(mutex_);
    Statement select(db_, sql.c_str());
    // The account takes position 1 and the collected texts follow: with two types and a start date
    // they fill 2 to 4, the limit is 5 and the offset 6.
    int index = 1;
    select.bind_at(index, account_id);
    for (const auto& text : texts) select.bind_at(++index, text);
    select.bind_at(++index, query.limit);
    select.bind_at(++index, query.offset);
    auto rows = nlohmann::json::array();
    while (select.step()) {
        rows.push_back({{"id", select.integer(0)},
                        {"amount", credits(select.integer(1))},
                        {"balance_after", credits(select.integer(2))},
                        {"type", select.text(3)},
                        {"description", select.text(4)},
                        {"created_at", select.text(5)}});
    }
    return rows;
}

void AccountStore::record_diagnosis(std::int64_t account_id, const std::string& patient_key,
                                    const std::string& pattern, const std::string& formula) {
    std::lock_guard lock(mutex_);
    // A single insert commits by itself, so no Transaction is needed. Empty texts are stored as
    // given, and the summary leaves them out of its patient count and rankings.
    Statement(db_,
              "INSERT INTO diagnoses (account_id, patient_key, pattern, formula, created_at) "
              "VALUES (?, ?, ?, ?, ?)")
        .bind(account_id, patient_key, pattern, formula, timestamp())
        .run();
}

nlohmann::json AccountStore::analytics_summary(std::int64_t account_id) {
    using nlohmann::json;
    std::string month = timestamp().substr(0, 7);
    std::lock_guard lock(mutex_);
    // count skips NULL, so the CASE without an ELSE counts this month's rows, and nullif keeps
    // visits with an empty patient key from counting as a patient.
    Statement totals(db_,
                     "SELECT count(*), count(CASE WHEN substr(created_at, 1, 7) = ? THEN 1 END), "
                     "count(DISTINCT nullif(patient_key, '')) FROM diagnoses WHERE account_id = ?");
    // An aggregate without GROUP BY gives exactly one row, even for an account with no diagnoses,
    // so the result of step needs no check.
    totals.bind(month, account_id).step();
    std::int64_t total = totals.integer(0);
    json summary = {{"total_visits", total},
                    {"this_month_visits", totals.integer(1)},
                    {"total_patients", totals.integer(2)}};

    // A column name cannot be bound as a parameter, so it is joined into the SQL; pass literals,
    // as both calls below do. Equal counts are ordered by name to keep the result stable.
    auto ranking = [&](const char* column, int limit) {
        std::string sql = std::string("SELECT ") + column + ", count(*) AS n FROM diagnoses " +
                          "WHERE account_id = ? AND " + column + " <> '' GROUP BY " + column +
                          " ORDER BY n DESC, " + column + " LIMIT ?";
        Statement select(db_, sql.c_str());
        select.bind(account_id, limit);
        json rows = json::array();
        while (select.step())
            rows.push_back({{"name", select.text(0)}, {"count", select.integer(1)}});
        return rows;
    };
    summary["top_formulas"] = ranking("formula", 5);
    for (auto& row : summary["top_formulas"]) {
        // The share is of all visits, including those without a formula, so the percentages need
        // not add up to 100. One visit in three gives 33.33, rounded to 33.3. With no visits the
        // list is empty, so there is no division by zero.
        double share = static_cast<double>(row["count"].get<std::int64_t>()) * 100.0 /
                       static_cast<double>(total);
        row["percentage"] = static_cast<double>(std::llround(share * 10)) / 10.0;
    }
    summary["top_syndromes"] = ranking("pattern", 10);

    // The twelve calendar months ending with this one, oldest first, months without visits
    // included.
    int year = std::stoi(month.substr(0, 4));
    int mon = std::stoi(month.substr(5, 2));
    std::vector<std::string> months;
    for (int back = 11; back >= 0; --back) {
        // Counting months from year 0 makes crossing a year plain arithmetic: for 2025-03 and back
        // = 11 the index is 24291, which gives year 2024 and month 4, so the list starts at
        // "2024-04".
        int index = year * 12 + (mon - 1) - back;
        int m = index % 12 + 1;
        months.push_back(std::to_string(index / 12) + (m < 10 ? "-0" : "-") + std::to_string(m));
    }
    // Prepared once and used for all twelve months; a month without visits yields a row with 0.
    Statement per_month(db_,
                        "SELECT count(*) FROM diagnoses WHERE account_id = ? AND "
                        "substr(created_at, 1, 7) = ?");
    json trend = json::array();
    for (const auto& label : months) {
        per_month.bind(account_id, label);
        per_month.step();
        trend.push_back({{"month", label}, {"visits", per_month.integer(0)}});
        // Runs after the count has been read, since resetting discards the current row, and before
        // the next month is bound.
        per_month.reset();
    }
    summary["monthly_trend"] = trend;
    return summary;
}

}  // namespace velmora::cloud
