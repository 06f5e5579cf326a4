#pragma once

#include <string>

namespace velmora {

// A random version-4 UUID in canonical lower-case form.
std::string new_id();

}  // namespace velmora
