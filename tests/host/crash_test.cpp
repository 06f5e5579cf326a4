#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "commands/clinic_commands.h"
#include "db/backup.h"
#include "lib/startup.h"
#include "models/dates.h"
#include "test_support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
using testing::scalar;
using testing::scalar_in;
using testing::TempDir;
namespace fs = std::filesystem;

// Four weeks of three sessions and a weekly refill.
constexpr int kSessionsPerPlan = 16;

int rounds() {
    const char* text = std::getenv("VELMORA_CRASH_ROUNDS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : 30;
}

// Days long past, a block of them for each round: the copies the writer's copier takes.
std::chrono::system_clock::time_point copy_day(int round, int copy) {
    using namespace std::chrono;
    return system_clock::now() - days(3000) + days(round * 100 + copy);
}

// The writer: starts like the app, then writes patients, visits and plans until it is killed,
// writing "patient ID" or "plan ID" to `out` once each write has been acknowledged. Meanwhile a
// thread takes day after day's copy, as the window does in the background, so that kills land
// in the middle of copies too.
[[noreturn]] void write_until_killed(int out, int round) {
    try {
        AppState state = run_startup_hook();
        std::jthread copier([data = state.data_dir, round](const std::stop_token& stop) {
            std::ostringstream log;
            for (int copy = 0; copy < 100 && !stop.stop_requested(); ++copy)
                take_daily_backup(data, copy_day(round, copy), log, stop);
        });
        CommandTable table;
        add_clinic_commands(table, *state.db, testing::audit_session());
        const auto ack = [out](const std::string& line) {
            const std::string text = line + "\n";
            if (::write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                _exit(4);
        };
        const auto call = [&table](const char* name, const json& args) {
            const Reply reply = table.dispatch(name, args.dump());
            if (!reply.ok) _exit(3);
            return json::parse(reply.text);
        };
        for (;;) {
            const std::string patient =
                call("create_patient", {{"data", {{"name", "Crash"}}}})["id"];
            ack("patient " + patient);
            const std::string visit =
                call("create_visit",
                     {{"data", {{"patient_id", patient}, {"date", "2025-03-03"}}}})["id"];
            const std::string plan =
                call("create_treatment_plan", {{"data",
                                                {{"patient_id", patient},
                                                 {"created_visit_id", visit},
                                                 {"started_on", "2025-03-03"},
                                                 {"weeks", 4},
                                                 {"acupuncture_cadence", 3},
                                                 {"herb_cadence_days", 7},
                                                 {"formula_json", "{}"}}}})["id"];
            ack("plan " + plan);
        }
    } catch (...) {
        _exit(2);
    }
}

std::string quoted_list(const std::set<std::string>& ids) {
    std::string list;
    for (const auto& id : ids) list += (list.empty() ? "'" : ",'") + id + "'";
    return list;
}

TEST(Crash, killed_writers_and_copies_lose_no_acknowledged_row_and_leave_every_copy_sound) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    ASSERT_EQ(setenv("VELMORA_DATA_DIR", data.c_str(), 1), 0);
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::set<std::string> patients, plans;
    run_startup_hook();  // a database to copy, even if the first writer dies before making one

    for (int round = 0; round < rounds(); ++round) {
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(channel[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);  // the writer's backup lines
            write_until_killed(channel[1], round);
        }
        ::close(channel[1]);
        // Anywhere from the writer's own start-up to a few dozen writes in.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(500, 150000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << status;

        std::string received;
        char buffer[4096];
        while (const ssize_t n = ::read(channel[0], buffer, sizeof buffer)) {
            if (n < 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(channel[0]);
        received.erase(received.rfind('\n') + 1);  // a line cut short was never acknowledged
        std::istringstream lines(received);
        for (std::string kind, id; lines >> kind >> id;)
            (kind == "patient" ? patients : plans).insert(id);

        SCOPED_TRACE("round " + std::to_string(round));
        // Every copy under its final name is whole: a kill mid-copy leaves only scratch files.
        for (const char* kind : {"daily", "weekly"}) {
            if (!fs::exists(data / "backups" / kind)) continue;
            for (const auto& entry : fs::directory_iterator(data / "backups" / kind)) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with(".")) continue;
                EXPECT_EQ(scalar_in(entry.path(), "PRAGMA integrity_check"), "ok") << name;
            }
        }

        // The next start and its copy, of whatever the crash left.
        AppState state = run_startup_hook();
        const auto today = std::chrono::system_clock::now();
        const fs::path copy =
            data / "backups" / "daily" /
            ("tcm_patients_" + format_date(std::chrono::floor<std::chrono::days>(today)) +
             ".db.zst");
        fs::remove(copy);
        std::ostringstream log;
        take_daily_backup(data, today, log);
        EXPECT_EQ(scalar(*state.db, "PRAGMA integrity_check"), "ok");
        ASSERT_TRUE(fs::exists(copy)) << log.str();
        EXPECT_EQ(scalar_in(copy, "PRAGMA integrity_check"), "ok");
        for (const auto& [what, sql] : std::vector<std::pair<std::string, std::string>>{
                 {"patients",
                  "SELECT count(*) FROM patients WHERE id IN (" + quoted_list(patients) + ")"},
                 {"plans", "SELECT count(*) FROM treatment_plans WHERE id IN (" +
                               quoted_list(plans) + ")"}}) {
            const std::size_t expected = what == "patients" ? patients.size() : plans.size();
            EXPECT_EQ(scalar(*state.db, sql), std::to_string(expected)) << what;
            EXPECT_EQ(scalar_in(copy, sql), std::to_string(expected)) << what << " in the copy";
        }
        // Never half a plan: every plan has its whole schedule.
        EXPECT_EQ(scalar(*state.db,
                         "SELECT count(*) FROM treatment_plans p WHERE (SELECT count(*) FROM "
                         "plan_sessions s WHERE s.plan_id = p.id) != " +
                             std::to_string(kSessionsPerPlan)),
                  "0");
        if (::testing::Test::HasFailure()) break;
    }
    unsetenv("VELMORA_DATA_DIR");
    EXPECT_GT(patients.size(), 0u);
}

}  // namespace
}  // namespace velmora
