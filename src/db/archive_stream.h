#pragma once

#include <sodium.h>
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Why an archive was refused or could not be written; the message is what the interface shows.
class ArchiveError : public std::runtime_error {
  public:
    enum class Reason {
        wrong_passphrase,
        needs_passphrase,
        changed,
        truncated,
        not_archive,
        manifest_mismatch,
        newer,
        unwritable,
        cancelled,
    };
    ArchiveError(Reason reason, const std::string& message)
        : std::runtime_error(message), reason_(reason) {}
    Reason reason() const { return reason_; }

  private:
    Reason reason_;
};

inline constexpr char kWrongPassphrase[] = "Wrong passphrase or damaged archive";

// An encrypted archive starts with this line, then its key derivation and stream header; the
// rest is authenticated chunks, each a 4-byte little-endian length and the sealed bytes.
inline constexpr std::string_view kArchiveMagic = "VELMORA-ARCHIVE\n";
inline constexpr std::uint32_t kArchiveCryptoVersion = 1;
inline constexpr std::size_t kArchiveChunk = 1 << 20;
inline constexpr std::size_t kArchiveHeaderSize = 16 + 4 + 4 + 8 + 8 + crypto_pwhash_SALTBYTES +
                                                  32 +
                                                  crypto_secretstream_xchacha20poly1305_HEADERBYTES;

// Argon2id cost of new archives: memory-hard, yet light enough that a scheduled copy does not
// push the process's memory far up (the parameters travel in the header, so they can change).
inline constexpr std::uint64_t kArchiveOpsLimit = 3;
inline constexpr std::uint64_t kArchiveMemLimit = std::uint64_t{32} << 20;

// The archive's bytes on their way to an open file: compressed with zstd (with its content
// checksum) and, given a passphrase, sealed in chunks with a key derived from it, so a changed,
// reordered or missing chunk fails to open. Memory stays a few megabytes whatever is written.
class ArchiveByteWriter {
  public:
    ArchiveByteWriter(int fd, const std::optional<std::string>& passphrase);
    ~ArchiveByteWriter();
    ArchiveByteWriter(const ArchiveByteWriter&) = delete;
    ArchiveByteWriter& operator=(const ArchiveByteWriter&) = delete;

    void write(const void* data, std::size_t size);
    // Ends the stream (the last chunk is marked final) and flushes the file to the disk.
    void finish();

  private:
    void compress(const void* data, std::size_t size, ZSTD_EndDirective mode);
    void emit(const std::uint8_t* data, std::size_t size);
    void seal(unsigned char tag);
    void write_file(const void* data, std::size_t size);

    int fd_;
    ZSTD_CCtx* zstd_;
    std::vector<std::uint8_t> packed_;   // zstd's output buffer
    std::vector<std::uint8_t> pending_;  // bytes waiting for their chunk (or for the file)
    std::vector<std::uint8_t> sealed_;
    bool encrypted_;
    crypto_secretstream_xchacha20poly1305_state state_{};
    std::vector<std::uint8_t> header_;  // authenticated with the first chunk
    bool first_chunk_ = true;
};

// Reads what an ArchiveByteWriter wrote; every failure throws ArchiveError saying which kind
// (not an archive, wrong passphrase, changed, cut short). `read` gives 0 only once the whole
// stream has been read and authenticated to its last byte.
class ArchiveByteReader {
  public:
    ArchiveByteReader(int fd, const std::optional<std::string>& passphrase);
    ~ArchiveByteReader();
    ArchiveByteReader(const ArchiveByteReader&) = delete;
    ArchiveByteReader& operator=(const ArchiveByteReader&) = delete;

    std::size_t read(void* data, std::size_t size);
    bool encrypted() const { return encrypted_; }
    std::uint64_t consumed() const { return consumed_; }  // bytes of the file read so far

  private:
    bool refill();  // more compressed input; false at the end of the stream
    std::size_t read_file(void* data, std::size_t size);

    int fd_;
    ZSTD_DCtx* zstd_;
    std::vector<std::uint8_t> input_;
    ZSTD_inBuffer in_{nullptr, 0, 0};
    std::size_t frame_left_ = 0;  // zstd's hint; 0 when a frame has just ended
    bool encrypted_ = false;
    bool ended_ = false;
    bool first_chunk_ = true;
    crypto_secretstream_xchacha20poly1305_state state_{};
    std::vector<std::uint8_t> header_;
    std::vector<std::uint8_t> sealed_;
    std::uint64_t consumed_ = 0;
};

}  // namespace velmora
