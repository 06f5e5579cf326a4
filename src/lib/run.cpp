#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "commands/server_commands.h"
#include "lib/batch.h"
#include "lib/startup.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

int usage() {
    std::cerr << "usage: velmora [--invoke COMMAND [JSON-ARGS] | --batch]\n";
    return 2;
}

// One command from the command line, through the same table the window's bridge uses.
int invoke(const CommandTable& commands, const char* name, const char* args) {
    const Reply reply = commands.dispatch(name, args ? args : "{}");
    (reply.ok ? std::cout : std::cerr) << reply.text << '\n';
    return reply.ok ? 0 : 1;
}

// The window's program lies beside this one in the build, and in the package's own folder
// once installed; it is found from this program's own path, never from PATH.
int open_window(char** argv) {
    std::error_code error;
    const fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
    for (const fs::path& program :
         {folder / "velmora-window", folder / VELMORA_WINDOW_FROM_BINDIR}) {
        if (::access(program.c_str(), X_OK) != 0) continue;
        ::execv(program.c_str(), argv);
        std::cerr << "Failed to start " << program.string() << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    std::cerr << "Failed to start the window: velmora-window is missing beside " << folder.string()
              << '\n';
    return 1;
}

}  // namespace

int run(int argc, char** argv) {
    const bool invoking = argc >= 2 && std::strcmp(argv[1], "--invoke") == 0;
    const bool batch = argc >= 2 && std::strcmp(argv[1], "--batch") == 0;
    if (!invoking && !batch) return open_window(argv);
    if (invoking ? argc < 3 || argc > 4 : argc != 2) return usage();

    // Where the practice is kept can be changed even while the configured server fails.
    if (invoking && is_server_command(argv[2])) {
        CommandTable settings;
        add_server_commands(settings, named_server());
        return invoke(settings, argv[2], argc == 4 ? argv[3] : nullptr);
    }

    AppState state;
    try {
        state = run_startup_hook();
    } catch (const StartupError& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    const CommandTable commands = make_command_table(*state.db);
    if (batch) {
        run_batch(commands, std::cin, std::cout);
        return 0;
    }
    return invoke(commands, argv[2], argc == 4 ? argv[3] : nullptr);
}

}  // namespace velmora
