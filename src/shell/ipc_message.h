#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

class IpcMessageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One message from the page: {"cmd": NAME, "args": {...}}. `args` views the raw JSON text of
// the arguments inside the message (or "{}" when absent), so that a photo's byte array goes on
// to the command's own decoder without being parsed twice.
struct IpcMessage {
    std::string cmd;
    std::string_view args;
};

// Throws IpcMessageError when the text is not such an object.
IpcMessage parse_ipc_message(std::string_view text);

}  // namespace velmora
