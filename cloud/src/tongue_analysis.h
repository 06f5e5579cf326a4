#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace velmora::cloud {

// Reads a tongue photograph's colours: the body colour, the coating and the moisture, in the
// terms of the intake form ("淡红", "薄白", "适中" ...), from the centre of the picture, where
// a tongue photograph has the tongue. 422 when the bytes are not a picture it can decode.
nlohmann::json analyze_tongue(const std::string& image_bytes);

}  // namespace velmora::cloud
