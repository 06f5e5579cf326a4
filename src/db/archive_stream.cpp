/*
 * Writes and reads an archive as a zstd stream, optionally encrypted with a key derived from a
 * passphrase. On the way out, bytes are compressed, gathered into chunks of kArchiveChunk, sealed
 * if there is a passphrase, and written to the descriptor. The reader works backwards on demand:
 * read asks refill for input, refill opens the next chunk, and zstd unpacks it. Sealed chunks
 * depend on a running cipher state, so they have to be read in the order they were written. The
 * writer's finish must come last, because it writes what marks the end.
 */
#include "db/archive_stream.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace velmora {
namespace {

using Reason = ArchiveError::Reason;

// The number that opens a zstd frame, stored low byte first, so a plain archive starts with the
// bytes 28 B5 2F FD.
constexpr std::uint32_t kZstdMagic = 0xFD2FB528;
constexpr int kLevel = 3;
constexpr std::string_view kKeyCheckLabel = "velmora archive key check";
// A header may ask for at most this much work before it is taken for a damaged one.
constexpr std::uint64_t kMaxOpsLimit = 64;
// In bytes: 1 << 30 is 1 GiB.
constexpr std::uint64_t kMaxMemLimit = std::uint64_t{1} << 30;

using Key = std::array<unsigned char, crypto_secretstream_xchacha20poly1305_KEYBYTES>;
using KeyCheck = std::array<unsigned char, 32>;

// Appends the lowest bytes of the value, least significant first: 0x0102 in 4 bytes becomes 02 01
// 00 00.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Starts at the last byte and shifts each earlier one in below it, so 02 01 00 00 gives back
// 0x0102. The caller must have that many bytes ready, at most 8.
std::uint64_t get_le(const std::uint8_t* in, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | in[i];
    return value;
}

// The key and its check value; the key is wiped when it goes out of scope.
struct DerivedKey {
    Key key{};
    KeyCheck check{};
    DerivedKey(const std::string& passphrase, const unsigned char* salt, std::uint64_t ops,
               std::uint64_t mem) {
        if (crypto_pwhash(key.data(), key.size(), passphrase.data(), passphrase.size(), salt, ops,
                          static_cast<std::size_t>(mem), crypto_pwhash_ALG_ARGON2ID13) != 0)
            throw std::runtime_error("not enough memory to derive the archive's key");
        // A hash of a fixed label, keyed with the derived key. It can stand in the header without
        // giving the key away, and lets the reader tell a wrong passphrase from a damaged chunk.
        crypto_generichash(check.data(), check.size(),
                           reinterpret_cast<const unsigned char*>(kKeyCheckLabel.data()),
                           kKeyCheckLabel.size(), key.data(), key.size());
    }
    ~DerivedKey() { sodium_memzero(key.data(), key.size()); }
    DerivedKey(const DerivedKey&) = delete;
    DerivedKey& operator=(const DerivedKey&) = delete;
};

[[noreturn]] void changed() {
    throw ArchiveError(Reason::changed,
                       "The archive is damaged: part of it was changed after it was written");
}

[[noreturn]] void truncated() {
    throw ArchiveError(Reason::truncated, "The archive is cut short: its end is missing");
}

[[noreturn]] void not_archive() {
    throw ArchiveError(Reason::not_archive, "This file is not a Velmora practice archive");
}

}  // namespace

