#pragma once

#include <webkit2/webkit2.h>

#include "commands/command_table.h"

namespace velmora {

// Answers the `ipc` messages of `view`'s page: each message runs its command on a worker
// thread and its promise is settled back on the main loop. Messages are accepted only while
// the view shows our own interface, and only from its top frame.
void connect_bridge(WebKitWebView* view, WebKitUserContentManager* manager,
                    const CommandTable& commands);

}  // namespace velmora
