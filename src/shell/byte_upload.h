#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/byte_call.h"

namespace velmora {

// A byte call larger than one chunk may come in several POSTs to the same address, each with
//   Velmora-Upload: <an id the page chose>
//   Content-Range: bytes <first>-<last>/<total>
// in order, one at a time. The host keeps the bytes until the last chunk has come and only then
// runs the command, so a broken upload writes nothing. The page thereby never copies more than
// one chunk at once, which keeps it responsive while a large picture is sent.

// Bytes first..end-1 of an upload of `total`.
struct ChunkRange {
    std::size_t first;
    std::size_t end;
    std::size_t total;
};

// "bytes <first>-<last>/<total>" with first ≤ last < total; nothing for anything else.
std::optional<ChunkRange> parse_content_range(std::string_view header);

// Whether an upload id is one the page may choose: 1 to 64 letters, digits and dashes.
bool is_upload_id(std::string_view id);

// Refusals carry the status and the text the page is answered with.
struct UploadRefusal {
    unsigned status;
    std::string text;
};

// The uploads under way, touched only on the main loop. A chunk is taken with `take`, which
// lends the upload's bytes to the reader until `settle`; a refused chunk ends its upload, and an
// upload left without a chunk for `kAbandonedAfterMs` is dropped.
class Uploads {
  public:
    static constexpr std::size_t kMaxOpen = 4;
    static constexpr std::int64_t kAbandonedAfterMs = 60'000;

    // The bytes received so far, to be extended by exactly this chunk, or why not.
    std::variant<std::vector<std::uint8_t>*, UploadRefusal> take(const std::string& id,
                                                                 const ByteCall& call,
                                                                 const ChunkRange& range,
                                                                 std::int64_t now_ms);

    // After the reader is done with a chunk: `read` says whether it got exactly the chunk. A failed
    // chunk ends the upload, and so does the last one; the others leave it open for the next.
    void settle(const std::string& id, bool read, bool last);

    // Ends an upload that was sent a chunk it cannot take (headers that do not make one).
    void refuse(const std::string& id);

    // Drops the uploads that have waited too long for their next chunk.
    void drop_abandoned(std::int64_t now_ms);

    std::size_t open() const { return uploads_.size(); }

  private:
    struct Upload {
        ByteCall call;
        std::size_t total;
        std::vector<std::uint8_t> bytes;
        std::int64_t last_seen_ms;
        bool reading = false;
        bool failed = false;  // refused while a chunk was being read; ends when that is done
    };
    UploadRefusal end(std::map<std::string, Upload>::iterator upload, UploadRefusal refusal);

    std::map<std::string, Upload> uploads_;
};

}  // namespace velmora
