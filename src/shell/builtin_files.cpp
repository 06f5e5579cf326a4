/*
 * Finds the embedded interface file for a request path, with fallbacks, and unpacks its Brotli
 * data into a string.
 */
#include "shell/builtin_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

namespace velmora {
namespace {

const EmbeddedFile* find_exact(std::span<const EmbeddedFile> files, std::string_view path) {
    // The result points into the caller's table, so it is valid only as long as that table.
    const auto found = std::ranges::find(files, path, &EmbeddedFile::path);
    return found == files.end() ? nullptr : &*found;
}

}  // namespace

const EmbeddedFile* find_builtin_file(std::span<const EmbeddedFile> files, std::string_view path) {
    if (const EmbeddedFile* file = find_exact(files, path)) return file;
    // "/cards" without an entry of its own is tried as "/cards.html".
    if (const EmbeddedFile* page = find_exact(files, std::string(path) + ".html")) return page;
    return find_exact(files, "/index.html");
}

std::string decompress(const EmbeddedFile& file) {
    std::string out(file.size, '\0');
    std::size_t out_size = out.size();
    const auto result = BrotliDecoderDecompress(file.brotli_size, file.brotli, &out_size,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    // Data that unpacks to fewer bytes than recorded still decodes successfully, so the size is
    // compared too.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.size)
        throw std::runtime_error("built-in file " + std::string(file.path) + " is damaged");
    return out;
}

}  // namespace velmora
