// velmora-cloud: the local stand-in of Velmora's cloud service, for development and tests.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <pthread.h>

#include "server.h"

namespace {

// Returns the exit status for a wrong command line, so main can print and leave in one statement.
// The default seed folder is joined to the text around it at compile time, so its macro must be a
// string literal.
int usage(const char* message) {
    std::cerr
        << "velmora-cloud: " << message << "\n"
        << "usage: velmora-cloud --data-dir DIR [--port N] [--seed-dir DIR] [--fault SPEC]...\n"
        << "  --port N      loopback port to listen on; 0 (default) picks a free one\n"
        << "  --data-dir    folder of the account database (created when missing)\n"
        << "  --seed-dir    folder of the seed data (default " VELMORA_CLOUD_SEED_DIR ")\n"
        << "  --fault METHOD:PATH=KIND   for tests: stage a failure on one route, e.g.\n"
        << "                POST:/api/diagnosis/=502, GET:/api/auth/me=hang or =close\n"
        << "                (repeatable; see faults.h)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    velmora::cloud::ServerOptions options;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The comma operator drops usage's 2, so asking for help prints the same text but exits
        // with 0.
        if (arg == "--help" || arg == "-h") return usage("the local stand-in cloud service"), 0;
        // Every remaining option takes a value, so this runs before the name is looked at; an
        // unknown option in last place is reported as missing its value.
        if (i + 1 >= argc) return usage(("missing value for " + arg).c_str());
        std::string value = argv[++i];
        if (arg == "--port") {
            char* end = nullptr;
            long parsed = std::strtol(value.c_str(), &end, 10);
            // Trailing characters, as in "80x", and numbers outside 0 to 65535 are refused before
            // the cast to int.
            if (*end != '\0' || parsed < 0 || parsed > 65535) return usage("bad --port");
            port = static_cast<int>(parsed);
        } else if (arg == "--data-dir") {
            options.data_dir = value;
        } else if (arg == "--seed-dir") {
            options.seed_dir = value;
        } else if (arg == "--fault") {
            std::string error;
            auto fault = velmora::cloud::parse_fault(value, error);
            if (!fault) return usage(error.c_str());
            options.faults.push_back(*fault);
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }
    if (options.data_dir.empty()) return usage("--data-dir is required");

    // Termination signals are taken by one thread that stops the server; every other thread,
    // the server's workers included, inherits the blocked mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Must come before the server is built, because threads copy the mask when they start. sigwait
    // also needs the signals blocked, or their default action would end the process.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        velmora::cloud::CloudServer server(options);
        int bound = server.bind(port);
        // Prints the bound port, not the requested one, since with 0 it's known only now.
        // std::endl flushes, so a program reading the output through a pipe sees the line at once.
        std::cout << "velmora-cloud listening on http://127.0.0.1:" << bound << "/api" << std::endl;
        std::thread watcher([&] {
            int signal = 0;
            sigwait(&stop_signals, &signal);
            server.stop();
        });
        server.run();
        // The server can also stop on its own (a failed accept); let the watcher go then.
        pthread_kill(watcher.native_handle(), SIGTERM);
        // The watcher uses `server` and `stop_signals` by reference, so it must end before they go
        // out of scope; destroying a thread that wasn't joined would terminate the process.
        watcher.join();
    } catch (const std::exception& e) {
        std::cerr << "velmora-cloud: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
