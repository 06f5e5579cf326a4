#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_table.h"
#include "db/audit_log.h"
#include "db/database.h"

namespace velmora::testing {

// A fresh folder under the system's temporary directory, removed at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Who the tests act as.
inline std::shared_ptr<AuditSession> audit_session() {
    return std::make_shared<AuditSession>("tester@example.com", "test-host");
}

// The practice the store tests use: a file in `dir`, or, when VELMORA_TEST_DATABASE_URL names
// a PostgreSQL server (tests/host/with-postgres sets it), a schema of its own on that server.
class TestPractice {
  public:
    explicit TestPractice(const std::filesystem::path& dir);
    std::unique_ptr<Database> open() const;  // one more seat on the same practice
    Engine engine() const { return conninfo_.empty() ? Engine::sqlite : Engine::postgres; }
    const std::string& conninfo() const { return conninfo_; }  // a seat's URI for the server

  private:
    std::filesystem::path dir_;
    std::string conninfo_;
};

// Sets (or, given nothing, unsets) an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

// A migrated database in a temporary data directory, with the clinic commands.
class Clinic {
  public:
    Clinic();
    Database& db() { return *db_; }
    const TestPractice& practice() const { return practice_; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    // Dispatches and parses the result; fails the test when the command fails.
    nlohmann::ordered_json call(const std::string& name,
                                const nlohmann::json& args = nlohmann::ordered_json::object());
    // Dispatches and returns the error string; fails the test when the command succeeds.
    std::string error(const std::string& name, const std::string& args_json);
    // Dispatches with "fileBytes" given as raw bytes, as the page's byte calls do.
    Reply with_bytes(const std::string& name, const nlohmann::json& args,
                     std::vector<std::uint8_t> bytes) {
        return commands_.dispatch(name, args.dump(), std::move(bytes));
    }
    std::string new_patient(const std::string& name = "Li Wei");
    std::string new_visit(const std::string& patient_id, const std::string& date = "2025-03-03");

  private:
    TempDir dir_;
    TestPractice practice_;
    std::unique_ptr<Database> db_;
    CommandTable commands_;
};

// Two seats on one practice, each with its own connection and commands, as two computers. Both
// start together: the migration runs once, under the practice's lock.
struct TwoSeats {
    TwoSeats();
    // Dispatches on one seat and parses the result; fails the test when the command fails.
    nlohmann::ordered_json call(CommandTable& commands, const std::string& name,
                                const nlohmann::json& args);
    // A patient ("Li Wei") with one visit, made on the first seat: what a plan starts from.
    struct PatientVisit {
        std::string patient, visit;
    };
    PatientVisit patient_with_visit();

    TempDir dir;
    TestPractice practice;
    std::unique_ptr<Database> first, second;
    CommandTable first_commands, second_commands;
};

// Makes the practice refuse `event` ("BEFORE DELETE ON visits") with `message`, as a trigger of
// the practice's engine.
void refuse_with_trigger(Database& db, const std::string& name, const std::string& event,
                         const std::string& message);

// The whole content of a file; empty when it cannot be read.
std::string slurp(const std::filesystem::path& path);

// Runs one SQL query returning a single value, as text ("NULL" for null).
std::string scalar(Database& db, const std::string& sql);

// The first value of one query on a connection of its own to `file` (decompressed first when it
// is a ".zst" copy), as text; SQLite's or zstd's message when that fails.
std::string scalar_in(const std::filesystem::path& file, const std::string& sql);

struct CliOutcome {
    int status;
    std::string out;
    std::string err;
};

// The real executable in command-line mode against `data_dir`, started at once; `finish` waits
// for it. `arguments` are shell words.
class Cli {
  public:
    Cli(const std::filesystem::path& data_dir, const std::string& arguments);
    ~Cli();
    CliOutcome finish();

  private:
    TempDir scratch_;
    FILE* pipe_;
};

inline CliOutcome velmora_cli(const std::filesystem::path& data_dir, const std::string& arguments) {
    return Cli(data_dir, arguments).finish();
}

// A JSON text quoted as one shell word.
std::string shell_word(const std::string& text);

}  // namespace velmora::testing
