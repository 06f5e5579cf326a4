/*
 * Lets one process at a time own a data folder, and derives the application id that goes with it.
 * acquire takes the lock on an open descriptor, moves hand that descriptor on, and the destructor
 * closes it, which releases the lock. A descriptor of -1 marks an object that owns nothing.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace velmora {

std::optional<InstanceLock> InstanceLock::acquire(const std::filesystem::path& data_dir) {
    const auto file = data_dir / "velmora.lock";
    // Close-on-exec: the web view's helper processes and xdg-open must not hold it after us.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), file.string());
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLock(fd);
    // Saved before close can change errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::nullopt;
    throw std::system_error(error, std::generic_category(), file.string());
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) {
    // Otherwise the moved-from object's destructor would close the descriptor and drop the lock.
    other.fd_ = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    // A lock held here before passes to other and is released when other is destroyed.
    std::swap(fd_, other.fd_);
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string instance_application_id(std::string_view identifier,
                                    const std::filesystem::path& data_dir,
                                    const std::filesystem::path& default_dir) {
    // Resolves links and "..", so different spellings of one folder give the same id.
    const auto folder = std::filesystem::weakly_canonical(data_dir);
    std::string id(identifier);
    if (folder == std::filesystem::weakly_canonical(default_dir)) return id;
    g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), -1);
    // A bus name's elements may not start with a digit.
    return id + ".folder_" + std::string(digest, 16);
}

}  // namespace velmora
