#include <cstring>
#include <iostream>

#include "lib/startup.h"
#include "shell/window.h"

namespace velmora {
namespace {

int usage() {
    std::cerr << "usage: velmora [--invoke COMMAND [JSON-ARGS]]\n";
    return 2;
}

// One command from the command line, through the same table the window's bridge uses.
int invoke(const CommandTable& commands, const char* name, const char* args) {
    const Reply reply = commands.dispatch(name, args ? args : "{}");
    (reply.ok ? std::cout : std::cerr) << reply.text << '\n';
    return reply.ok ? 0 : 1;
}

}  // namespace

int run(int argc, char** argv) {
    const bool invoking = argc >= 2 && std::strcmp(argv[1], "--invoke") == 0;
    if (invoking && (argc < 3 || argc > 4)) return usage();

    AppState state;
    try {
        state = run_startup_hook();
    } catch (const StartupError& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    const CommandTable commands = make_command_table(*state.db);
    if (invoking) return invoke(commands, argv[2], argc == 4 ? argv[3] : nullptr);

    return run_window(state.data_dir, commands, argc, argv);
}

}  // namespace velmora
