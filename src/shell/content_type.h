#pragma once

#include <string_view>

namespace velmora {

// The Content-Type for a served file, from its extension (any case); unknown ones are served
// as bytes.
std::string_view content_type_for(std::string_view path);

}  // namespace velmora
