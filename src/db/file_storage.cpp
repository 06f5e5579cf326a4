/*
 * Keeps insurance cards and claim files as private files under the data folder or, when the
 * practice's files live on a clinic server, hands them to the server file calls under the database
 * lock, which the functions here take themselves. Names are checked to be single path components
 * before they are used in a path. Listing claims and making a claim folder first refresh this
 * seat's copies, while reading a claim file asks the server directly.
 */
#include "db/file_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "db/database.h"
#include "db/server_files.h"
#include "platform/private_files.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

// The reason comes from errno, so call this before anything else can change errno, or set errno
// first as read_claim_file does.
[[noreturn]] void os_error(const std::string& what, const fs::path& path) {
    throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// Checks the id itself, so a path built here or through claim_file cannot leave the claims folder
// by a slash or ".." in the id.
fs::path claim_folder(const fs::path& data_dir, const std::string& patient_id) {
    require_plain_component(patient_id);
    return data_dir / "claims" / patient_id;
}

// The file's name on a clinic server.
std::string server_path(const std::string& patient_id, const std::string& filename) {
    return "claims/" + patient_id + "/" + filename;
}

// On a server, this seat's copies of the patient's claim folder are brought up to date first.
void bring_claims(Database& db, const std::string& patient_id) {
    if (!files_on_server(db)) return;
    // The id becomes part of the server path below, before claim_folder gets to check it.
    require_plain_component(patient_id);
    auto lock = db.lock();
    bring_server_files(db, "claims/" + patient_id);
}

fs::path claim_file(const fs::path& data_dir, const std::string& patient_id,
                    const std::string& filename) {
    require_plain_component(filename);
    return claim_folder(data_dir, patient_id) / filename;
}

std::string to_view_path(const fs::path& path) {
    return to_valid_utf8(path.native());
}

}  // namespace

// Dots are refused only as the whole name: ".." fails, while "scan..pdf" passes. A NUL is refused
// because system calls would end the path there. The message is made valid UTF-8, since the
// refused name may hold any bytes.
void require_plain_component(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        throw std::invalid_argument("invalid name \"" + to_valid_utf8(name) +
                                    "\": must be a single plain path component");
}

std::string save_insurance_card(Database& db, const std::string& patient_id,
                                const std::string& side, const std::vector<std::uint8_t>& bytes,
                                const std::string& extension) {
    // Patient "p1", side "front" and extension "png" give "p1_front.png". Checking the joined name
    // also catches a slash inside the side or the extension.
    const std::string filename = patient_id + "_" + side + "." + extension;
    require_plain_component(patient_id);
    require_plain_component(filename);
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (files_on_server(db)) {
        auto lock = db.lock();
        save_server_file(db, "cards/" + filename, content);
        return filename;
    }
    const fs::path folder = db.data_dir() / "cards";
    create_private_folders(folder);
    write_private_file(folder / filename, content);
    return filename;
}

std::optional<std::string> get_insurance_card_path(Database& db, const std::string& patient_id,
                                                   const std::string& side) {
    // The column is one of two fixed names, never taken from the caller.
    const char* sql = side == "front" ? "SELECT insurance_card_front FROM patients WHERE id = ?1"
                                      : "SELECT insurance_card_back FROM patients WHERE id = ?1";
    std::optional<std::string> filename;
    auto lock = db.lock();
    {
        // The inner block ends the statement before a server file is fetched through the same
        // database; the lock stays held for that fetch.
        auto select = db.prepare(sql);
        select.bind(1, patient_id);
        // An unknown patient is an error; a known one without a card gives nothing, below.
        if (!select.step()) throw DbError("Query returned no rows");
        filename = select.optional_text(0);
    }
    if (!filename || filename->empty()) return std::nullopt;
    require_plain_component(*filename);
    if (files_on_server(db) && !bring_server_file(db, "cards/" + *filename)) return std::nullopt;
    const fs::path path = db.data_dir() / "cards" / *filename;
    struct stat info;
    // lstat looks at the name itself, so a link whose target is gone still counts as present.
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return to_view_path(path);
}

std::string save_claim_file(Database& db, const std::string& patient_id,
                            const std::string& filename, std::string_view content) {
    // Built first even for a server: this checks both names before server_path joins them
    // unchecked.
    const fs::path path = claim_file(db.data_dir(), patient_id, filename);
    if (files_on_server(db)) {
        auto lock = db.lock();
        save_server_file(db, server_path(patient_id, filename), content);
        return to_view_path(path);
    }
    create_private_folders(path.parent_path());
    write_private_file(path, content);
    return to_view_path(path);
}

std::vector<ClaimFileInfo> list_claim_files(Database& db, const std::string& patient_id) {
    bring_claims(db, patient_id);
    const fs::path folder = claim_folder(db.data_dir(), patient_id);
    std::error_code error;
    if (!fs::exists(folder, error)) return {};
    fs::directory_iterator entries(folder, error);
    if (error) throw std::runtime_error("cannot read " + folder.string() + ": " + error.message());

    std::vector<ClaimFileInfo> files;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;  // an unreadable entry ends nothing but itself
        const fs::path& path = entries->path();
        struct stat info;
        // Follows links like the listing does: a link to a regular file counts as one.
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_mtime < 0)
            continue;
        // Negative times were skipped above, so the unsigned cast cannot turn one into a huge
        // value that sorts first.
        files.push_back({to_valid_utf8(path.filename().native()), to_view_path(path),
                         static_cast<std::uint64_t>(info.st_size),
                         static_cast<std::uint64_t>(info.st_mtime)});
    }
    // Files changed in the same second keep the order the folder listing gave them.
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.created_at > b.created_at; });
    return files;
}

void delete_claim_file(Database& db, const std::string& patient_id, const std::string& filename) {
    const fs::path path = claim_file(db.data_dir(), patient_id, filename);
    if (files_on_server(db)) {
        auto lock = db.lock();
        // The server's file goes first; if that throws, this seat's copy is still there.
        remove_server_file(db, server_path(patient_id, filename));
    }
    struct stat info;
    // A name that is not there counts as deleted already; on a server this seat may hold no copy.
    // lstat and unlink act on a link itself, not on its target.
    if (::lstat(path.c_str(), &info) != 0) return;
    if (::unlink(path.c_str()) != 0) os_error("cannot delete", path);
}

std::optional<std::string> claim_file_bytes(Database& db, const std::string& patient_id,
                                            const std::string& filename) {
    const fs::path path = claim_file(db.data_dir(), patient_id, filename);
    if (files_on_server(db)) {
        auto lock = db.lock();
        return server_file(db, server_path(patient_id, filename));
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        os_error("cannot read", path);
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // close may change errno, which os_error reads for its message.
            const int saved = errno;
            ::close(fd);
            errno = saved;
            os_error("cannot read", path);
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

std::string read_claim_file(Database& db, const std::string& patient_id,
                            const std::string& filename) {
    auto content = claim_file_bytes(db, patient_id, filename);
    const fs::path path = claim_file(db.data_dir(), patient_id, filename);
    if (!content) {
        errno = ENOENT;
        os_error("cannot read", path);
    }
    if (!is_valid_utf8(*content))
        throw std::runtime_error("cannot read " + path.string() +
                                 ": stream did not contain valid UTF-8");
    return std::move(*content);
}

fs::path make_claim_folder(Database& db, const std::string& patient_id) {
    bring_claims(db, patient_id);
    const fs::path folder = claim_folder(db.data_dir(), patient_id);
    // Made even when the patient has no files yet, so the caller gets a folder that exists.
    create_private_folders(folder);
    return folder;
}

}  // namespace velmora