ArchiveByteWriter::ArchiveByteWriter(int fd, const std::optional<std::string>& passphrase)
    : fd_(fd),
      zstd_(ZSTD_createCCtx()),
      packed_(ZSTD_CStreamOutSize()),
      encrypted_(passphrase.has_value()) {
    if (!zstd_) throw std::bad_alloc();
    ZSTD_CCtx_setParameter(zstd_, ZSTD_c_compressionLevel, kLevel);
    // Ends the frame with a checksum of the content. In an unencrypted archive this is what
    // exposes changed data that would still decompress.
    ZSTD_CCtx_setParameter(zstd_, ZSTD_c_checksumFlag, 1);
    pending_.reserve(kArchiveChunk);
    // An unencrypted archive gets no header of its own; its file begins directly with the zstd
    // frame, which is how the reader recognises it.
    if (!encrypted_) return;
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    const DerivedKey derived(*passphrase, salt, kArchiveOpsLimit, kArchiveMemLimit);
    // The fields follow in a fixed order that the reader finds by offset. Counted from the end of
    // the magic: version at 0, algorithm at 4, ops at 8, memory at 16, salt at 24, then the key
    // check and the cipher's stream header. Moving one means changing both sides.
    header_.assign(kArchiveMagic.begin(), kArchiveMagic.end());
    put_le(header_, kArchiveCryptoVersion, 4);
    put_le(header_, crypto_pwhash_ALG_ARGON2ID13, 4);
    put_le(header_, kArchiveOpsLimit, 8);
    put_le(header_, kArchiveMemLimit, 8);
    header_.insert(header_.end(), salt, salt + sizeof salt);
    header_.insert(header_.end(), derived.check.begin(), derived.check.end());
    unsigned char stream_header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_init_push(&state_, stream_header, derived.key.data());
    header_.insert(header_.end(), stream_header, stream_header + sizeof stream_header);
    write_file(header_.data(), header_.size());
    // Room for the largest record: a 4-byte length, a full chunk and the bytes the cipher adds to
    // it.
    sealed_.resize(kArchiveChunk + crypto_secretstream_xchacha20poly1305_ABYTES + 4);
}

// Nothing is flushed here. A writer destroyed without finish leaves an archive with no end, which
// the reader reports as cut short.
ArchiveByteWriter::~ArchiveByteWriter() {
    ZSTD_freeCCtx(zstd_);
    sodium_memzero(&state_, sizeof state_);
    if (!pending_.empty()) sodium_memzero(pending_.data(), pending_.size());
}

void ArchiveByteWriter::write(const void* data, std::size_t size) {
    compress(data, size, ZSTD_e_continue);
}

void ArchiveByteWriter::finish() {
    compress(nullptr, 0, ZSTD_e_end);
    if (encrypted_) {
        // Sealed even when no bytes are pending, as happens when the last data exactly filled a
        // chunk, because the reader accepts the end only from a chunk with the final tag.
        seal(crypto_secretstream_xchacha20poly1305_TAG_FINAL);
    } else {
        write_file(pending_.data(), pending_.size());
        pending_.clear();
    }
    if (::fsync(fd_) != 0)
        throw ArchiveError(Reason::unwritable,
                           std::string("Cannot write the archive: ") + std::strerror(errno));
}

void ArchiveByteWriter::compress(const void* data, std::size_t size, ZSTD_EndDirective mode) {
    ZSTD_inBuffer in{data, size, 0};
    for (;;) {
        ZSTD_outBuffer out{packed_.data(), packed_.size(), 0};
        const std::size_t left = ZSTD_compressStream2(zstd_, &out, &in, mode);
        if (ZSTD_isError(left))
            throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(left));
        emit(packed_.data(), out.pos);
        // While continuing, it is enough that zstd took all the input; it may hold output back for
        // later. At the end, the loop runs until zstd reports nothing left to flush.
        const bool done = mode == ZSTD_e_end ? left == 0 : in.pos == in.size;
        if (done) return;
    }
}

// Fills the pending chunk and passes it on the moment it is full. With 10 bytes of room and 25
// given, 10 complete the chunk and 15 start the next, so pending_ never stays full between calls.
void ArchiveByteWriter::emit(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const std::size_t take = std::min(size, kArchiveChunk - pending_.size());
        pending_.insert(pending_.end(), data, data + take);
        data += take;
        size -= take;
        if (pending_.size() < kArchiveChunk) return;
        if (encrypted_) {
            seal(crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        } else {
            write_file(pending_.data(), pending_.size());
            pending_.clear();
        }
    }
}

