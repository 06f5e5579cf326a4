#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "db/backup.h"
#include "db/connection.h"
#include "db/migrations.h"
#include "lib/startup.h"
#include "test_support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
using testing::Clinic;
using testing::scalar;
using testing::TempDir;
using testing::TestPractice;

TEST(PostgresParameters, numbered_and_bare_marks_become_dollar_numbers_outside_quotes) {
    struct Case {
        const char* sql;
        const char* expected;
        int parameters;
    };
    const Case cases[] = {
        {"SELECT 1", "SELECT 1", 0},
        {"WHERE id = ?1 AND patient_id = ?12", "WHERE id = $1 AND patient_id = $12", 12},
        {"SET a = ?, b = ? WHERE id = ?", "SET a = $1, b = $2 WHERE id = $3", 3},
        {"VALUES (?3, ?, ?1)", "VALUES ($3, $4, $1)", 4},
        {"WHERE note = 'who? ''me?''' AND id = ?1", "WHERE note = 'who? ''me?''' AND id = $1", 1},
        {R"(SELECT "odd?name" FROM t WHERE x = ?)", R"(SELECT "odd?name" FROM t WHERE x = $1)", 1},
        {"SELECT 1 -- why?\nWHERE x = ?2", "SELECT 1 -- why?\nWHERE x = $2", 2},
        {"WHERE note = 'never closed ?", "WHERE note = 'never closed ?", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        int parameters = -1;
        EXPECT_EQ(postgres_parameters(c.sql, parameters), c.expected);
        EXPECT_EQ(parameters, c.parameters);
    }
}

// Two seats on one practice, each with its own connection and commands, as two computers.
struct TwoSeats {
    TwoSeats() : practice(dir.path()), first(practice.open()), second(practice.open()) {
        // Both start together: the migration runs once, under the practice's lock.
        std::thread other([&] {
            auto lock = second->lock();
            migrate(*second);
        });
        {
            auto lock = first->lock();
            migrate(*first);
        }
        other.join();
        first_commands = make_command_table(*first);
        second_commands = make_command_table(*second);
    }

    json call(CommandTable& commands, const std::string& name, const json& args) {
        const Reply reply = commands.dispatch(name, args.dump());
        EXPECT_TRUE(reply.ok) << name << ": " << reply.text;
        return reply.ok ? json::parse(reply.text) : json();
    }

    TempDir dir;
    TestPractice practice;
    std::unique_ptr<Database> first, second;
    CommandTable first_commands, second_commands;
};

TEST(ClinicServer, two_seats_starting_together_migrate_once) {
    TwoSeats seats;
    EXPECT_TRUE(schema_is_current(*seats.first));
    EXPECT_EQ(scalar(*seats.second, "SELECT count(*) FROM patients"), "0");
}

TEST(ClinicServer, two_seats_starting_plans_for_one_patient_at_once_leave_one_active_plan) {
    TwoSeats seats;
    const std::string patient =
        seats.call(seats.first_commands, "create_patient", {{"data", {{"name", "Li Wei"}}}})["id"];
    const std::string visit =
        seats.call(seats.first_commands, "create_visit",
                   {{"data", {{"patient_id", patient}, {"date", "2025-03-03"}}}})["id"];
    const json plan = {{"data",
                        {{"patient_id", patient},
                         {"created_visit_id", visit},
                         {"started_on", "2025-03-03"},
                         {"weeks", 4},
                         {"acupuncture_cadence", 2},
                         {"herb_cadence_days", 7}}}};
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::barrier start(2);
        Reply first_reply, second_reply;
        std::thread other([&] {
            start.arrive_and_wait();
            second_reply = seats.second_commands.dispatch("create_treatment_plan", plan.dump());
        });
        start.arrive_and_wait();
        first_reply = seats.first_commands.dispatch("create_treatment_plan", plan.dump());
        other.join();
        ASSERT_TRUE(first_reply.ok) << first_reply.text;
        ASSERT_TRUE(second_reply.ok) << second_reply.text;
        ASSERT_EQ(
            scalar(*seats.first, "SELECT count(*) FROM treatment_plans WHERE status = 'active'"),
            "1");
    }
    // Every plan kept its sessions whole: 4 weeks of 2 treatments (no formula, no refills).
    EXPECT_EQ(scalar(*seats.second, "SELECT count(*) FROM plan_sessions"),
              std::to_string(2 * kRounds * 8));
    EXPECT_EQ(seats.call(seats.second_commands, "verify_audit_log", json::object())["ok"], true);
}

TEST(ClinicServer, a_practice_on_the_server_restores_no_copies_of_this_computer) {
    Clinic clinic;
    if (clinic.practice().engine() != Engine::postgres)
        GTEST_SKIP() << "runs against a server (host_tests_on_postgres)";
    EXPECT_EQ(clinic.error("restore_backup", R"({"kind":"daily","filename":"x.db"})"),
              kServerBackupsMessage);
}

}  // namespace
}  // namespace velmora
