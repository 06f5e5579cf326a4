/*
 * Checks how an upload sent in chunks is put together in memory. For each chunk, take returns the
 * upload's buffer or a refusal, the reader appends its bytes, and settle then reports whether the
 * chunk was read whole and whether it was the last. Uploads are told apart by id, and a chunk that
 * does not fit ends its upload. Time is passed in as milliseconds, so the tests can move it
 * without waiting.
 */
#include "shell/byte_upload.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ContentRange, reads_the_bytes_of_a_chunk_and_refuses_anything_else) {
    const auto range = parse_content_range("bytes 1048576-2097151/5000000");
    ASSERT_TRUE(range);
    // The header names the last byte, while end is one past it: 2097151 becomes 2097152, and the
    // chunk holds 1048576 bytes.
    EXPECT_EQ(range->first, 1048576u);
    EXPECT_EQ(range->end, 2097152u);
    EXPECT_EQ(range->total, 5000000u);
    // The numbers must make sense together: 5-4 runs backwards, and 0-10/10 asks for byte 10 when
    // the last is 9. The long number does not fit in 64 bits and must be refused, not wrapped.
    for (const char* header :
         {"bytes 0-0/0", "bytes 5-4/10", "bytes 0-10/10", "bytes */10", "bytes 0-9/*",
          "bytes -1-9/10", "bytes 0-9/10 ", "items 0-9/10", "bytes 0-9", "bytes 0x1-9/10",
          "bytes 0-99999999999999999999/1", ""}) {
        EXPECT_FALSE(parse_content_range(header)) << header;
    }
    EXPECT_TRUE(is_upload_id("3b2f0c1e-9a4d-4f7e-8c2b-1d5e6f7a8b9c"));
    for (const char* id : {"", "a/b", "../x", "a b", "ä"}) EXPECT_FALSE(is_upload_id(id)) << id;
    // An id of 65 characters is too long, while the 36 of the one above fit.
    EXPECT_FALSE(is_upload_id(std::string(65, 'a')));
}

class UploadsTest : public ::testing::Test {
  protected:
    const ByteCall card{"save_insurance_card", R"({"patientId":"p","side":"front"})"};
    Uploads uploads;

    // Takes a chunk and reads it as the worker would: `length` bytes of `value`.
    std::vector<std::uint8_t>* take(const std::string& id, ChunkRange range, std::int64_t now = 0,
                                    const ByteCall* call = nullptr) {
        auto taken = uploads.take(id, call ? *call : card, range, now);
        // The refusal is copied out because the caller sees only a null pointer. On success the
        // buffer still belongs to uploads, and settle must follow before the next chunk.
        if (auto* refusal = std::get_if<UploadRefusal>(&taken)) {
            last_refusal = *refusal;
            return nullptr;
        }
        return std::get<std::vector<std::uint8_t>*>(taken);
    }
    bool send(const std::string& id, ChunkRange range, std::uint8_t value, std::int64_t now = 0) {
        auto* bytes = take(id, range, now);
        if (!bytes) return false;
        // The range {4, 8, 10} appends 4 bytes and is not the last; {8, 10, 10} is, since its end
        // equals the total.
        bytes->insert(bytes->end(), range.end - range.first, value);
        uploads.settle(id, true, range.end == range.total);
        return true;
    }
    // A successful take leaves the previous refusal here, so it is read only after a null result.
    UploadRefusal last_refusal{};
};

TEST_F(UploadsTest, assembles_chunks_in_order_and_forgets_the_upload_after_the_last) {
    ASSERT_TRUE(send("u", {0, 4, 10}, 1));
    ASSERT_TRUE(send("u", {4, 8, 10}, 2));
    // The last chunk is taken by hand so that the buffer can be compared before settle gives the
    // upload up.
    auto* bytes = take("u", {8, 10, 10});
    ASSERT_TRUE(bytes);
    bytes->insert(bytes->end(), 2, 3);
    EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3}));
    uploads.settle("u", true, true);
    EXPECT_EQ(uploads.open(), 0u);
    // The id may be used again for a new upload.
    EXPECT_TRUE(send("u", {0, 1, 2}, 1));
}

