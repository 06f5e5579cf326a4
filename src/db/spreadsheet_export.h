#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Database;

// One CSV cell: quoted, inner quotes doubled, and defused with a leading apostrophe when a
// spreadsheet would take it for a formula (numbers such as "-1.5" stay numbers) — the rule the
// interface's usage export follows.
std::string csv_cell(std::string_view value);

// Writes "patients.csv", "visits.csv", "plan_sessions.csv" and "claim_files.csv" into `folder`
// (UTF-8 with a byte order mark, so spreadsheet programs read Chinese), each under a temporary
// name first, and returns their names. Takes the lock. Throws std::runtime_error.
std::vector<std::string> export_spreadsheets(Database& db, const std::filesystem::path& folder);

}  // namespace velmora
