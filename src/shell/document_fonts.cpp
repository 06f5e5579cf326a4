/*
 * Maps two fixed request paths to installed font files.
 */
#include "shell/document_fonts.h"

#include <array>
#include <utility>

namespace velmora {

std::optional<std::filesystem::path> document_font_for(std::string_view url_path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kFonts{{
        {"/fonts/cjk.ttf", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"},
        {"/fonts/symbols.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
    }};
    // The whole address must match, including case; whether the font file exists is not checked
    // here, so the caller must handle a missing one.
    for (const auto& [address, file] : kFonts)
        if (url_path == address) return std::filesystem::path(file);
    return std::nullopt;
}

}  // namespace velmora
