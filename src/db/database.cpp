/*
 * Puts typed, checked access over an engine's Connection. Database owns the connection and a cache
 * of compiled cursors; Statement borrows a cursor, binds and reads through it, and resets it on
 * destruction for the next borrower; Transaction brackets a run of statements and rolls back
 * unless committed. Callers hold the Database's lock while using statements and transactions,
 * because the cursors and the connection are shared and these methods do not take it themselves.
 */
#include "db/database.h"

#include <limits>

namespace velmora {

std::unique_ptr<Database> Database::open(const std::filesystem::path& file,
                                         std::filesystem::path data_dir) {
    // The constructor is private, so make_unique cannot reach it. No conninfo is passed, and its
    // being empty is what makes listen_to_other_seats do nothing for a file.
    return std::unique_ptr<Database>(new Database(open_sqlite(file.c_str()), std::move(data_dir)));
}

std::unique_ptr<Database> Database::connect(const std::string& conninfo,
                                            std::filesystem::path data_dir,
                                            const std::optional<std::string>& password) {
    return std::unique_ptr<Database>(new Database(connect_postgres(conninfo, password),
                                                  std::move(data_dir), conninfo, password));
}

Database::Database(std::unique_ptr<Connection> conn, std::filesystem::path data_dir,
                   std::string conninfo, std::optional<std::string> password)
    : conn_(std::move(conn)),
      data_dir_(std::move(data_dir)),
      conninfo_(std::move(conninfo)),
      password_(std::move(password)) {}

Database::~Database() {
    // The statements belong to the connection and go before it.
    cache_.clear();
}

void Database::listen_to_other_seats() {
    // A repeated call keeps the listener already running.
    if (!conninfo_.empty() && !heard_)
        heard_ = std::make_unique<ServerChanges>(conninfo_, password_);
}

std::optional<std::int64_t> Database::server_changes() const {
    return heard_ ? heard_->count() : std::nullopt;
}

Statement Database::prepare(std::string_view sql) {
    // The cursor sits behind a unique_ptr, so its address survives a rehash of the map while
    // Statements point to it. The same SQL text yields the same cursor: two Statements of one text
    // alive together would overwrite each other's bindings and position. A text that fails to
    // compile throws before it is cached.
    auto found = cache_.find(std::string(sql));
    if (found != cache_.end()) return Statement(*this, found->second.get());
    auto cursor = conn_->prepare(sql);
    Cursor* stmt = cursor.get();
    cache_.emplace(std::string(sql), std::move(cursor));
    return Statement(*this, stmt);
}

void Database::exec(const char* sql) {
    conn_->exec(sql);
}

std::int64_t Database::changes() const {
    return conn_->changes();
}

void Database::fail() const {
    throw DbError(conn_->last_error());
}

Statement::~Statement() {
    // A moved-from Statement holds null and leaves the reset to the one that took the cursor over.
    if (stmt_) stmt_->reset();
}

Statement& Statement::bind(int index, std::string_view value) {
    stmt_->bind_text(index, value);
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
    return value ? bind(index, std::string_view(*value)) : bind_null(index);
}

Statement& Statement::bind(int index, std::int64_t value) {
    stmt_->bind_int64(index, value);
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::int32_t>& value) {
    return value ? bind(index, std::int64_t{*value}) : bind_null(index);
}

Statement& Statement::bind_null(int index) {
    stmt_->bind_null(index);
    return *this;
}

bool Statement::step() {
    return stmt_->step();
}

void Statement::run() {
    // Any rows that do come are discarded; stepping to the end lets the statement complete.
    while (step()) {
    }
}

void Statement::column_error(int column, std::string_view expected) const {
    throw DbError("Invalid column type at index " + std::to_string(column) + ", name \"" +
                  stmt_->name(column) + "\": expected " + std::string(expected));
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
    switch (stmt_->type(column)) {
        case Cursor::Type::null:
            return std::nullopt;
        case Cursor::Type::text:
            return stmt_->text(column);
        // Nothing is converted: an integer in a text column throws instead of coming back as
        // digits. column_error does not return, so this branch needs no return value.
        default:
            column_error(column, "text or NULL");
    }
}

std::optional<std::int32_t> Statement::optional_int32(int column) const {
    const auto type = stmt_->type(column);
    if (type == Cursor::Type::null) return std::nullopt;
    if (type != Cursor::Type::integer) column_error(column, "integer or NULL");
    const std::int64_t value = stmt_->integer(column);
    // A stored 2147483648 is one past the largest int32 and throws here, where the cast alone
    // would silently change it.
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
    if (stmt_->type(column) != Cursor::Type::integer) column_error(column, "integer");
    return stmt_->integer(column);
}

int Statement::column_count() const {
    return stmt_->column_count();
}

std::string Statement::column_name(int column) const {
    return stmt_->name(column);
}

Statement::Kind Statement::kind(int column) const {
    return stmt_->type(column);
}

Transaction::Transaction(Database& db, Begin begin) : db_(db) {
    // If begin throws, the object was never constructed, so its destructor does not run and no
    // rollback is attempted.
    db_.connection().begin(begin);
}

Transaction::~Transaction() {
    // A failed statement may already have ended the transaction; only an open one is undone.
    if (open_) db_.connection().rollback();
}

void Transaction::commit() {
    // The flag drops only once the engine has accepted the commit; if commit throws, the
    // destructor still rolls back, before write_transaction's catch decides on another attempt.
    db_.connection().commit();
    open_ = false;
}

}  // namespace velmora
