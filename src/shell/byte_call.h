#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Bytes from the page (a card picture, a built PDF) reach the host as the body of a POST to
//   velmora://localhost/ipc/<command>?<percent-encoded JSON of the other arguments>
// rather than as a JSON number array over the bridge; the body becomes the command's
// "fileBytes" argument.
struct ByteCall {
    std::string command;
    std::string args;  // JSON text, "{}" when the address carries none
};

// The largest body taken: above the 20 MB card picture rule with room to spare.
constexpr std::size_t kMaxByteCallBody = 32 * 1024 * 1024;

// The call an address names; nothing when it is not such an address (other host, other path,
// a command name that is not one plain word, a query that does not decode).
std::optional<ByteCall> parse_byte_call(std::string_view uri);

// Whether an Origin header names our own page. A sandboxed frame says "null", any other page its
// own origin; neither may reach the commands.
bool is_app_origin(std::string_view origin);

}  // namespace velmora
