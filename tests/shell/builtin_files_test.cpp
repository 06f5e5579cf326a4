/*
 * Checks how a requested path is matched to an entry in a table of Brotli-compressed files, and
 * how that entry is unpacked. Table builds the entries at run time, find_builtin_file picks one or
 * returns null, and decompress gives back the content or throws.
 */
#include "shell/builtin_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

namespace velmora {
namespace {

// A file table like the generated one, compressed the same way.
class Table {
  public:
    // Only a view of the path is kept, so its text must outlive the table; the tests pass
    // literals.
    void add(std::string_view path, const std::string& content) {
        auto& packed = storage_.emplace_back(BrotliEncoderMaxCompressedSize(content.size()) + 1);
        // The encoder reads this as the room available and overwrites it with the length used, so
        // the entry records size and not the larger buffer.
        std::size_t size = packed.size();
        if (!BrotliEncoderCompress(
                BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                reinterpret_cast<const std::uint8_t*>(content.data()), &size, packed.data()))
            throw std::runtime_error("compression failed");
        files_.push_back({path, packed.data(), size, content.size()});
    }
    // The span and the reference from back() point into a vector, so a later add can invalidate
    // them.
    std::span<const EmbeddedFile> files() const { return files_; }
    EmbeddedFile& back() { return files_.back(); }

  private:
    // A deque does not move its elements as it grows at the end, so the data pointers in files_
    // stay valid.
    std::deque<std::vector<unsigned char>> storage_;
    std::vector<EmbeddedFile> files_;
};

class BuiltinFiles : public testing::Test {
  protected:
    void SetUp() override {
        table_.add("/index.html", "<!doctype html><div id=root></div>");
        table_.add("/assets/index-Ab12.js", std::string(5000, 'x') + "console.log(1)");
        table_.add("/about.html", "<p>about</p>");
    }
    std::string_view served(std::string_view path) const {
        const EmbeddedFile* file = find_builtin_file(table_.files(), path);
        return file ? file->path : "(none)";
    }
    Table table_;
};

TEST_F(BuiltinFiles, answers_the_stored_path_then_path_html_then_index) {
    EXPECT_EQ(served("/index.html"), "/index.html");
    EXPECT_EQ(served("/assets/index-Ab12.js"), "/assets/index-Ab12.js");
    EXPECT_EQ(served("/about"), "/about.html");
    // Neither this path nor its .html form is stored, so the index answers, as it also does for a
    // missing script.
    EXPECT_EQ(served("/patients/detail"), "/index.html");
    EXPECT_EQ(served("/"), "/index.html");
    EXPECT_EQ(served(""), "/index.html");
    EXPECT_EQ(served("/assets/missing.js"), "/index.html");
}

TEST_F(BuiltinFiles, finds_nothing_without_an_index) {
    Table bare;
    bare.add("/a.css", "a{}");
    // The fallback must be a stored index; the one other file is not offered in its place.
    EXPECT_EQ(find_builtin_file(bare.files(), "/patients"), nullptr);
}

TEST_F(BuiltinFiles, decompresses_to_the_original_bytes) {
    EXPECT_EQ(decompress(*find_builtin_file(table_.files(), "/assets/index-Ab12.js")),
              std::string(5000, 'x') + "console.log(1)");
    EXPECT_EQ(decompress(*find_builtin_file(table_.files(), "/about")), "<p>about</p>");
}

TEST_F(BuiltinFiles, reports_damaged_data_instead_of_serving_it) {
    // The last entry is /about.html with 12 bytes of content, so the table now claims 13.
    table_.back().size += 1;  // the stored size no longer matches
    EXPECT_THROW(decompress(table_.back()), std::runtime_error);
    // The right size is put back, so the second throw can come only from the halved data.
    table_.back().size -= 1;
    table_.back().brotli_size /= 2;  // cut short
    EXPECT_THROW(decompress(table_.back()), std::runtime_error);
}

}  // namespace
}  // namespace velmora
