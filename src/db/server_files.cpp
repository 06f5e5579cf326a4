/*
 * Stores a practice's files as rows of practice_files and keeps this seat's folders in line with
 * those rows. Content goes in as hexadecimal text with its SHA-256, size and time, and comes back
 * through server_file, which checks the hash before the bytes are used. The bring functions
 * compare a row's size and time with the copy on disk and fetch only where they differ, so a copy
 * has to carry exactly the time of its row. Paths named by the server become paths on disk through
 * copy_of, which refuses names outside the two known folders.
 */
#include "db/server_files.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "db/database.h"
#include "db/file_storage.h"
#include "models/json_writer.h"
#include "platform/private_files.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

// The table exists on a server only, so its SQL may use the server's own functions: the bytes
// cross as hexadecimal text, which the statement interface carries for both engines.
constexpr const char* kKeep =
    "INSERT INTO practice_files (path, content, sha256, size, modified_at) "
    "VALUES (?1, decode(?2, 'hex'), ?3, ?4, ?5) ON CONFLICT(path) DO UPDATE SET "
    "content = excluded.content, sha256 = excluded.sha256, size = excluded.size, "
    "modified_at = excluded.modified_at";

std::string hex(std::string_view bytes) {
    // sodium_bin2hex writes two digits for each byte and a closing NUL, so the buffer is one
    // longer than the text and pop_back drops the NUL: 3 bytes need 7 characters, and 6 are
    // returned.
    std::string text(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                   bytes.size());
    text.pop_back();
    return text;
}

std::string unhex(std::string_view text) {
    std::string bytes(text.size() / 2, '\0');
    std::size_t length = 0;
    // With no characters to ignore and no end pointer, a text that cannot be consumed whole is a
    // failure. An odd digit fails too: "abc" gives a buffer of one byte, which "ab" fills, and "c"
    // has no room.
    if (sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                       text.size(), nullptr, &length, nullptr) != 0 ||
        length != bytes.size())
        throw std::runtime_error("the server answered a file that is not hexadecimal");
    return bytes;
}

// The digest as 64 lowercase digits. server_file compares it as text with the stored column, so
// both sides must be spelled the same way.
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return hex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The seat's copy of a file the server names; a name that would reach outside the practice's
// folders (another seat's row is outside input) is refused.
fs::path copy_of(const Database& db, const std::string& path) {
    // Split at the first slash: "cards/a.png" gives the folder "cards" and the rest "a.png". A
    // name without a slash has an empty rest.
    const auto slash = path.find('/');
    const std::string_view folder = std::string_view(path).substr(0, slash);
    const std::string_view rest =
        slash == std::string::npos ? std::string_view() : std::string_view(path).substr(slash + 1);
    if (folder == "cards") {
        require_plain_component(rest);
    } else if (folder == "claims") {
        const auto inner = rest.find('/');
        if (inner == std::string_view::npos) require_plain_component("");
        // The patient's folder and the file name are checked one by one, as "p1" and "a.pdf" for
        // "claims/p1/a.pdf".
        require_plain_component(rest.substr(0, inner));
        require_plain_component(rest.substr(inner + 1));
    } else {
        throw std::invalid_argument("the server names a file outside the practice's folders: " +
                                    to_valid_utf8(path));
    }
    return db.data_dir() / path;
}

struct Listed {
    std::int64_t size;
    std::int64_t modified;
};

