/*
 * Sets up what the host tests run on: temporary folders, databases on SQLite or PostgreSQL,
 * command tables and runs of the real executable. TestPractice settles the engine once, from the
 * environment, and each later open connects to that same practice. Clinic and TwoSeats migrate
 * under a database lock before they build command tables, then send JSON text through dispatch and
 * parse the replies. The scalar functions read single values without going through the commands
 * and turn database errors into text that a test can compare.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "db/migrations.h"
#include "db/zstd_file.h"
#include "lib/startup.h"

namespace velmora::testing {

TempDir::TempDir() {
    // The random number keeps test processes that run at once out of each other's folders.
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("velmora-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken rights away from the folder, and without them its entries could not be
    // listed or deleted. Both calls take an error code, because an exception leaving a destructor
    // would end the whole run.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

TestPractice::TestPractice(const std::filesystem::path& dir) : dir_(dir) {
    const char* url = std::getenv("VELMORA_TEST_DATABASE_URL");
    // Unset and empty both leave conninfo_ empty, which is what engine() and open() read as
    // SQLite.
    if (!url || !*url) return;
    // A schema per practice is made in milliseconds, a database in a good part of a second;
    // the cluster is thrown away with everything in it when the run ends.
    const std::string schema = "practice_" + std::to_string(std::random_device()());
    // This connection serves only to make the schema and closes with the constructor; the lock is
    // declared after it and so is released first.
    auto admin = Database::connect(url, dir_);
    auto lock = admin->lock();
    admin->exec(("CREATE SCHEMA " + schema).c_str());
    // %3D is an encoded equals sign, so the server receives -csearch_path=practice_123 and
    // unqualified table names resolve in this schema. The leading ampersand means the URL must
    // already have a query part.
    conninfo_ = std::string(url) + "&options=-csearch_path%3D" + schema;
}

std::unique_ptr<Database> TestPractice::open() const {
    if (conninfo_.empty()) return Database::open(dir_ / "tcm_patients.db", dir_);
    return Database::connect(conninfo_, dir_);
}

// The name is kept as a pointer, so the caller's text must outlive the object, as a literal does.
ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied before the change, since setenv may invalidate the pointer getenv
    // gave.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    // A variable that was set but empty comes back empty rather than unset, because saved_ then
    // holds an empty string.
    if (saved_)
        setenv(name_, saved_->c_str(), 1);
    else
        unsetenv(name_);
}

// Members are built in the order they are declared and destroyed in reverse, so the commands go
// before the database they use, and the folder goes last.
Clinic::Clinic() : practice_(dir_.path()), db_(practice_.open()) {
    auto lock = db_->lock();
    migrate(*db_);
    lock.unlock();
    commands_ = make_command_table(*db_);
}

nlohmann::ordered_json Clinic::call(const std::string& name, const nlohmann::json& args) {
    const Reply reply = commands_.dispatch(name, args.dump());
    // ASSERT_ cannot be used in a function that returns a value, so a failure is recorded and the
    // caller gets a null JSON value.
    EXPECT_TRUE(reply.ok) << name << ": " << reply.text;
    return reply.ok ? nlohmann::ordered_json::parse(reply.text) : nlohmann::ordered_json();
}

std::string Clinic::error(const std::string& name, const std::string& args_json) {
    const Reply reply = commands_.dispatch(name, args_json);
    EXPECT_FALSE(reply.ok) << name << " unexpectedly answered " << reply.text;
    return reply.text;
}

std::string Clinic::new_patient(const std::string& name) {
    // After a failed command the id is null, and turning it into a string throws, which stops the
    // caller there.
    return call("create_patient", {{"data", {{"name", name}}}})["id"];
}

std::string Clinic::new_visit(const std::string& patient_id, const std::string& date) {
    return call("create_visit", {{"data", {{"patient_id", patient_id}, {"date", date}}}})["id"];
}

TwoSeats::TwoSeats() : practice(dir.path()), first(practice.open()), second(practice.open()) {
    // Each thread works on its own connection. The join comes before the command tables, so both
    // are made on a finished schema.
    std::thread other([&] {
        auto lock = second->lock();
        migrate(*second);
    });
    {
        // The block gives this lock back before the join, so this thread does not hold it while
        // waiting for the other.
        auto lock = first->lock();
        migrate(*first);
    }
    other.join();
    first_commands = make_command_table(*first);
    second_commands = make_command_table(*second);
}

nlohmann::ordered_json TwoSeats::call(CommandTable& commands, const std::string& name,
                                      const nlohmann::json& args) {
    const Reply reply = commands.dispatch(name, args.dump());
    EXPECT_TRUE(reply.ok) << name << ": " << reply.text;
    return reply.ok ? nlohmann::ordered_json::parse(reply.text) : nlohmann::ordered_json();
}

TwoSeats::PatientVisit TwoSeats::patient_with_visit() {
    const std::string patient =
        call(first_commands, "create_patient", {{"data", {{"name", "Li Wei"}}}})["id"];
    const std::string visit =
        call(first_commands, "create_visit",
             {{"data", {{"patient_id", patient}, {"date", "2025-03-03"}}}})["id"];
    return {patient, visit};
}

namespace {

std::string first_value(sqlite3* conn, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    // A failed prepare leaves the statement null, so there is nothing to finalize on this way out.
    if (sqlite3_prepare_v2(conn, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return std::string("error: ") + sqlite3_errmsg(conn);
    std::string value = "no row";
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        // SQLite owns this text and frees it at finalize, so it is copied first. Numbers are
        // converted too: a count of 3 arrives as "3".
        const auto* text = sqlite3_column_text(stmt, 0);
        value = text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    sqlite3_finalize(stmt);
    return value;
}

}  // namespace

void refuse_with_trigger(Database& db, const std::string& name, const std::string& event,
                         const std::string& message) {
    auto lock = db.lock();
    if (db.engine() == Engine::sqlite) {
        // The message goes between single quotes as it stands, so it must not contain one; in
        // PostgreSQL's RAISE a percent sign would also be read as a placeholder.
        db.exec(("CREATE TRIGGER " + name + " " + event + " BEGIN SELECT RAISE(ABORT, '" + message +
                 "'); END")
                    .c_str());
        return;
    }
    // PostgreSQL triggers call a function, so one of the same name is made first. Both triggers
    // fire per row, so a statement that touches no row is not refused.
    db.exec(("CREATE FUNCTION " + name + "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN " +
             "RAISE EXCEPTION '" + message + "'; END $$; CREATE TRIGGER " + name + " " + event +
             " FOR EACH ROW EXECUTE FUNCTION " + name + "()")
                .c_str());
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string scalar(Database& db, const std::string& sql) {
    auto lock = db.lock();
    if (db.handle()) return first_value(db.handle(), sql);
    try {
        auto select = db.prepare(sql);
        if (!select.step()) return "no row";
        // Text is tried first; a column of another type throws, and the same row is then read as a
        // number. If that throws too, the outer catch reports it.
        try {
            return select.optional_text(0).value_or("NULL");
        } catch (const DbError&) {
            return std::to_string(select.int64(0));  // the one other type the tests read
        }
    } catch (const DbError& error) {
        return std::string("error: ") + error.what();
    }
}

std::string scalar_in(const std::filesystem::path& file, const std::string& sql) {
    if (file.extension() == ".zst") {
        // The copy ends in .db, so the call below goes one level deep and no further. The folder
        // lasts until that call has returned its value.
        const TempDir scratch;
        const auto plain = scratch.path() / "copy.db";
        try {
            decompress_file(file, plain);
        } catch (const std::exception& error) {
            return std::string("error: ") + error.what();
        }
        return scalar_in(plain, sql);
    }
    sqlite3* conn = nullptr;
    // The value is built before the close because the error message belongs to the connection. A
    // failed open can still leave a handle to close, and read-only mode makes a missing file an
    // error instead of creating it.
    const std::string value =
        sqlite3_open_v2(file.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
            ? first_value(conn, sql)
            : std::string("error: ") + sqlite3_errmsg(conn);
    sqlite3_close(conn);
    return value;
}

Cli::Cli(const std::filesystem::path& data_dir, const std::string& arguments) {
    // popen carries only standard output, so standard error goes to a file in the scratch folder.
    // The arguments are added unquoted, and the shell splits them.
    const std::string command = "VELMORA_DATA_DIR=" + shell_word(data_dir.string()) + " " +
                                shell_word(VELMORA_EXECUTABLE) + " " + arguments + " 2>" +
                                shell_word((scratch_.path() / "stderr").string());
    pipe_ = popen(command.c_str(), "r");
}

Cli::~Cli() {
    if (pipe_) pclose(pipe_);
}

CliOutcome Cli::finish() {
    std::string out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe_)) out.append(buffer, n);
    const int status = pclose(pipe_);
    // Null tells the destructor that the pipe is closed already; finish can therefore be called
    // once.
    pipe_ = nullptr;
    std::ifstream err_in(scratch_.path() / "stderr");
    std::string err{std::istreambuf_iterator<char>(err_in), {}};
    return {WEXITSTATUS(status), out, err};
}

std::string shell_word(const std::string& text) {
    std::string word = "'";
    // Inside single quotes only the quote itself is special to the shell, so each one closes the
    // word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace velmora::testing
