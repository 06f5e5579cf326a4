#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "commands/command_table.h"

namespace velmora {

// Answers a POST of bytes to velmora://localhost/ipc/<command>?<args> (see byte_call.h): the
// body is read and the command run on a worker thread, and the request is answered on the main
// loop with the command's JSON result (200) or its error string (any other status). Only our own
// page may call, as on the bridge. Every answer carries the content `policy`, which outlives it.
void answer_byte_call(WebKitURISchemeRequest* request, const CommandTable& commands,
                      const std::string& policy);

}  // namespace velmora
