/*
 * Sends commands to the command table as JSON text and checks what is accepted, what is refused
 * and what is left behind. Each test builds its own Clinic, so nothing stored by one test reaches
 * another. Commands go by name through the Clinic's call and error helpers, or straight through
 * the dispatch of a CommandTable made on its database, and a later command such as
 * get_patient_count shows what was really written. The table of refusals compares complete error
 * texts, so rewording a message means changing the cases with it. The last test shares one table
 * between threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "commands/clinic_commands.h"
#include "lib/startup.h"
#include "test_support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
using testing::Clinic;

// Whole vectors are compared, so a command that is added, dropped, renamed or merely moved fails
// here until the list follows. The table is filled by add_clinic_commands alone, which leaves
// other registrations out of the comparison.
TEST(Commands, the_clinic_commands_are_registered_in_order) {
    Clinic clinic;
    CommandTable table;
    add_clinic_commands(table, clinic.db(), testing::audit_session());
    const auto names = table.names();
    const std::vector<std::string> expected{"list_patients",
                                            "list_patient_summaries",
                                            "create_patient",
                                            "get_patient",
                                            "update_patient",
                                            "delete_patient",
                                            "get_patient_count",
                                            "get_data_version",
                                            "list_visits",
                                            "list_visit_summaries",
                                            "get_visit",
                                            "create_visit",
                                            "delete_visit",
                                            "save_diagnosis_to_visit",
                                            "save_treatment_plan_snapshot",
                                            "create_treatment_plan",
                                            "update_treatment_plan",
                                            "get_active_plan",
                                            "list_patient_plans",
                                            "list_plan_sessions",
                                            "list_sessions_in_range",
                                            "list_next_sessions",
                                            "list_coverage_records",
                                            "get_patient_coverage_records",
                                            "complete_session",
                                            "uncomplete_session",
                                            "supersede_plan",
                                            "reschedule_session",
                                            "delete_session",
                                            "add_plan_session",
                                            "update_visit_billing",
                                            "save_insurance_card",
                                            "get_insurance_card_path",
                                            "save_claim_file",
                                            "save_patient_file_bytes",
                                            "list_claim_files",
                                            "delete_claim_file",
                                            "read_claim_file",
                                            "open_claim_folder",
                                            "get_clinic_profile",
                                            "upsert_clinic_profile",
                                            "list_backups",
                                            "restore_backup"};
    EXPECT_EQ(names, expected);
}

TEST(Commands, undecodable_arguments_are_refused_before_anything_runs) {
    Clinic clinic;
    // Arguments are kept as raw text because some cases, such as the repeated key 'weeks' or
    // malformed JSON, cannot be held in a parsed json value.
    struct Case {
        const char* command;
        const char* args;
        const char* error;
    };
    // Number cases sit one step outside the range: 2147483648 is one above the largest signed
    // 32-bit value, -2147483649 one below the smallest, and 256 and -1 lie just beyond the two
    // ends of a byte. A fraction and a string in place of an array are refused with the same texts
    // as the range errors.
    const std::vector<Case> cases{
        {"get_patient", "{}", "invalid args for command get_patient: argument 'id' is missing"},
        {"get_patient", R"({"id":7})",
         "invalid args for command get_patient: argument 'id' must be text"},
        {"create_patient", R"({"data":{"dob":"1990-01-01"}})",
         "invalid args for command create_patient: argument 'data': field 'name' is missing"},
        {"create_patient", R"({"data":{"name":"A","phone":5}})",
         "invalid args for command create_patient: argument 'data': field 'phone' must be text"},
        {"create_patient", R"({"data":"A"})",
         "invalid args for command create_patient: argument 'data' must be an object"},
        {"reschedule_session",
         R"({"sessionId":"s","scheduledDate":"2025-01-01","durationMin":2147483648})",
         "invalid args for command reschedule_session: argument 'durationMin' must be a whole "
         "number within 32 bits"},
        {"reschedule_session",
         R"({"sessionId":"s","scheduledDate":"2025-01-01","durationMin":1.5})",
         "invalid args for command reschedule_session: argument 'durationMin' must be a whole "
         "number within 32 bits"},
        {"create_visit", R"({"data":{"patient_id":"p","date":"d","pain_scale_pre":-2147483649}})",
         "invalid args for command create_visit: argument 'data': field 'pain_scale_pre' must be a "
         "whole number within 32 bits"},
        {"save_patient_file_bytes", R"({"patientId":"p","filename":"f","fileBytes":[0,256]})",
         "invalid args for command save_patient_file_bytes: argument 'fileBytes' must be an array "
         "of whole numbers from 0 to 255"},
        {"save_patient_file_bytes", R"({"patientId":"p","filename":"f","fileBytes":[-1]})",
         "invalid args for command save_patient_file_bytes: argument 'fileBytes' must be an array "
         "of whole numbers from 0 to 255"},
        {"save_patient_file_bytes", R"({"patientId":"p","filename":"f","fileBytes":"AAEC"})",
         "invalid args for command save_patient_file_bytes: argument 'fileBytes' must be an array "
         "of whole numbers from 0 to 255"},
        {"save_patient_file_bytes", R"({"patientId":"p","filename":"f"})",
         "invalid args for command save_patient_file_bytes: argument 'fileBytes' is missing"},
        {"create_treatment_plan", R"({"data":{"weeks":1,"weeks":2}})",
         "invalid args for command create_treatment_plan: duplicate field 'weeks'"},
        {"get_patient", "[1]", "invalid args for command get_patient: arguments must be an object"},
        {"no_such_command", "{}", "unknown command: no_such_command"},
    };
    // The argument text is printed on failure because several rows share one command name.
    for (const auto& c : cases) EXPECT_EQ(clinic.error(c.command, c.args), c.error) << c.args;
    // Nesting under an ignored key is read up to a depth no record needs, and refused beyond.
    const auto nested = [](int levels) {
        // The enclosing object counts as the first level, so one bracket pair fewer than levels
        // goes inside it: nested(3) gives {"id":"x","extra":[[]]}. Levels must be at least 2,
        // since 1 would leave "extra" without a value and the text would not parse.
        return R"({"id":"x","extra":)" + std::string(levels - 1, '[') +
               std::string(levels - 1, ']') + "}";
    };
    // No patient has the id "x", so accepted arguments show up as a null answer. Together, 32
    // passing and 33 failing fix the limit exactly.
    EXPECT_TRUE(clinic.call("get_patient", nlohmann::json::parse(nested(32))).is_null());
    EXPECT_EQ(clinic.error("get_patient", nested(33)),
              "invalid args for command get_patient: arguments nest deeper than 32 levels");
    // What follows the prefix for malformed JSON is left open, so only the prefix is looked for.
    EXPECT_NE(
        clinic.error("get_patient", "{not json").find("invalid args for command get_patient: "),
        std::string::npos);
    // The create_patient rows would have raised this count and the save_patient_file_bytes rows
    // could have made the folder, had one of them run before its arguments were checked.
    EXPECT_EQ(clinic.call("get_patient_count"), 0);
    EXPECT_FALSE(std::filesystem::exists(clinic.dir() / "claims"));
}

// Unknown keys are placed at both levels, "extra" beside data and "colour" inside it, because each
// level is decoded separately from the caller's view. A null for the optional time must come back
// as null.
TEST(Commands, unknown_keys_and_nulls_for_optional_arguments_are_accepted) {
    Clinic clinic;
    const std::string patient = clinic.new_patient();
    const json visit = clinic.call(
        "create_visit",
        {{"data",
          {{"patient_id", patient}, {"date", "2025-01-01"}, {"time", nullptr}, {"colour", "blue"}}},
         {"extra", true}});
    EXPECT_TRUE(visit["time"].is_null());
    EXPECT_TRUE(clinic.call("get_patient", {{"id", "unknown"}}).is_null());
}

// These arguments decode properly, so the command gets past the checks tested above and fails on a
// patient that was never stored. The count afterwards shows that commands still run after three
// failures in a row.
TEST(Commands, a_failed_command_releases_the_lock_for_the_next) {
    Clinic clinic;
    for (int i = 0; i < 3; ++i)
        clinic.error("create_visit", R"({"data":{"patient_id":"missing","date":"2025-01-01"}})");
    EXPECT_EQ(clinic.call("get_patient_count"), 0);
}

TEST(Commands, calls_from_many_threads_are_serialised_by_the_database_lock) {
    Clinic clinic;
    const CommandTable commands = make_command_table(clinic.db());
    std::vector<std::thread> workers;
    // Atomic because the four workers may add to it at the same moment; the expectation itself is
    // checked on the main thread after the joins.
    std::atomic<int> failures{0};
    // Each worker gets its own copy of w, since the loop goes on changing it while the threads
    // run; everything else is shared by reference.
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < 50; ++i) {
                const auto name = "P" + std::to_string(w) + "-" + std::to_string(i);
                // Names run from P0-0 to P3-49, so each creation is distinguishable, and the
                // listing after it makes reads overlap with the other workers' writes.
                if (!commands.dispatch("create_patient", R"({"data":{"name":")" + name + "\"}}").ok)
                    ++failures;
                if (!commands.dispatch("list_patients", "{}").ok) ++failures;
            }
        });
    // The joins must come before the checks and before the table goes out of scope, because the
    // workers still refer to both it and the counter.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(failures, 0);
    // Four workers times 50 creations; a lower count would mean that a write reported as ok was
    // lost.
    EXPECT_EQ(clinic.call("get_patient_count"), 200);
}

}  // namespace
}  // namespace velmora
