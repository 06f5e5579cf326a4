#include <malloc.h>

#include <cstring>
#include <iostream>

#include "lib/startup.h"
#include "shell/single_instance.h"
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

// The window: GTK first, then the one-process-per-folder check, and only then the backup and
// the database, while the page starts loading.
int run_window_process(int argc, char** argv) {
    // Replies of megabytes (a long patient list, a card photo) are built and dropped call after
    // call. Kept in the heap, their memory is ready for the next one; mapped afresh each time,
    // its pages cost a fault each, as much again as building the reply.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    const auto options = init_shell(argc, argv);
    if (!options) return 1;
    try {
        const auto data_dir = prepare_data_dir();
        SingleInstance instance(data_dir);
        switch (instance.outcome()) {
            case SingleInstance::Outcome::RaisedOther:
                return 0;
            case SingleInstance::Outcome::HeldElsewhere:
                std::cerr << "Velmora is already running on " << data_dir.string() << '\n';
                return 1;
            case SingleInstance::Outcome::Primary:
                break;
        }
        AppState state;
        CommandTable commands;
        return run_window(*options, data_dir, commands, instance, [&] {
            state = open_data_store(data_dir);
            commands = make_command_table(*state.db);
        });
    } catch (const StartupError& error) {
        std::cerr << error.what() << '\n';
    } catch (const std::system_error& error) {
        std::cerr << "Failed to lock the data folder: " << error.what() << '\n';
    }
    return 1;
}

}  // namespace

int run(int argc, char** argv) {
    const bool invoking = argc >= 2 && std::strcmp(argv[1], "--invoke") == 0;
    if (!invoking) return run_window_process(argc, argv);
    if (argc < 3 || argc > 4) return usage();

    AppState state;
    try {
        state = run_startup_hook();
    } catch (const StartupError& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    const CommandTable commands = make_command_table(*state.db);
    return invoke(commands, argv[2], argc == 4 ? argv[3] : nullptr);
}

}  // namespace velmora
