#include "shell/download_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace velmora {
namespace fs = std::filesystem;

namespace {

std::system_error os_failure(int code) {
    return std::system_error(code, std::generic_category());
}

// Renames without replacing an existing file; 0 or the errno of the failure.
int move_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // File systems without RENAME_NOREPLACE: a hard link fails the same way on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
    std::string name;
    for (char c : suggested)
        name += c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '_' : c;
    if (name.empty() || name == "." || name == "..") return "download";
    return name;
}

std::string numbered_name(std::string_view name, int number) {
    if (number == 0) return std::string(name);
    // The number goes before the extension; a leading dot starts a hidden name, not one.
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) dot = name.size();
    return std::string(name.substr(0, dot)) + " (" + std::to_string(number) + ")" +
           std::string(name.substr(dot));
}

fs::path create_part_file(const fs::path& folder, std::string_view name) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%08x", random());
        const fs::path part = folder / ("." + std::string(name) + "." + tag + ".part");
        // Mode 0666 lets the user's umask decide, as for any file a program saves for them.
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return part;
        }
        if (errno != EEXIST) throw os_failure(errno);
    }
    throw os_failure(EEXIST);
}

fs::path commit_part_file(const fs::path& part, const fs::path& target, Existing existing) {
    int failure = 0;
    if (existing == Existing::Replace) {
        if (::rename(part.c_str(), target.c_str()) == 0) return target;
        failure = errno;
    } else {
        const std::string name = target.filename().string();
        for (int number = 0; failure == 0; ++number) {
            const fs::path candidate = target.parent_path() / numbered_name(name, number);
            // A file that appeared since the name was picked is never replaced.
            const int result = move_without_replacing(part, candidate);
            if (result == 0) return candidate;
            if (result != EEXIST) failure = result;
        }
    }
    ::unlink(part.c_str());
    throw os_failure(failure);
}

}  // namespace velmora
