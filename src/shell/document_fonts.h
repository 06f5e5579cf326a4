#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora {

// The font files the interface embeds in the PDF documents it writes, served from the
// installed font packages (fonts-droid-fallback, fonts-dejavu-core) rather than built into the
// executable: velmora://localhost/fonts/cjk.ttf and /fonts/symbols.ttf. Only those two
// addresses name a file; nothing of the request becomes part of a path.
std::optional<std::filesystem::path> document_font_for(std::string_view url_path);

}  // namespace velmora
