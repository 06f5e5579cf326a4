#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// One file of the built interface, Brotli-compressed into the executable, keyed by its absolute
// path within the interface ("/index.html", "/assets/…").
struct EmbeddedFile {
    std::string_view path;
    const unsigned char* brotli;
    std::size_t brotli_size;
    std::size_t size;  // decompressed
};

// The interface built with the executable (generated at build time).
std::span<const EmbeddedFile> embedded_ui_files();

// The file that answers a request for `path`: the file of that path, else the path plus
// ".html", else "/index.html", so that every interface route loads the interface. Nothing only
// when the table holds no "/index.html" either.
const EmbeddedFile* find_builtin_file(std::span<const EmbeddedFile> files, std::string_view path);

// Throws std::runtime_error when the stored bytes do not decompress to the stored size.
std::string decompress(const EmbeddedFile& file);

}  // namespace velmora
