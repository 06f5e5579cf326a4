#pragma once

#include <webkit2/webkit2.h>

#include <future>
#include <optional>
#include <ostream>
#include <string>

namespace velmora {

// Why a sandbox cannot start here, or nothing when it can, once bubblewrap has answered.
using SandboxCheck = std::shared_future<std::optional<std::string>>;

// Asks bubblewrap on a thread of its own: the answer takes some 40 ms, which the window's start
// spends on its own work meanwhile instead of waiting for it before the page can load.
SandboxCheck check_sandbox();

// Runs the page's web processes in WebKit's bubblewrap sandbox: they see the system's files
// read-only (the fonts among them) and nothing of the user's home beyond what WebKit itself
// lends them. Where bubblewrap cannot start (not installed, or a container without user
// namespaces) the page runs as before, and `log` gets one line that says so. Must be called
// before the context starts its first web process; waits for `check` if it has not answered.
void enable_sandbox(WebKitWebContext* context, const SandboxCheck& check, std::ostream& log);

}  // namespace velmora