TEST_F(UploadsTest, a_chunk_out_of_order_or_of_another_call_is_refused_and_ends_the_upload) {
    const ByteCall other{"save_patient_file_bytes", R"({"patientId":"p","filename":"f.pdf"})"};
    const ByteCall other_args{"save_insurance_card", R"({"patientId":"q","side":"front"})"};
    struct Case {
        const char* what;
        ChunkRange second;
        const ByteCall* call;
    };
    // After bytes 0 to 3 of 10 the next chunk must start at 4, with the same total, command and
    // arguments. Each case breaks one of these: starting at 5 skips a byte, starting at 2 repeats
    // two.
    for (const Case& c : std::initializer_list<Case>{
             {"skips bytes", {5, 8, 10}, nullptr},
             {"repeats bytes", {2, 6, 10}, nullptr},
             {"starts over", {0, 4, 10}, nullptr},
             {"another total", {4, 8, 12}, nullptr},
             {"another command", {4, 8, 10}, &other},
             {"other arguments", {4, 8, 10}, &other_args},
         }) {
        // The same id works in every round only because the refusal before it removed the upload.
        ASSERT_TRUE(send("u", {0, 4, 10}, 1)) << c.what;
        EXPECT_FALSE(take("u", c.second, 0, c.call)) << c.what;
        EXPECT_EQ(last_refusal.status, 409u) << c.what;
        EXPECT_EQ(uploads.open(), 0u) << c.what;
        // What follows finds no upload: nothing of it can still complete.
        EXPECT_FALSE(take("u", {4, 10, 10})) << c.what;
        EXPECT_EQ(last_refusal.text, "no upload u is under way") << c.what;
    }
}

TEST_F(UploadsTest, an_upload_over_the_limit_is_refused_from_its_first_chunk) {
    // The announced total decides, not the chunk: 1024 bytes are few, but the total is one byte
    // over. A total of exactly the limit is accepted below.
    EXPECT_FALSE(take("big", {0, 1024, kMaxByteCallBody + 1}));
    EXPECT_EQ(last_refusal.status, 413u);
    EXPECT_EQ(last_refusal.text, "the request body is larger than 32 MB");
    EXPECT_EQ(uploads.open(), 0u);
    EXPECT_TRUE(send("largest", {0, 1024, kMaxByteCallBody}, 1));
}

TEST_F(UploadsTest, a_chunk_sent_while_another_is_read_ends_the_upload_once_that_one_is_done) {
    // Taken and not yet settled, so the upload counts as being read.
    auto* bytes = take("u", {0, 4, 10});
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(take("u", {4, 8, 10}));
    EXPECT_EQ(last_refusal.status, 409u);
    // The reader still holds the bytes, so the upload stays until it is done.
    EXPECT_EQ(uploads.open(), 1u);
    bytes->insert(bytes->end(), 4, 1);
    // The chunk is reported as read whole, yet the upload goes, because the refused one had
    // already ended it.
    uploads.settle("u", true, false);
    EXPECT_EQ(uploads.open(), 0u);
}

TEST_F(UploadsTest, a_chunk_that_was_not_read_whole_ends_its_upload) {
    ASSERT_TRUE(take("u", {0, 4, 10}));
    // The first flag is false: bytes are missing, so no later chunk could join on.
    uploads.settle("u", false, false);
    EXPECT_EQ(uploads.open(), 0u);
}

TEST_F(UploadsTest, abandoned_uploads_are_dropped_and_only_a_few_are_open_at_once) {
    // Each upload sends one byte of two at time 1000, so all stay open and fill every place.
    for (std::size_t i = 0; i < Uploads::kMaxOpen; ++i)
        ASSERT_TRUE(send("u" + std::to_string(i), {0, 1, 2}, 1, 1000));
    EXPECT_FALSE(take("one-more", {0, 1, 2}, 1000));
    EXPECT_EQ(last_refusal.status, 429u);
    // One of them goes on; the others are left.
    ASSERT_TRUE(send("u0", {1, 2, 2}, 1, 30'000));
    // Upload u0 sent its second byte of two and is complete, which frees one place.
    EXPECT_EQ(uploads.open(), Uploads::kMaxOpen - 1);
    // At this moment the uploads are exactly kAbandonedAfterMs old and are kept; one millisecond
    // more drops them.
    uploads.drop_abandoned(1000 + Uploads::kAbandonedAfterMs);
    EXPECT_EQ(uploads.open(), Uploads::kMaxOpen - 1);
    uploads.drop_abandoned(1001 + Uploads::kAbandonedAfterMs);
    EXPECT_EQ(uploads.open(), 0u);
    // A chunk being read is never dropped under its reader.
    ASSERT_TRUE(take("slow", {0, 1, 2}, 0));
    uploads.drop_abandoned(10 * Uploads::kAbandonedAfterMs);
    EXPECT_EQ(uploads.open(), 1u);
}

TEST_F(UploadsTest, headers_that_make_no_chunk_end_the_upload_they_name) {
    ASSERT_TRUE(send("u", {0, 4, 10}, 1));
    // This is for a chunk whose headers cannot be read, where no range exists to pass to take.
    uploads.refuse("u");
    EXPECT_EQ(uploads.open(), 0u);
    // An unknown id is accepted and does not create an upload.
    uploads.refuse("never-begun");
    EXPECT_EQ(uploads.open(), 0u);
}

}  // namespace
}  // namespace velmora
