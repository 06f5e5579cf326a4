#pragma once

#include <filesystem>

#include "commands/command_table.h"

namespace velmora {

// Opens the main window on the built-in interface, with its web data under `data_dir`, and runs the
// event loop until it is closed. Understands `--automation` (control by WebKitWebDriver) among
// argc/argv. Returns the process's exit status; a shell that cannot start prints why and returns
// non-zero.
int run_window(const std::filesystem::path& data_dir, const CommandTable& commands, int argc,
               char** argv);

}  // namespace velmora
