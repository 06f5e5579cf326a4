#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Held by the one process that shows the window on a data folder, for as long as it runs: an
// exclusive lock on "velmora.lock" in the folder. The kernel drops it when the process ends,
// however it ends, so a crash never leaves a stale lock behind.
class InstanceLock {
  public:
    // Nothing when another process holds the lock. Throws std::system_error when the lock file
    // cannot be opened.
    static std::optional<InstanceLock> acquire(const std::filesystem::path& data_dir);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    ~InstanceLock();

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

// The session-bus name of the process that shows the window on `data_dir`: the identifier
// itself for the default folder; for any other folder the identifier with a suffix drawn from
// the folder's path, so that windows on different folders never stand in for each other.
std::string instance_application_id(std::string_view identifier,
                                    const std::filesystem::path& data_dir,
                                    const std::filesystem::path& default_dir);

}  // namespace velmora