void ArchiveByteWriter::seal(unsigned char tag) {
    // The first chunk also authenticates the header, so a changed cost or salt is caught even
    // where it would derive the same key.
    const unsigned char* ad = first_chunk_ ? header_.data() : nullptr;
    const std::size_t ad_size = first_chunk_ ? header_.size() : 0;
    first_chunk_ = false;
    unsigned long long sealed_size = 0;
    // The sealed bytes go in from offset 4, leaving the front free for their length, so that
    // length and chunk leave as one record.
    crypto_secretstream_xchacha20poly1305_push(&state_, sealed_.data() + 4, &sealed_size,
                                               pending_.data(), pending_.size(), ad, ad_size, tag);
    for (int i = 0; i < 4; ++i)
        sealed_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sealed_size >> (8 * i));
    sodium_memzero(pending_.data(), pending_.size());
    pending_.clear();
    write_file(sealed_.data(), static_cast<std::size_t>(sealed_size) + 4);
}

// Repeats until all bytes are out, since write may take only part of them. A result of 0 sets no
// errno, so it is reported as a full disk.
void ArchiveByteWriter::write_file(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t wrote = ::write(fd_, bytes, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0)
            throw ArchiveError(Reason::unwritable, std::string("Cannot write the archive: ") +
                                                       std::strerror(wrote < 0 ? errno : ENOSPC));
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
}

ArchiveByteReader::ArchiveByteReader(int fd, const std::optional<std::string>& passphrase)
    : fd_(fd), zstd_(ZSTD_createDCtx()) {
    if (!zstd_) throw std::bad_alloc();
    header_.resize(kArchiveHeaderSize);
    const std::size_t got = read_file(header_.data(), kArchiveMagic.size());
    if (got >= 4 && get_le(header_.data(), 4) == kZstdMagic) {
        // An unencrypted archive: plain zstd from the first byte.
        input_.assign(header_.begin(), header_.begin() + static_cast<std::ptrdiff_t>(got));
        // The bytes read to recognise the format belong to the frame, so they become the decoder's
        // first input; refill continues behind them.
        in_ = {input_.data(), input_.size(), 0};
        header_.clear();
        return;
    }
    if (got < kArchiveMagic.size() ||
        std::memcmp(header_.data(), kArchiveMagic.data(), kArchiveMagic.size()) != 0)
        not_archive();
    encrypted_ = true;
    const std::size_t rest = kArchiveHeaderSize - kArchiveMagic.size();
    if (read_file(header_.data() + kArchiveMagic.size(), rest) != rest) truncated();
    const std::uint8_t* field = header_.data() + kArchiveMagic.size();
    // Checked before the passphrase, so that nobody is asked for one to an archive that cannot be
    // opened anyway. Equal and lower versions pass.
    if (get_le(field, 4) > kArchiveCryptoVersion)
        throw ArchiveError(Reason::newer,
                           "This archive was written by a newer version of Velmora; update "
                           "Velmora to open it");
    if (!passphrase)
        throw ArchiveError(Reason::needs_passphrase,
                           "This archive is encrypted: its passphrase is needed to open it");
    const std::uint64_t algorithm = get_le(field + 4, 4);
    const std::uint64_t ops = get_le(field + 8, 8);
    const std::uint64_t mem = get_le(field + 16, 8);
    // These numbers come from the file and set the cost of the derivation, so they are bounded
    // before any memory or time is spent on it.
    if (algorithm != crypto_pwhash_ALG_ARGON2ID13 || ops < crypto_pwhash_OPSLIMIT_MIN ||
        ops > kMaxOpsLimit || mem < crypto_pwhash_MEMLIMIT_MIN || mem > kMaxMemLimit)
        throw ArchiveError(Reason::wrong_passphrase, kWrongPassphrase);
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    const unsigned char* salt = field + 24;
    const unsigned char* check = salt + crypto_pwhash_SALTBYTES;
    const unsigned char* stream_header = check + 32;
    const DerivedKey derived(*passphrase, salt, ops, mem);
    if (sodium_memcmp(derived.check.data(), check, 32) != 0)
        throw ArchiveError(Reason::wrong_passphrase, kWrongPassphrase);
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state_, stream_header,
                                                        derived.key.data()) != 0)
        changed();
    // The two sizes belong together: a sealed chunk that fits sealed_ opens to at most
    // kArchiveChunk bytes, which is all input_ can take.
    sealed_.resize(kArchiveChunk + crypto_secretstream_xchacha20poly1305_ABYTES);
    input_.resize(kArchiveChunk);
}