// A seat's copy is taken as the server's file when its size and time are the server's.
bool copy_matches(const fs::path& copy, const Listed& listed) {
    // A missing copy, or a folder standing in its place, counts as not matching. Times are
    // compared in whole seconds, the unit in which the rows are dated.
    struct stat info;
    return ::stat(copy.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size == listed.size && info.st_mtime == listed.modified;
}

// Writes the seat's copy of `path`, dated as the server dates the file.
void write_copy(Database& db, const std::string& path, std::string_view content,
                std::int64_t modified) {
    // The path is checked before anything is created, so a refused name leaves no folder or file
    // behind.
    const fs::path copy = copy_of(db, path);
    create_private_folders(copy.parent_path());
    write_private_file(copy, content);
    // Access and modification time are both set. Without this the copy would carry the moment of
    // writing, copy_matches would find it different from its row, and the next bring would fetch
    // it again.
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    if (::utimensat(AT_FDCWD, copy.c_str(), times, 0) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot date " + copy.string());
}

// The copy is dated with the time from the listing, not from the row as it is now. If another seat
// replaced the file in between with a later time, the copy stays older than its row and the next
// bring fetches it again.
void fetch_copy(Database& db, const std::string& path, const Listed& listed) {
    const auto content = server_file(db, path);
    if (content) write_copy(db, path, *content, listed.modified);  // else removed since listed
}

// The server's files under `folder` ("" for all), by path.
std::map<std::string, Listed> listed_under(Database& db, const std::string& folder) {
    // The closing slash keeps patients apart: "claims/p1/" does not match "claims/p10/a.pdf". For
    // all files the prefix has length 0, which matches every path.
    const std::string prefix = folder.empty() ? "" : folder + "/";
    // left() compares the prefix literally, so a "%" or "_" in a folder's name is no wildcard, as
    // it would be with LIKE.
    auto select = db.prepare(
        "SELECT path, size, modified_at FROM practice_files "
        "WHERE left(path, length(?1)) = ?1 ORDER BY path");
    select.bind(1, prefix);
    std::map<std::string, Listed> files;
    while (select.step()) files[select.text(0)] = {select.int64(1), select.int64(2)};
    return files;
}

// The regular files of the copy under `folder` of the data folder, named as on the server.
void add_copies(const fs::path& data_dir, const std::string& folder, bool nested,
                std::vector<std::string>& out) {
    // A folder that does not exist sets `error`, and the loop ends before its first turn: a seat
    // without copies yet adds nothing.
    std::error_code error;
    for (fs::directory_iterator entries(data_dir / folder, error), end; !error && entries != end;
         entries.increment(error)) {
        // With `nested`, only directories are followed, one level down: "claims" leads to
        // "claims/p1", whose regular files are added. Names are joined with "/" as in the rows, so
        // that they can be looked up in the server's list.
        const std::string name = folder + "/" + entries->path().filename().string();
        if (nested && entries->is_directory(error))
            add_copies(data_dir, name, false, out);
        else if (!nested && entries->is_regular_file(error))
            out.push_back(name);
    }
}

}  // namespace

bool files_on_server(const Database& db) {
    return db.engine() == Engine::postgres;
}

void keep_server_file(Database& db, const std::string& path, std::string_view content,
                      std::optional<std::int64_t> modified) {
    // One row for each path. Content, hash, size and time are replaced in a single statement, so
    // they go on describing the same bytes. The size is that of `content` itself, not of its
    // hexadecimal text, because it is compared with the size on disk.
    db.prepare(kKeep)
        .bind(1, path)
        .bind(2, hex(content))
        .bind(3, sha256_hex(content))
        .bind(4, static_cast<std::int64_t>(content.size()))
        .bind(5, modified.value_or(now_seconds()))
        .run();
}

void save_server_file(Database& db, const std::string& path, std::string_view content) {
    // The clock is read once for both the row and the copy. Two readings could fall in different
    // seconds, and the copy would then look out of date at once.
    const std::int64_t modified = now_seconds();
    keep_server_file(db, path, content, modified);
    // The bytes are in hand: the copy is written from them, not read back from the server.
    write_copy(db, path, content, modified);
}

// Removes the row only. This seat's copy stays until a bring of its path or folder finds the row
// gone.
void remove_server_file(Database& db, const std::string& path) {
    db.prepare("DELETE FROM practice_files WHERE path = ?1").bind(1, path).run();
}

std::optional<std::string> server_file(Database& db, const std::string& path) {
    auto select =
        db.prepare("SELECT encode(content, 'hex'), sha256 FROM practice_files WHERE path = ?1");
    select.bind(1, path);
    if (!select.step()) return std::nullopt;
    std::string content = unhex(select.required_text_view(0));
    // The hash is taken over the decoded bytes, so a difference throws before fetch_copy
    // overwrites this seat's copy.
    if (sha256_hex(content) != select.required_text_view(1))
        throw std::runtime_error("the server's copy of " + path + " does not match its SHA-256");
    return content;
}

void bring_server_files(Database& db, const std::string& folder) {
    // The list serves twice: first to find the copies to fetch, then to find those to remove. A
    // refused name or a failed fetch throws in the first loop, before any copy is removed.
    const auto listed = listed_under(db, folder);
    for (const auto& [path, file] : listed)
        if (!copy_matches(copy_of(db, path), file)) fetch_copy(db, path, file);
    std::vector<std::string> copies;
    // The claims tree has a folder for each patient and is walked nested. A single folder such as
    // "claims/p1" holds its files directly.
    if (folder.empty()) {
        add_copies(db.data_dir(), "cards", false, copies);
        add_copies(db.data_dir(), "claims", true, copies);
    } else {
        add_copies(db.data_dir(), folder, false, copies);
    }
    // A copy that cannot be removed is no failure: it stays, and the next bring tries again.
    std::error_code ignored;
    for (const auto& copy : copies)
        if (!listed.contains(copy)) fs::remove(db.data_dir() / copy, ignored);
}

bool bring_server_file(Database& db, const std::string& path) {
    auto select = db.prepare("SELECT size, modified_at FROM practice_files WHERE path = ?1");
    select.bind(1, path);
    // Checked before the row is looked at, because a path without a row leads to a removal on
    // disk.
    const fs::path copy = copy_of(db, path);
    if (!select.step()) {
        std::error_code ignored;
        fs::remove(copy, ignored);
        return false;
    }
    const Listed file{select.int64(0), select.int64(1)};
    if (!copy_matches(copy, file)) fetch_copy(db, path, file);
    return fs::exists(copy);
}

void replace_server_files(Database& db, const fs::path& root) {
    // The table is emptied before the new files are read, so an exception further down leaves it
    // partly filled. The caller's transaction is what brings the old rows back. Copies in this
    // seat's own folders are not touched here.
    db.exec("DELETE FROM practice_files");
    std::vector<std::string> files;
    add_copies(root, "cards", false, files);
    add_copies(root, "claims", true, files);
    for (const auto& path : files) {
        // Each file keeps its time: the claim list is ordered by it.
        struct stat info;
        std::ifstream in(root / path, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        if (in.bad() || ::stat((root / path).c_str(), &info) != 0)
            throw std::runtime_error("cannot read " + (root / path).string());
        keep_server_file(db, path, content, static_cast<std::int64_t>(info.st_mtime));
    }
}

}  // namespace velmora
