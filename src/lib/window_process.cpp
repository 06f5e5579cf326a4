#include "lib/window_process.h"

#include <linux/ioprio.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "db/backup.h"
#include "db/offsite_copy.h"
#include "lib/startup.h"
#include "platform/identity.h"
#include "shell/single_instance.h"
#include "shell/window.h"

namespace velmora {

namespace {

// The calling thread runs only when the processor and the disk have nothing else to do: on two
// cores, even a niced copy of a large database took its share from the page's replies. Where the
// kernel refuses a class, the thread keeps a plain low priority.
void yield_to_everything() {
    const sched_param none{};
    if (::sched_setscheduler(0, SCHED_IDLE, &none) != 0)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    ::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0));
}

// The window's first seconds are its busiest: its code compiling, its first reads and drawings.
// The copies wait them out; a window closed meanwhile leaves them to the next start.
constexpr auto kCopiesAfterStart = std::chrono::seconds(3);

// Whether the window is still open after `wait`.
bool wait_unless_stopped(const std::stop_token& stop, std::chrono::seconds wait) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    return !woken.wait_for(lock, stop, wait, [&] { return stop.stop_requested(); });
}

}  // namespace

// GTK first, then the one-process-per-folder check, and only then the database, while the page
// starts loading; the day's copy and a due off-site copy a few seconds after the page has drawn.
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
        std::shared_ptr<OffsiteCopies> offsite;
        // Stopped and joined when the window has closed, before the database goes.
        std::jthread copies;
        return run_window(
            *options, data_dir, commands, instance,
            [&] {
                state = open_data_store(data_dir);
                offsite = make_offsite_copies(*state.db);
                commands = make_command_table(*state.db, Caller::window, offsite);
            },
            [&] {
                // A practice on the clinic server is copied by the server's own backups, and
                // what the other seats write there is heard, so that the window shows it; an
                // off-site archive is written from any seat.
                const bool daily = state.db->engine() == Engine::sqlite;
                if (!daily) state.db->listen_to_other_seats();
                copies = std::jthread([data_dir, daily, offsite](const std::stop_token& stop) {
                    if (!wait_unless_stopped(stop, kCopiesAfterStart)) return;
                    yield_to_everything();
                    if (daily)
                        take_daily_backup(data_dir, std::chrono::system_clock::now(), std::cerr,
                                          stop);
                    if (stop.stop_requested()) return;
                    try {
                        const Seat by{"scheduled copy (" + os_user_name() + ")", host_name()};
                        offsite->copy_if_due(by, std::chrono::system_clock::now(), stop);
                    } catch (const std::exception& failure) {
                        std::cerr << "[offsite] skipped: " << failure.what() << '\n';
                    }
                });
            });
    } catch (const StartupError& error) {
        std::cerr << error.what() << '\n';
    } catch (const std::system_error& error) {
        std::cerr << "Failed to lock the data folder: " << error.what() << '\n';
    }
    return 1;
}

}  // namespace velmora
