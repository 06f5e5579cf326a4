#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>

namespace velmora {

// Everything in the data folder holds health records: folders are made 0700 and files 0600,
// whatever the user's file-creation mask.

// Creates `folder` and any missing folders above it, each 0700. Throws std::runtime_error with
// the system's message.
void create_private_folders(const std::filesystem::path& folder);

// Opens `path` for writing, creating it 0600 when missing (an existing file keeps its mode).
// `flags` are added to O_WRONLY | O_CREAT | O_CLOEXEC. Throws std::runtime_error naming the path.
int open_private_file(const std::filesystem::path& path, int flags);

// Writes the whole content into a new or truncated private file. Throws std::runtime_error.
void write_private_file(const std::filesystem::path& path, std::string_view content);

// A file descriptor closed when it goes out of scope (a negative one is none).
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes it now, where a failure (a write the disk refused at the last moment) must be
    // heard. Throws std::runtime_error with the system's message.
    void close();

  private:
    int fd_;
};

// Flushes a file or folder to the disk. Throws std::runtime_error naming the path.
void sync_path(const std::filesystem::path& path);

// When the data folder is open to other users, takes the group and other bits off it and off
// everything under it (links are not followed), with one line on `log`. Never throws.
void tighten_data_dir(const std::filesystem::path& data_dir, std::ostream& log);

}  // namespace velmora
