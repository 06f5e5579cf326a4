#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "commands/command_table.h"
#include "shell/sandbox.h"

namespace velmora {

class SingleInstance;

// What the shell reads from the command line for itself.
struct ShellOptions {
    bool automation = false;  // --automation: WebKitWebDriver controls the window
    SandboxCheck sandbox;     // asked at once, answered by the time the page's processes start
};

// Connects to the display and takes the shell's own options out of argc/argv. Nothing, after a
// line on standard error, when there is no display or an option is unknown.
std::optional<ShellOptions> init_shell(int& argc, char**& argv);

// Opens the main window on the built-in interface, with its web data under `data_dir`, and runs
// the event loop until it is closed; `instance` raises the window when a later start asks.
// The page starts loading first, so that WebKit's processes start while `prepare` opens the
// data (and fills `commands`, which nothing reads before it returns); the window shows after.
// When `prepare` throws, a dialog says why and offers to try again; what it throws last goes
// to the caller, and the window never shows. `drawn` is called once the
// page has drawn its first frame (or has failed to, or a few seconds have passed), for work that
// must not delay it. Returns the exit status.
int run_window(const ShellOptions& options, const std::filesystem::path& data_dir,
               const CommandTable& commands, SingleInstance& instance,
               const std::function<void()>& prepare, std::function<void()> drawn);

}  // namespace velmora
