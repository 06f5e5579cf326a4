#pragma once

#include <webkit2/webkit2.h>

#include <ostream>

namespace velmora {

// Runs the page's web processes in WebKit's bubblewrap sandbox: they see the system's files
// read-only (the fonts among them) and nothing of the user's home beyond what WebKit itself
// lends them. Where bubblewrap cannot start (not installed, or a container without user
// namespaces) the page runs as before, and `log` gets one line that says so. Must be called
// before the context starts its first web process.
void enable_sandbox(WebKitWebContext* context, std::ostream& log);

}  // namespace velmora
