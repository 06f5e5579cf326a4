/*
 * Copies a file into zstd form and back. Both directions read a chunk, feed it to the zstd context
 * until it is consumed, and write out what each call produced before the output buffer is used
 * again. Failed system calls and zstd errors end the copy as a std::runtime_error naming the file
 * concerned, while a requested stop, looked for once per chunk, ends it as BackupStopped.
 */
#include "db/zstd_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/private_files.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

// Level 3 is zstd's default: a practice database shrinks some twentyfold at about 250 MB/s.
constexpr int kLevel = 3;

// The reason is taken from errno, so this must run before another call can overwrite it.
[[noreturn]] void io_failure(const char* what, const fs::path& file) {
    throw std::runtime_error(std::string("cannot ") + what + " " + file.string() + ": " +
                             std::strerror(errno));
}

int open_source(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) io_failure("open", file);
    return fd;
}

// Reads up to `size` bytes; 0 only at the end of the file.
std::size_t read_some(const FileDescriptor& fd, const fs::path& file, char* data,
                      std::size_t size) {
    // A signal that interrupts the read before any data arrives gives EINTR, which is retried
    // rather than reported.
    for (;;) {
        const ssize_t n = ::read(fd.get(), data, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) io_failure("read", file);
    }
}

// A write may take only part of the data, so the rest is offered again: of 100 bytes with 60
// taken, the next pass starts at byte 60 with 40 left.
void write_all(const FileDescriptor& fd, const fs::path& file, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd.get(), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            io_failure("write", file);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// zstd returns its errors in the same size_t as its ordinary results, so a result is checked here
// before it is used as a count.
void check(std::size_t code, const fs::path& file) {
    if (ZSTD_isError(code))
        throw std::runtime_error(file.string() + ": " + ZSTD_getErrorName(code));
}

}  // namespace

void compress_file(const fs::path& source, const fs::path& target, const std::stop_token& stop) {
    // The source is opened first: if that fails, an existing target has not yet been emptied.
    const FileDescriptor in(open_source(source));
    const FileDescriptor out(open_private_file(target, O_TRUNC));
    const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(),
                                                                       ZSTD_freeCCtx);
    if (!context) throw std::bad_alloc();
    check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kLevel), target);
    // Ends the frame with a checksum of the content, by which decompress_file notices damaged
    // data.
    check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1), target);
    std::vector<char> input(ZSTD_CStreamInSize()), output(ZSTD_CStreamOutSize());
    for (;;) {
        if (stop.stop_requested()) throw BackupStopped();
        const std::size_t got = read_some(in, source, input.data(), input.size());
        // A read of 0 bytes marks the end of the source; the last call, without input, closes the
        // frame, so even an empty source yields a valid one.
        const ZSTD_EndDirective mode = got == 0 ? ZSTD_e_end : ZSTD_e_continue;
        ZSTD_inBuffer pending{input.data(), got, 0};
        std::size_t remaining = 0;
        // Before the end, a chunk is done once its input is consumed, even if zstd still holds
        // output back. At the end the loop runs until nothing remains to flush, or the frame would
        // lack its tail.
        do {
            ZSTD_outBuffer buffer{output.data(), output.size(), 0};
            remaining = ZSTD_compressStream2(context.get(), &buffer, &pending, mode);
            check(remaining, target);
            write_all(out, target, output.data(), buffer.pos);
        } while (mode == ZSTD_e_end ? remaining != 0 : pending.pos != pending.size);
        if (mode == ZSTD_e_end) break;
    }
    if (::fsync(out.get()) != 0) io_failure("flush", target);
}

void decompress_file(const fs::path& source, const fs::path& target, const std::stop_token& stop) {
    const FileDescriptor in(open_source(source));
    const FileDescriptor out(open_private_file(target, O_TRUNC));
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(),
                                                                       ZSTD_freeDCtx);
    if (!context) throw std::bad_alloc();
    std::vector<char> input(ZSTD_DStreamInSize()), output(ZSTD_DStreamOutSize());
    std::size_t last = 0;  // 0 once a frame has ended
    bool any = false;
    while (const std::size_t got = read_some(in, source, input.data(), input.size())) {
        if (stop.stop_requested()) throw BackupStopped();
        any = true;
        ZSTD_inBuffer pending{input.data(), got, 0};
        // One chunk can expand to many output buffers, so it is drained in several calls.
        while (pending.pos < pending.size) {
            ZSTD_outBuffer buffer{output.data(), output.size(), 0};
            last = ZSTD_decompressStream(context.get(), &buffer, &pending);
            check(last, source);
            write_all(out, target, output.data(), buffer.pos);
        }
    }
    // Input that stops inside a frame leaves last nonzero. An empty file leaves it 0, so any is
    // needed to refuse that too.
    if (!any || last != 0)
        throw std::runtime_error(source.string() + ": the compressed copy is cut short");
}

}  // namespace velmora
