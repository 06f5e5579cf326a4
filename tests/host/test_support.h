#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/command_table.h"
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

// A migrated database in a temporary data directory, with the clinic commands.
class Clinic {
  public:
    Clinic();
    Database& db() { return *db_; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    // Dispatches and parses the result; fails the test when the command fails.
    nlohmann::ordered_json call(const std::string& name,
                                const nlohmann::json& args = nlohmann::ordered_json::object());
    // Dispatches and returns the error string; fails the test when the command succeeds.
    std::string error(const std::string& name, const std::string& args_json);
    std::string new_patient(const std::string& name = "Li Wei");
    std::string new_visit(const std::string& patient_id, const std::string& date = "2025-03-03");

  private:
    TempDir dir_;
    std::unique_ptr<Database> db_;
    CommandTable commands_;
};

// Runs one SQL query returning a single value, as text ("NULL" for null).
std::string scalar(Database& db, const std::string& sql);

}  // namespace velmora::testing