ArchiveByteReader::~ArchiveByteReader() {
    ZSTD_freeDCtx(zstd_);
    sodium_memzero(&state_, sizeof state_);
}

// Returns fewer bytes than asked only at the end of the file; callers rely on this to detect
// truncation. consumed_ counts raw file bytes, including header and length fields.
std::size_t ArchiveByteReader::read_file(void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd_, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw std::runtime_error(std::string("Cannot read the archive: ") +
                                     std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    consumed_ += got;
    return got;
}

// Replaces the used-up input with the next piece and returns false once there is none. True may
// still come with empty input, when the final chunk held no data.
bool ArchiveByteReader::refill() {
    if (ended_) return false;
    if (!encrypted_) {
        input_.resize(kArchiveChunk);
        const std::size_t got = read_file(input_.data(), input_.size());
        in_ = {input_.data(), got, 0};
        if (got == 0) ended_ = true;
        return got > 0;
    }
    std::uint8_t length_bytes[4];
    const std::size_t got = read_file(length_bytes, 4);
    if (got != 4) truncated();  // the final chunk ends the stream, not the file
    const std::uint64_t length = get_le(length_bytes, 4);
    // The length is not yet authenticated, so it is checked against the buffer before anything is
    // read into it; the lower bound is a chunk with no data, only the cipher's own bytes.
    if (length < crypto_secretstream_xchacha20poly1305_ABYTES || length > sealed_.size()) changed();
    if (read_file(sealed_.data(), static_cast<std::size_t>(length)) != length) truncated();
    unsigned long long plain_size = 0;
    unsigned char tag = 0;
    const unsigned char* ad = first_chunk_ ? header_.data() : nullptr;
    const std::size_t ad_size = first_chunk_ ? header_.size() : 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&state_, input_.data(), &plain_size, &tag,
                                                   sealed_.data(), length, ad, ad_size) != 0) {
        // A wrong key already failed the key check; here the chunk itself is not what was written.
        changed();
    }
    first_chunk_ = false;
    in_ = {input_.data(), static_cast<std::size_t>(plain_size), 0};
    if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
        ended_ = true;
        std::uint8_t extra;
        // The final chunk must also be the last thing in the file, so even one byte after it
        // counts as damage.
        if (read_file(&extra, 1) != 0) changed();
    }
    return true;
}

// Returns as soon as there is some output, so a result may be shorter than asked; 0 means the end
// of the data, or that size was 0.
std::size_t ArchiveByteReader::read(void* data, std::size_t size) {
    ZSTD_outBuffer out{data, size, 0};
    while (out.pos == 0 && size > 0) {
        if (in_.pos == in_.size) {
            const bool more = refill();
            if (!more) {
                // zstd's last hint is 0 only when a frame was completely decoded and flushed.
                // Anything else when the input runs out means the file stopped inside a frame,
                // which is how a shortened unencrypted archive is noticed.
                if (frame_left_ != 0) truncated();
                return 0;
            }
            if (in_.size == 0) continue;
        }
        const std::size_t hint = ZSTD_decompressStream(zstd_, &out, &in_);
        if (ZSTD_isError(hint)) changed();
        frame_left_ = hint;
    }
    return out.pos;
}

}  // namespace velmora
