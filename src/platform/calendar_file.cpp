/*
 * Publishes the calendar by writing a temporary file and renaming it over the target. The order is
 * write, flush, close, rename; a failure in any of these removes the temporary file and throws, so
 * the previous calendar stays in place.
 */
#include "platform/calendar_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace velmora {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

void write_all(int fd, std::string_view content, const std::filesystem::path& path) {
    while (!content.empty()) {
        // A write may take only part of the content, so the loop drops what was taken and goes on
        // with the rest.
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            // A signal came before any byte was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            fail("could not write", path, errno);
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

std::filesystem::path write_calendar_file(const std::filesystem::path& folder,
                                          std::string_view content) {
    if (folder.empty() || !folder.is_absolute())
        throw std::invalid_argument("the calendar folder must be a full path");
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw std::invalid_argument("the calendar folder does not exist: " + folder.string());

    const std::filesystem::path target = folder / kCalendarFileName;
    // The same folder keeps the rename within one file system, as it cannot cross to another.
    // mkostemp replaces the X characters in place, so temp then holds the real name.
    std::string temp = (folder / ".velmora.ics.XXXXXX").string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) fail("could not create a file in", folder, errno);
    int saved = 0;
    try {
        write_all(fd, content, temp);
        // Flushed before the rename, so that a system crash does not leave the final name on data
        // that never reached the disk.
        if (::fsync(fd) != 0) fail("could not flush", temp, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    // Kept outside the try block, whose handler would close the descriptor a second time. Some
    // file systems report a failed write only at this point.
    if (::close(fd) != 0) {
        // Saved first because unlink may change errno.
        saved = errno;
        ::unlink(temp.c_str());
        fail("could not close", temp, saved);
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        saved = errno;
        ::unlink(temp.c_str());
        fail("could not replace", target, saved);
    }
    return target;
}

}  // namespace velmora
