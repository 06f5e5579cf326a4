#pragma once

#include "commands/command_table.h"
#include "lib/startup.h"

namespace velmora {

// Opens the main window on the built-in interface and runs the event loop until it is closed.
// Understands `--automation` (control by WebKitWebDriver) among argc/argv. Returns the
// process's exit status; a shell that cannot start prints why and returns non-zero.
int run_window(AppState& state, const CommandTable& commands, int argc, char** argv);

}  // namespace velmora
