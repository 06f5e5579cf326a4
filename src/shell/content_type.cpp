/*
 * Picks the Content-Type of a path by looking up its lowercased extension in a fixed table.
 */
#include "shell/content_type.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace velmora {
namespace {

struct Type {
    std::string_view extension;
    std::string_view content_type;
};

// Extensions are stored in lower case without the dot, as the lookup compares them exactly.
constexpr Type kTypes[] = {
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"gif", "image/gif"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"pdf", "application/pdf"},
    {"txt", "text/plain; charset=utf-8"},
};

}  // namespace

std::string_view content_type_for(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot counts only after the last slash: "/v1.2/readme" has no extension, while
    // "/img/Photo.PNG" gives "png".
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string extension(path.substr(dot + 1));
        // Taking unsigned char matters, since std::tolower is undefined for negative values other
        // than EOF.
        std::ranges::transform(extension, extension.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const Type& type : kTypes)
            if (type.extension == extension) return type.content_type;
    }
    // Also reached by a name ending in a dot, whose empty extension matches no entry.
    return "application/octet-stream";
}

}  // namespace velmora
