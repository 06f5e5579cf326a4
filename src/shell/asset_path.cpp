/*
 * Turns the path of a card request into a file inside the cards folder, or nothing. The text is
 * decoded once, checked as a path, then resolved on disk, and the containment test compares the
 * two resolved paths.
 */
#include "shell/asset_path.h"

#include <string>

namespace velmora {
namespace fs = std::filesystem;

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Two digits must follow: "%4" is refused, while "%2F" gives 2 * 16 + 15 = 47, a
            // slash.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::optional<fs::path> card_file_for(const fs::path& cards_dir, std::string_view url_path) {
    // "/%2Fhome%2F…" as the interface encodes it, or a plain "/home/…": either way absolute.
    const auto decoded = percent_decode(url_path);
    if (!decoded) return std::nullopt;
    const fs::path requested(*decoded);
    if (!requested.is_absolute()) return std::nullopt;
    // Checked before canonical, which would resolve the ".." components and leave no trace of
    // them.
    for (const fs::path& part : requested)
        if (part == "..") return std::nullopt;

    std::error_code error;
    const fs::path file = fs::canonical(requested, error);
    if (error) return std::nullopt;
    // The folder is resolved as well; if it were reached through a link, its own files would
    // otherwise seem to lie outside.
    const fs::path cards = fs::canonical(cards_dir, error);
    if (error) return std::nullopt;
    const fs::path inside = file.lexically_relative(cards);
    // The comparison goes by whole components: against /data/cards, /data/cards2/a.png gives
    // ../cards2/a.png and is refused, where a plain prefix test would pass it. A lone "." is the
    // folder itself.
    if (inside.empty() || *inside.begin() == ".." || inside == ".") return std::nullopt;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    return file;
}

}  // namespace velmora
