/*
 * Collects the chunks of large uploads in memory, keyed by upload id, until the whole body is
 * there. A chunk's range header is parsed first, then take() checks it against the upload's state
 * and lends out the byte buffer. While the buffer is lent, the upload is marked as reading and its
 * entry must not be erased, since a reader on another thread writes through the pointer. settle()
 * ends the loan, and removes the entry after the last chunk or a failure.
 */
#include "shell/byte_upload.h"

#include <charconv>

namespace velmora {
namespace {

std::optional<std::size_t> number(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters such as "12x"; a number too large for size_t is
    // reported through the error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string too_large() {
    return "the request body is larger than " + std::to_string(kMaxByteCallBody / (1024 * 1024)) +
           " MB";
}

}  // namespace

std::optional<ChunkRange> parse_content_range(std::string_view header) {
    constexpr std::string_view unit = "bytes ";
    if (header.substr(0, unit.size()) != unit) return std::nullopt;
    header.remove_prefix(unit.size());
    const auto dash = header.find('-');
    const auto slash = header.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    const auto first = number(header.substr(0, dash));
    const auto last = number(header.substr(dash + 1, slash - dash - 1));
    const auto total = number(header.substr(slash + 1));
    // With last below total, the last + 1 below cannot overflow. "bytes 0-99/250" becomes first 0,
    // end 100, total 250.
    if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
    return ChunkRange{*first, *last + 1, *total};
}

bool is_upload_id(std::string_view id) {
    return !id.empty() && id.size() <= 64 &&
           id.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") ==
               std::string_view::npos;
}

// Each refusal of a known upload passes through here, so an upload is either erased at once or
// marked for settle() to erase.
UploadRefusal Uploads::end(std::map<std::string, Upload>::iterator upload, UploadRefusal refusal) {
    // The reader of a chunk still holds the bytes: the upload goes once it is done.
    if (upload->second.reading)
        upload->second.failed = true;
    else
        uploads_.erase(upload);
    return refusal;
}

std::variant<std::vector<std::uint8_t>*, UploadRefusal> Uploads::take(const std::string& id,
                                                                      const ByteCall& call,
                                                                      const ChunkRange& range,
                                                                      std::int64_t now_ms) {
    // Expired uploads go first, so that they neither count towards kMaxOpen nor accept a late
    // chunk.
    drop_abandoned(now_ms);
    auto found = uploads_.find(id);
    // Checked before an entry is made, which bounds the reserve below.
    if (range.total > kMaxByteCallBody) {
        if (found != uploads_.end()) return end(found, {413, too_large()});
        return UploadRefusal{413, too_large()};
    }
    if (found == uploads_.end()) {
        if (range.first != 0) return UploadRefusal{409, "no upload " + id + " is under way"};
        if (uploads_.size() >= kMaxOpen)
            return UploadRefusal{429, "too many uploads are under way; try again when they end"};
        found = uploads_.emplace(id, Upload{call, range.total, {}, now_ms}).first;
        // One byte over, for the reader's check that the body goes no further.
        found->second.bytes.reserve(range.total + 1);
    } else {
        Upload& upload = found->second;
        // This must precede the size check below: while a chunk is being read, the reader may be
        // resizing the vector.
        if (upload.reading || upload.failed)
            return end(found,
                       {409, "upload " + id + " was sent a chunk before its last one ended"});
        if (upload.call.command != call.command || upload.call.args != call.args ||
            upload.total != range.total)
            return end(found, {409, "upload " + id + " was sent a chunk of another call"});
        // After bytes 0-99 the vector holds 100 bytes, so the next chunk must start at 100; a gap
        // or a repeat ends the upload.
        if (range.first != upload.bytes.size())
            return end(found, {409, "upload " + id + " expected bytes from " +
                                        std::to_string(upload.bytes.size()) + ", not from " +
                                        std::to_string(range.first)});
    }
    found->second.reading = true;
    found->second.last_seen_ms = now_ms;
    // Map entries keep their address when others are added or erased, so the pointer holds until
    // this entry is erased.
    return &found->second.bytes;
}

void Uploads::settle(const std::string& id, bool read, bool last) {
    const auto found = uploads_.find(id);
    if (found == uploads_.end()) return;
    found->second.reading = false;
    // An upload marked failed during the read is erased here even if its chunk arrived whole.
    if (!read || last || found->second.failed) uploads_.erase(found);
}

void Uploads::refuse(const std::string& id) {
    if (const auto found = uploads_.find(id); found != uploads_.end()) end(found, {});
}

void Uploads::drop_abandoned(std::int64_t now_ms) {
    // Uploads being read are skipped, however old, because their buffer is still lent out.
    std::erase_if(uploads_, [now_ms](const auto& entry) {
        const Upload& upload = entry.second;
        return !upload.reading && now_ms - upload.last_seen_ms > kAbandonedAfterMs;
    });
}

}  // namespace velmora
