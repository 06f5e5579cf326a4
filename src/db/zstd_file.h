#pragma once

#include <filesystem>
#include <stdexcept>
#include <stop_token>

namespace velmora {

// Compresses `source` into `target` (made 0600, replaced when present) as one zstd frame, a
// buffer at a time, so a file of any size costs a few megabytes of memory. The target is
// flushed to the disk before this returns. Throws std::runtime_error naming the file; when
// `stop` is requested it throws BackupStopped. Either way a partial target is left for the
// caller to remove.
void compress_file(const std::filesystem::path& source, const std::filesystem::path& target,
                   const std::stop_token& stop = {});

// Writes what the zstd file `source` holds into `target` (made 0600, replaced when present).
// A damaged, cut or foreign file throws std::runtime_error with zstd's reason. The target is
// not flushed: it is a scratch file, read at once and removed, and flushing half a gigabyte
// only to delete it would keep the disk busy under the window.
void decompress_file(const std::filesystem::path& source, const std::filesystem::path& target,
                     const std::stop_token& stop = {});

// What a copy in progress throws when it is asked to stop.
class BackupStopped : public std::runtime_error {
  public:
    BackupStopped() : std::runtime_error("stopped before it was finished") {}
};

}  // namespace velmora
