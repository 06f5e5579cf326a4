/*
 * Creates folders and files that only their owner can use, and takes wider permissions off those
 * that already exist. Failures of the writing and flushing functions go through os_error, which
 * builds its text from errno, so each path must reach it with the errno of the call that failed.
 * Tightening works differently: it skips what it cannot change and reports a count.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velmora {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void os_error(const std::string& what, const fs::path& path) {
    throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

constexpr mode_t kGroupAndOther = S_IRWXG | S_IRWXO;

// Takes the group and other bits off one entry; true when it had any.
bool tighten(const fs::path& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
    if ((info.st_mode & kGroupAndOther) == 0) return false;
    // The mask 07777 drops the file type bits, which chmod does not take: a folder's 040755
    // becomes 0755, then 0700.
    return ::chmod(path.c_str(), info.st_mode & 07777 & ~kGroupAndOther) == 0;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

void FileDescriptor::close() {
    const int fd = fd_;
    // Forgotten before the close, so that the destructor does not close the same number again when
    // this throws; by then another thread may have been given it.
    fd_ = -1;
    if (::close(fd) != 0)
        throw std::runtime_error(std::string("cannot finish writing: ") + std::strerror(errno));
}

void create_private_folders(const fs::path& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return;
        // The stat succeeded and so left no errno of its own for the message.
        errno = ENOTDIR;
        os_error("cannot create", folder);
    }
    // Parents come first: for /a/b/c where only /a exists, the recursion stops at /a, then makes
    // /a/b and /a/b/c.
    if (folder.has_parent_path() && folder.parent_path() != folder)
        create_private_folders(folder.parent_path());
    // EEXIST is accepted because another process may have made the folder since the stat.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) os_error("cannot create", folder);
}

int open_private_file(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    if (fd < 0) os_error("cannot write", path);
    return fd;
}

void write_private_file(const fs::path& path, std::string_view content) {
    const int fd = open_private_file(path, O_TRUNC);
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            os_error("cannot write", path);
        }
        // A write may take only part of the content: after 4 of 10 bytes, the next one starts at
        // offset 4 with 6 left.
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) os_error("cannot write", path);
}

void sync_path(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) os_error("cannot flush", path);
    if (::fsync(fd) != 0) {
        // The close may overwrite errno, which the message still needs.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        os_error("cannot flush", path);
    }
    ::close(fd);
}

void tighten_data_dir(const fs::path& data_dir, std::ostream& log) {
    struct stat info;
    // The top folder's own bits decide whether the walk happens at all, so a folder already
    // private costs one stat.
    if (::stat(data_dir.c_str(), &info) != 0 || (info.st_mode & kGroupAndOther) == 0) return;
    std::size_t count = tighten(data_dir) ? 1 : 0;
    std::error_code error;
    fs::recursive_directory_iterator entries(data_dir, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error))
        count += tighten(entries->path()) ? 1 : 0;
    log << "[files] made " << data_dir.string() << " private to its owner (" << count
        << (count == 1 ? " entry" : " entries") << " tightened)\n";
}

}  // namespace velmora
