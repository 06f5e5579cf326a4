#pragma once

#include <string>

namespace velmora {

// This computer's host name, as the activity log names the seat; "unknown host" without one.
std::string host_name();

// The operating-system account this process runs as; its number when it has no name.
std::string os_user_name();

}  // namespace velmora
