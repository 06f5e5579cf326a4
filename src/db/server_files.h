#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class Database;

// On a clinic server the practice's files (card pictures, saved documents, claim files) live in
// the database beside their SHA-256, so that every seat sees them. Each seat keeps copies of
// them in its own folders, which the card scheme serves and the desktop's file manager opens.
// A file is named as in the data folder: "cards/<name>" or "claims/<patient>/<name>".
// All of these need the lock held.

bool files_on_server(const Database& db);

// Keeps `content` under `path`, replacing what was there, dated `modified` (seconds since the
// epoch) or now.
void keep_server_file(Database& db, const std::string& path, std::string_view content,
                      std::optional<std::int64_t> modified = std::nullopt);
// Keeps `content` under `path`, dated now, and writes this seat's copy of it.
void save_server_file(Database& db, const std::string& path, std::string_view content);
void remove_server_file(Database& db, const std::string& path);
// The file's bytes; nothing when the server has no such file.
std::optional<std::string> server_file(Database& db, const std::string& path);

// Brings this seat's copies under `folder` ("cards", "claims/<patient>", or "" for every file)
// in line with the server: writes those missing or differing in size or time, removes those the
// server no longer has.
void bring_server_files(Database& db, const std::string& folder);
// Brings the copy of one file; false, with the copy removed, when the server has no such file.
bool bring_server_file(Database& db, const std::string& path);

// Replaces every file on the server with those under `root` (its cards/ and claims/<patient>/),
// inside the caller's transaction.
void replace_server_files(Database& db, const std::filesystem::path& root);

}  // namespace velmora
