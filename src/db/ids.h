#pragma once

#include <chrono>
#include <string>

namespace velmora {

// A random version-4 UUID in canonical lower-case form.
std::string new_id();

// A UTC instant as RFC 3339 with a +00:00 offset and the shortest exact fraction
// (none, 3, 6 or 9 digits): 2025-03-04T15:26:07.123456+00:00.
std::string rfc3339(std::chrono::system_clock::time_point when);
inline std::string now_timestamp() {
    return rfc3339(std::chrono::system_clock::now());
}

}  // namespace velmora
