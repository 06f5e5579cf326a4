/*
 * Checks the activity log by running commands against a small practice and comparing the entries
 * they leave with what they did. Practice builds that clinic through five logged commands, so
 * tests can count on entries 1 to 5 and expect their own from 6 on. command_cases holds the
 * arguments and the expected entry for the commands, and one test walks that table, with a new
 * Practice for each command it runs. The other tests take one rule at a time: refused changes,
 * tampering, filters, repeated views and the name an entry is logged under.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <sstream>

#include "db/audit_log.h"
#include "db/backup.h"
#include "db/practice_archive.h"
#include "lib/startup.h"
#include "platform/identity.h"
#include "test_support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
using testing::Clinic;
using testing::refuse_with_trigger;
using testing::scalar;

// A clinic with one of everything a command can act on, each made through the commands.
struct Practice {
    // The order matters: the visits need the patient, the plan needs a visit, and the session
    // comes from the plan. The log then ends at seq 5: the patient is 1, the visits 2 and 3, the
    // plan 4 and the claim file 5, while listing the sessions adds nothing. Tests below rely on
    // these numbers, so another writing call here would shift them.
    Practice() {
        patient = clinic.call("create_patient",
                              {{"data", {{"name", "Li Wei"}, {"allergies", "none"}}}})["id"];
        visit = clinic.new_visit(patient);
        spare_visit = clinic.new_visit(patient, "2025-03-10");
        plan = clinic.call("create_treatment_plan", {{"data",
                                                      {{"patient_id", patient},
                                                       {"created_visit_id", visit},
                                                       {"started_on", "2025-03-03"},
                                                       {"weeks", 1},
                                                       {"acupuncture_cadence", 2},
                                                       {"herb_cadence_days", 7}}}})["id"];
        // Creating the plan also creates its sessions, so one can be picked from the list without
        // a writing command of its own.
        session = clinic.call("list_plan_sessions", {{"planId", plan}})[0]["id"];
        clinic.call("save_claim_file",
                    {{"patientId", patient}, {"filename", "claim.txt"}, {"content", "ISA*00*"}});
    }

    // On an empty log max gives null, which coalesce turns into 0, a value below the first entry's
    // seq. The helper scalar gives the number as text, hence the conversion.
    std::int64_t last_seq() {
        return std::stoll(scalar(clinic.db(), "SELECT coalesce(max(seq), 0) FROM audit_log"));
    }
    // The rows written through the connection so far; a server keeps no such count.
    std::optional<std::int64_t> total_changes() {
        // The lock is held while the raw handle is in use. SQLite counts from the opening of the
        // connection and includes rows written by triggers, so only the difference between two
        // readings means anything. Without a handle the result is empty and the callers leave out
        // their row checks.
        auto lock = clinic.db().lock();
        if (!clinic.db().handle()) return std::nullopt;
        return sqlite3_total_changes64(clinic.db().handle());
    }
    // Asks for 1000 entries, the most the command accepts, and keeps those newer than seq, so the
    // result is in the listing's order, newest first. It goes through a command itself, which
    // works only because list_audit_entries logs nothing.
    json entries_after(std::int64_t seq) {
        json entries = json::array();
        for (const auto& entry : clinic.call("list_audit_entries", {{"limit", 1000}}))
            if (entry["seq"].get<std::int64_t>() > seq) entries.push_back(entry);
        return entries;
    }

    Clinic clinic;
    std::string patient, visit, spare_visit, plan, session;
};

// The class decides what the table test demands. A command that writes must leave one entry; one
// that views must leave one entry and change no other row; one that reads must leave no entry and
// no changed row. A command marked outside is not run at all, only required to be listed.
enum class Effect { writes, views, reads, outside };

// One row of the table. The members are filled by position, so their order is part of how the rows
// below are written, and a row may stop early when the defaults fit: reads and outside rows mostly
// give just the effect and the arguments. The arguments come from a function because the ids in
// them exist only once a Practice has been built.
struct Case {
    Effect effect;
    std::function<json(Practice&)> args;
    const char* action = "";
    const char* record_kind = "";
    std::vector<std::string> fields;  // the changed fields, in the entry's order
    // Runs before the test notes the last seq and the row count, so whatever it writes or logs is
    // not held against the command. By default it does nothing.
    std::function<void(Practice&)> prepare = [](Practice&) {};
};

// Serves commands that take no arguments, and also the outside rows, whose arguments are never
// used because those commands are not run.
json none(Practice&) {
    return json::object();
}

// An archive of the practice as it is, written past the command so that the log it holds ends
// where the practice's does.
void write_archive(Practice& p) {
    export_practice_archive(p.clinic.db(), p.clinic.dir() / "in.velmora", {},
                            std::chrono::system_clock::now());
}

// Every command of the application, by what it does to the practice's data. A command missing
// here fails the test below, so a new writing command cannot arrive without its entry.
const std::map<std::string, Case>& command_cases() {
    using P = Practice;
    // Built on the first call and shared after that. The functions in it capture nothing and take
    // their ids from the Practice they are handed, so one table serves a new clinic for each
    // command.
    static const std::map<std::string, Case> cases{
        {"list_patients", {Effect::reads, none}},
        {"list_patient_summaries", {Effect::reads, none}},
        {"create_patient",
         {Effect::writes,
          [](P&) -> json {
              return {{"data", {{"name", "Zhang San"}, {"phone", "555-0101"}}}};
          },
          "created",
          "patient",
          {"name", "phone"}}},
        {"get_patient",
         {Effect::views,
          [](P& p) -> json {
              return {{"id", p.patient}};
          },
          "viewed", "patient"}},
        {"update_patient",
         {Effect::writes,
          [](P& p) -> json {
              // The name is sent unchanged, so only allergies may show up in the entry: a field
              // counts as changed by its value, not by being passed.
              return {{"id", p.patient},
                      {"data", {{"allergies", "penicillin"}, {"name", "Li Wei"}}}};
          },
          "updated",
          "patient",
          {"allergies"}}},
        {"delete_patient",
         {Effect::writes,
          [](P& p) -> json {
              // The patient still has visits, a plan and a claim file here, and the deletion must
              // nevertheless leave one entry. It lists the fields that held a value, name and
              // allergies; phone was never set and so is absent.
              return {{"id", p.patient}};
          },
          "deleted",
          "patient",
          {"name", "allergies"}}},
        {"get_patient_count", {Effect::reads, none}},
        {"get_data_version", {Effect::reads, none}},
        {"list_visits",
         {Effect::reads,
          [](P& p) -> json {
              return {{"patientId", p.patient}};
          }}},
        {"list_visit_summaries",
         {Effect::reads,
          [](P& p) -> json {
              return {{"patientId", p.patient}};
          }}},
        {"get_visit",
         {Effect::views,
          [](P& p) -> json {
              return {{"id", p.visit}};
          },
          "viewed", "visit"}},
        {"create_visit",
         {Effect::writes,
          [](P& p) -> json {
              return {{"data",
                       {{"patient_id", p.patient},
                        {"date", "2025-04-01"},
                        {"chief_complaint", "cough"}}}};
          },
          "created",
          "visit",
          {"date", "chief_complaint"}}},
        {"delete_visit",
         {Effect::writes,
          [](P& p) -> json {
              // Uses the spare visit because the plan points at the other one, and deleting that
              // is refused, as a later test checks.
              return {{"visitId", p.spare_visit}};
          },
          "deleted",
          "visit",
          {"date"}}},
        {"save_diagnosis_to_visit",
         {Effect::writes,
          [](P& p) -> json {
              // The entry names the field diagnosis, not the argument diagnosisJson, so the
              // expected list follows the log's names. The same holds for the treatment plan
              // snapshot below.
              return {{"visitId", p.visit}, {"diagnosisJson", R"({"patterns":[]})"}};
          },
          "updated",
          "visit",
          {"diagnosis"}}},
        {"save_treatment_plan_snapshot",
         {Effect::writes,
          [](P& p) -> json {
              return {{"visitId", p.visit}, {"treatmentJson", R"({"points":[]})"}};
          },
          "updated",
          "visit",
          {"treatment_plan"}}},
        {"create_treatment_plan",
         {Effect::writes,
          [](P& p) -> json {
              // The entry holds more than was passed: ends_on, status and sessions are worked out
              // by the command, yet are logged with the rest. The patient already has a plan from
              // the Practice constructor, and creating a second must still leave a single entry.
              return {{"data",
                       {{"patient_id", p.patient},
                        {"created_visit_id", p.visit},
                        {"started_on", "2025-04-07"},
                        {"weeks", 1},
                        {"acupuncture_cadence", 1},
                        {"herb_cadence_days", 7}}}};
          },
          "created",
          "plan",
          {"created_visit_id", "started_on", "ends_on", "status", "acupuncture_cadence",
           "herb_cadence_days", "sessions"}}},
        {"update_treatment_plan",
         {Effect::writes,
          [](P& p) -> json {
              return {{"data", {{"id", p.plan}, {"notes", "rest well"}}}};
          },
          "updated",
          "plan",
          {"notes"}}},
        {"get_active_plan",
         {Effect::reads,
          [](P& p) -> json {
              return {{"patientId", p.patient}};
          }}},
        {"list_patient_plans",
         {Effect::reads,
          [](P& p) -> json {
              return {{"patientId", p.patient}};
          }}},
        {"list_plan_sessions",
         {Effect::reads,
          [](P& p) -> json {
              return {{"planId", p.plan}};
          }}},
        {"list_sessions_in_range",
         {Effect::reads,
          [](P&) -> json {
              return {{"start", "2025-03-01"}, {"end", "2025-03-31"}};
          }}},
        {"list_next_sessions",
         {Effect::reads,
          [](P&) -> json {
              return {{"start", "2025-03-01"}, {"end", "2025-03-31"}};
          }}},
        {"list_coverage_records",
         {Effect::reads,
          [](P&) -> json {
              return {{"start", "2025-03-01"}, {"end", "2025-03-31"}};
          }}},
        {"get_patient_coverage_records",
         {Effect::reads,
          [](P& p) -> json {
              return {{"patientId", p.patient}};
          }}},
        {"complete_session",
         {Effect::writes,
          [](P& p) -> json {
              return {{"sessionId", p.session}};
          },
          "updated",
          "session",
          {"completed_at"}}},
        {"uncomplete_session",
         {Effect::writes,
          [](P& p) -> json {
              // The session has to be completed first, which prepare does; otherwise completed_at
              // would have nothing to lose and there would be no change to log. The entry for
              // completing it falls before the noted seq.
              return {{"sessionId", p.session}};
          },
          "updated",
          "session",
          {"completed_at"},
          [](P& p) {
              p.clinic.call("complete_session", {{"sessionId", p.session}});
          }}},
        {"supersede_plan",
         {Effect::writes,
          [](P& p) -> json {
              return {{"planId", p.plan}};
          },
          "updated",
          "plan",
          {"status"}}},
        {"reschedule_session",
         {Effect::writes,
          [](P& p) -> json {
              // All three values must differ from those the planned session already has, since a
              // field saved with its old value is left out of the entry.
              return {{"sessionId", p.session},
                      {"scheduledDate", "2025-05-05"},
                      {"scheduledTime", "10:30"},
                      {"durationMin", 45}};
          },
          "updated",
          "session",
          {"scheduled_date", "scheduled_time", "duration_min"}}},
        {"delete_session",
         {Effect::writes,
          [](P& p) -> json {
              // A deletion lists the fields the session held. It was never completed, so
              // completed_at is not among them.
              return {{"sessionId", p.session}};
          },
          "deleted",
          "session",
          {"plan_id", "kind", "scheduled_date", "scheduled_time", "duration_min"}}},
        {"add_plan_session",
         {Effect::writes,
          [](P& p) -> json {
              // No time and no duration are passed. The entry has no scheduled_time, because an
              // empty field is not logged, but it does have duration_min, which the command fills
              // in.
              return {{"planId", p.plan},
                      {"patientId", p.patient},
                      {"kind", "acupuncture"},
                      {"scheduledDate", "2025-06-01"}};
          },
          "created",
          "session",
          {"plan_id", "kind", "scheduled_date", "duration_min"}}},
        {"update_visit_billing",
         {Effect::writes,
          [](P& p) -> json {
              return {{"visitId", p.visit}, {"data", {{"cpt_codes", "97810"}}}};
          },
          "updated",
          "visit",
          {"cpt_codes"}}},
        {"save_insurance_card",
         {Effect::writes,
          [](P& p) -> json {
              return {{"patientId", p.patient},
                      {"side", "front"},
                      {"extension", "png"},
                      {"fileBytes", {137, 80, 78, 71}}};
          },
          "saved",
          "insurance_card",
          {"file", "sha256"}}},
        {"get_insurance_card_path",
         {Effect::reads,
          [](P& p) -> json {
              return {{"patientId", p.patient}, {"side", "front"}};
          }}},
        {"save_claim_file",
         {Effect::writes,
          [](P& p) -> json {
              return {{"patientId", p.patient}, {"filename", "claim-2.txt"}, {"content", "ISA*"}};
          },
          "saved",
          "file",
          {"file", "sha256"}}},
        {"save_patient_file_bytes",
         {Effect::writes,
          [](P& p) -> json {
              return {{"patientId", p.patient},
                      {"filename", "Superbill.pdf"},
                      {"fileBytes", {37, 80, 68, 70}}};
          },
          "saved",
          "file",
          {"file", "sha256"}}},
        {"list_claim_files",
         {Effect::reads,
          [](P& p) -> json {
              return {{"patientId", p.patient}};
          }}},
        {"delete_claim_file",
         {Effect::writes,
          [](P& p) -> json {
              // This file was saved by the Practice constructor, and so was the one read in the
              // next row. Both rows depend on the name used there.
              return {{"patientId", p.patient}, {"filename", "claim.txt"}};
          },
          "deleted",
          "file",
          {"file", "sha256"}}},
        {"read_claim_file",
         {Effect::views,
          [](P& p) -> json {
              return {{"patientId", p.patient}, {"filename", "claim.txt"}};
          },
          "viewed", "file"}},
        {"open_claim_folder", {Effect::outside, none}},  // hands a folder to the desktop
        {"get_clinic_profile", {Effect::reads, none}},
        {"upsert_clinic_profile",
         {Effect::writes,
          [](P&) -> json {
              // The Practice constructor sets up no clinic profile, so this first save must be
              // logged as created rather than updated.
              return {{"data", {{"clinic_name", "Velmora Clinic"}}}};
          },
          "created",
          "clinic_profile",
          {"clinic_name"}}},
        {"list_backups", {Effect::reads, none}},
        {"restore_backup",
         {Effect::writes,
          [](P& p) -> json {
              // The arguments are built after prepare, so the backup it took can be looked up by
              // name here. They are also built after the seq is noted, so list_backups must log
              // nothing or the test would count its entry too.
              return {{"kind", "daily"},
                      {"filename", p.clinic.call("list_backups")[0]["filename"]}};
          },
          "restored",
          "database",
          {"backup"},
          [](P& p) {
              // The backup is taken after the five entries of the constructor, so the log it
              // brings back ends at the same seq and the restored entry is the only newer one. The
              // messages go to a local stream that is thrown away.
              std::ostringstream log;
              take_daily_backup(p.clinic.dir(),
                                std::chrono::sys_days{std::chrono::year{2025} / 3 / 4}, log);
          }}},
        {"list_audit_entries",
         {Effect::reads,
          [](P& p) -> json {
              return {{"patientId", p.patient}};
          }}},
        {"verify_audit_log", {Effect::reads, none}},
        {"set_audit_actor",
         {Effect::reads,
          [](P&) -> json {
              // Classed as reads because it touches no row and logs no entry. What it changes is
              // the name under which later entries are logged.
              return {{"email", "doctor@example.com"}};
          }}},
        // The keyring and the desktop's browser: nothing of the practice's data.
        {"set_auth_token", {Effect::outside, none}},
        {"get_auth_token", {Effect::outside, none}},
        {"clear_auth_token", {Effect::outside, none}},
        {"open_url", {Effect::outside, none}},
        // Where the seat keeps its practice: its settings file and the keyring.
        {"get_clinic_server", {Effect::outside, none}},
        {"test_clinic_server", {Effect::outside, none}},
        {"use_clinic_server", {Effect::outside, none}},
        // The schedule written to a folder of the practitioner's choosing, outside the data.
        {"write_calendar_file", {Effect::outside, none}},
        // A whole practice leaving in one piece, or coming in.
        {"export_practice_archive",
         {Effect::writes,
          [](P& p) -> json {
              // An export counts as a write here since it must leave an entry of its own, telling
              // that the data left the practice and in what form.
              return {{"path", (p.clinic.dir() / "out.velmora").string()}, {"encrypt", false}};
          },
          "exported",
          "database",
          {"archive", "form"}}},
        {"inspect_practice_archive",
         {Effect::reads,
          [](P& p) -> json {
              // The archive has to exist before it can be inspected, so prepare writes it. The
              // empty action, kind and field list only fill the positions before prepare and are
              // not compared for a command that reads.
              return {{"path", (p.clinic.dir() / "in.velmora").string()}};
          },
          "",
          "",
          {},
          write_archive}},
        {"import_practice_archive",
         {Effect::writes,
          [](P& p) -> json {
              // The archive brings its own log with it. As prepare wrote it from this very
              // practice, that log also ends at seq 5, and the restored entry comes out as the one
              // entry after it.
              return {{"path", (p.clinic.dir() / "in.velmora").string()}};
          },
          "restored",
          "database",
          {"archive", "import"},
          write_archive}},
        {"export_spreadsheets",
         {Effect::writes,
          [](P& p) -> json {
              return {{"folder", p.clinic.dir().string()}};
          },
          "exported",
          "database",
          {"spreadsheets", "form"}}},
        {"get_archive_progress", {Effect::reads, none}},
        {"cancel_archive", {Effect::reads, none}},
        // This computer's off-site settings and the keyring; a copy needs the keyring, and its
        // "exported" entry is checked with the off-site copies.
        {"get_offsite_status", {Effect::outside, none}},
        {"set_offsite_settings", {Effect::outside, none}},
        {"clear_offsite_settings", {Effect::outside, none}},
        {"copy_offsite_now", {Effect::outside, none}},
    };
    return cases;
}

// Both checks are needed. The loop finds a command that has no row, and the equal sizes then show
// that no row is left over for a command that has been renamed or removed.
TEST(AuditLog, every_command_is_classed_by_what_it_does_to_the_practice) {
    Clinic clinic;
    for (const auto& name : make_command_table(clinic.db()).names())
        EXPECT_TRUE(command_cases().contains(name))
            << name << " is not in the activity log's table: say what it writes and what it logs";
    EXPECT_EQ(command_cases().size(), make_command_table(clinic.db()).names().size());
}

// Runs the table row by row: build a practice, prepare it, note the seq and the row count, run the
// command, then compare the entries since. The order of these steps decides what is charged to the
// command.
TEST(AuditLog, each_writing_command_logs_exactly_one_entry_and_each_other_none) {
    for (const auto& [name, c] : command_cases()) {
        if (c.effect == Effect::outside) continue;
        SCOPED_TRACE(name);
        // Built anew for each command, so a deletion or restore in one row cannot disturb the
        // next, and the ten-minute rule for views starts afresh.
        Practice practice;
        // A server's practice has no copies of this computer's (ClinicServer tests the refusal).
        if (name == "restore_backup" && practice.clinic.practice().engine() == Engine::postgres)
            continue;
        c.prepare(practice);
        const auto seq = practice.last_seq();
        const auto changes = practice.total_changes();
        practice.clinic.call(name, c.args(practice));
        // Fetched before the rows are counted again, so the count also covers this listing, which
        // therefore must not write anything itself.
        const json entries = practice.entries_after(seq);
        if (c.effect == Effect::reads) {
            EXPECT_EQ(entries.size(), 0u) << entries.dump();
            // Empty on a server, where only the entries can be checked.
            if (changes) {
                EXPECT_EQ(practice.total_changes(), changes) << "a read-only command changed rows";
            }
            continue;
        }
        // Stops the whole test rather than going on, because the checks below read the first
        // entry.
        ASSERT_EQ(entries.size(), 1u) << entries.dump();
        const auto& entry = entries[0];
        EXPECT_EQ(entry["action"], c.action);
        EXPECT_EQ(entry["record_kind"], c.record_kind);
        // Nobody has signed in within this practice, so the entry falls back to the user of the
        // operating system.
        EXPECT_EQ(entry["actor"], "command line (" + os_user_name() + ")");
        EXPECT_EQ(entry["host"], host_name());
        std::vector<std::string> fields;
        // Collected in the entry's order and compared as a list, so a field in the wrong place
        // fails just as a missing one does.
        for (const auto& change : entry["changes"]) fields.push_back(change["field"]);
        EXPECT_EQ(fields, c.fields) << entry.dump();
        if (c.effect == Effect::views) {
            // The view is the one row it adds.
            if (changes) {
                EXPECT_EQ(practice.total_changes(), *changes + 1);
            }
            // Entries about visits, plans, sessions and files must name the patient too, since a
            // patient's history is found by that id. A clinic profile or a whole database belongs
            // to no patient, and create_patient makes a new one whose id is not practice.patient.
            EXPECT_EQ(entry["patient_id"], practice.patient);
        } else if (entry["record_kind"] != "clinic_profile" && entry["record_kind"] != "database" &&
                   name != "create_patient") {
            EXPECT_EQ(entry["patient_id"], practice.patient) << entry.dump();
        }
    }
}

TEST(AuditLog, an_entry_holds_the_old_and_new_value_of_each_changed_field) {
    Practice practice;
    const auto seq = practice.last_seq();
    practice.clinic.call(
        "update_patient",
        {{"id", practice.patient}, {"data", {{"allergies", "penicillin"}, {"phone", "555-0199"}}}});
    // Only one entry is expected, so the first is the one just made. The phone was never set
    // before, so its old value is null rather than an empty text.
    const json entry = practice.entries_after(seq)[0];
    EXPECT_EQ(entry["record_id"], practice.patient);
    EXPECT_EQ(entry["changes"],
              json::parse(R"([{"field":"allergies","old":"none","new":"penicillin"},
                                                {"field":"phone","old":null,"new":"555-0199"}])"));
    // The time itself cannot be known, so only its length is compared: 24 characters, with
    // milliseconds and a closing Z.
    EXPECT_EQ(entry["at"].get<std::string>().size(),
              std::string("2025-03-04T15:26:07.123Z").size());
}

TEST(AuditLog, an_unchanged_save_and_a_missing_record_log_nothing) {
    Practice practice;
    const auto seq = practice.last_seq();
    // Three saves that change nothing: a value equal to the stored one, a patient that does not
    // exist, and a session that does not exist. The log must still end where it did.
    practice.clinic.call("update_patient",
                         {{"id", practice.patient}, {"data", {{"allergies", "none"}}}});
    practice.clinic.call("update_patient", {{"id", "missing"}, {"data", {{"allergies", "none"}}}});
    practice.clinic.call("complete_session", {{"sessionId", "missing"}});
    EXPECT_EQ(practice.last_seq(), seq);
}

TEST(AuditLog, a_refused_change_leaves_neither_the_change_nor_an_entry) {
    // run makes a command fail, and unchanged looks at the table it would have altered. The checks
    // common to all refusals, on the log's end and its chain, stand in the loop.
    struct Refusal {
        const char* name;
        std::function<void(Practice&)> run;
        std::function<void(Practice&)> unchanged;
    };
    const std::vector<Refusal> refusals{
        {"a visit for no patient",
         [](Practice& p) {
             p.clinic.error("create_visit",
                            R"({"data":{"patient_id":"missing","date":"2025-01-01"}})");
         },
         [](Practice& p) { EXPECT_EQ(scalar(p.clinic.db(), "SELECT count(*) FROM visits"), "2"); }},
        {"a visit a plan still points at",
         [](Practice& p) {
             p.clinic.error("delete_visit", json{{"visitId", p.visit}}.dump());
         },
         [](Practice& p) { EXPECT_EQ(scalar(p.clinic.db(), "SELECT count(*) FROM visits"), "2"); }},
        {"a change whose entry the file refuses",
         [](Practice& p) {
             // The trigger refuses the log's insert, not the patient's update, so the update can
             // only disappear if both share one transaction. The allergies must therefore still be
             // "none", and the command must pass on the trigger's message.
             refuse_with_trigger(p.clinic.db(), "refuse", "BEFORE INSERT ON audit_log",
                                 "log is full");
             EXPECT_EQ(p.clinic.error(
                           "update_patient",
                           json{{"id", p.patient}, {"data", {{"allergies", "penicillin"}}}}.dump()),
                       "log is full");
         },
         [](Practice& p) {
             EXPECT_EQ(scalar(p.clinic.db(), "SELECT allergies FROM patients"), "none");
         }},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        Practice practice;
        const auto seq = practice.last_seq();
        refusal.run(practice);
        refusal.unchanged(practice);
        // The same seq shows that no entry stayed behind, and the chain check shows that the
        // entries already there still fit together.
        EXPECT_EQ(practice.last_seq(), seq);
        EXPECT_EQ(practice.clinic.call("verify_audit_log")["ok"], true);
    }
}

TEST(AuditLog, the_log_refuses_changes_and_removals_through_sql) {
    // A practice with entries is needed: a trigger that fires for each row, as SQLite's do, would
    // have nothing to refuse in an empty log.
    Practice practice;
    auto& db = practice.clinic.db();
    auto lock = db.lock();
    EXPECT_THROW(db.exec("UPDATE audit_log SET actor = 'someone else'"), DbError);
    EXPECT_THROW(db.exec("DELETE FROM audit_log"), DbError);
}

TEST(AuditLog, the_chain_check_finds_an_entry_changed_removed_or_swapped_behind_the_apps_back) {
    // first_bad is the seq the check should report, with 0 for an intact log, and entries is the
    // number of rows it should count. Only the removal lowers that count, from 7 to 6.
    struct Tampering {
        const char* name;
        const char* sql;
        std::int64_t first_bad;
        std::int64_t entries;
    };
    // Whoever edits the file can drop the triggers first; the hashes still give them away.
    const std::vector<Tampering> cases{
        {"nothing", "", 0, 7},
        {"changed", "UPDATE audit_log SET changes = '[]' WHERE seq = 3", 3, 7},
        {"changed actor", "UPDATE audit_log SET actor = 'nobody' WHERE seq = 6", 6, 7},
        {"removed", "DELETE FROM audit_log WHERE seq = 4", 4, 6},
        {"swapped",
         "UPDATE audit_log SET seq = -1 WHERE seq = 2; UPDATE audit_log SET seq = 2 WHERE seq = 5; "
         "UPDATE audit_log SET seq = 5 WHERE seq = -1",
         2, 7},
        {"the last one rehashed",
         "UPDATE audit_log SET record_id = 'x', hash = prev_hash WHERE seq = 7", 7, 7},
    };
    for (const auto& tampering : cases) {
        SCOPED_TRACE(tampering.name);
        Practice practice;  // 5 entries
        practice.clinic.call("update_patient",
                             {{"id", practice.patient}, {"data", {{"phone", "1"}}}});
        practice.clinic.call("update_patient",
                             {{"id", practice.patient}, {"data", {{"phone", "2"}}}});
        // The cases name fixed entries, so seven must be there before the tampering: five from the
        // constructor and the two updates above. With fewer, a statement could match no row.
        ASSERT_EQ(practice.last_seq(), 7);
        {
            // Another connection, around the guards.
            auto other = practice.clinic.practice().open();
            auto lock = other->lock();
            // SQLite cannot switch a trigger off, so its two guards are dropped by name. On the
            // server all user triggers of the table are disabled in one statement.
            other->exec(other->engine() == Engine::sqlite
                            ? "DROP TRIGGER audit_log_no_update; DROP TRIGGER audit_log_no_delete;"
                            : "ALTER TABLE audit_log DISABLE TRIGGER USER");
            other->exec(tampering.sql);
        }

        const json verdict = practice.clinic.call("verify_audit_log");
        // An intact log has to give ok together with a null first_bad, not a 0; the 0 is only this
        // table's own mark.
        EXPECT_EQ(verdict["ok"], tampering.first_bad == 0);
        EXPECT_EQ(verdict["entries"], tampering.entries);
        if (tampering.first_bad == 0)
            EXPECT_TRUE(verdict["first_bad"].is_null());
        else
            EXPECT_EQ(verdict["first_bad"], tampering.first_bad);
    }
}

TEST(AuditLog, a_deleted_patient_keeps_their_history) {
    Practice practice;
    practice.clinic.call("delete_patient", {{"id", practice.patient}});
    const json history =
        practice.clinic.call("list_audit_entries", {{"patientId", practice.patient}});
    // The five entries of the constructor and the deletion make six. To be found at all, the
    // entries for visits, plan and file must carry the patient's id and outlive the patient.
    ASSERT_GE(history.size(), 6u);
    EXPECT_EQ(history[0]["action"], "deleted");  // newest first
    EXPECT_EQ(history[history.size() - 1]["action"], "created");
}

TEST(AuditLog, entries_are_listed_newest_first_by_filter_and_page) {
    Practice practice;
    // Signing in only now splits the log by actor: entries 1 to 5 stay with the command line user,
    // and the two updates, 6 and 7, get the account.
    practice.clinic.call("set_audit_actor", {{"email", "doctor@example.com"}});
    practice.clinic.call("update_patient", {{"id", practice.patient}, {"data", {{"phone", "1"}}}});
    practice.clinic.call("update_patient", {{"id", practice.patient}, {"data", {{"phone", "2"}}}});
    // Reduces a listing to its seq numbers in the order given, so one comparison checks both the
    // filter and the newest-first order.
    const auto seqs = [&](const json& args) {
        std::vector<std::int64_t> out;
        for (const auto& entry : practice.clinic.call("list_audit_entries", args))
            out.push_back(entry["seq"]);
        return out;
    };
    // The day is read from the log and not from this computer's clock, so it is in the same terms
    // as the stored times that the filter compares.
    const std::string today =
        scalar(practice.clinic.db(), "SELECT substr(max(at), 1, 10) FROM audit_log");
    EXPECT_EQ(seqs({{"actor", "doctor@example.com"}}), (std::vector<std::int64_t>{7, 6}));
    EXPECT_EQ(seqs({{"action", "created"}, {"recordKind", "visit"}}),
              (std::vector<std::int64_t>{3, 2}));
    // Newest first the log reads 7, 6, 5 and so on; the offset skips 7 and the limit takes 6 and
    // 5.
    EXPECT_EQ(seqs({{"limit", 2}, {"offset", 1}}), (std::vector<std::int64_t>{6, 5}));
    // With the same day at both ends all seven entries are found, so the last day counts in full
    // and not just up to its midnight.
    EXPECT_EQ(seqs({{"from", today}, {"to", today}}).size(), 7u);
    EXPECT_TRUE(seqs({{"to", "2000-01-01"}}).empty());
    EXPECT_TRUE(seqs({{"patientId", "someone else"}}).empty());
    EXPECT_EQ(practice.clinic.error("list_audit_entries", R"({"limit":0})"),
              "limit must be between 1 and 1000");
    EXPECT_NE(
        practice.clinic.error("list_audit_entries", R"({"from":"yesterday"})").find("invalid date"),
        std::string::npos);
}

// view_due is given the time, so the window can be tested without waiting. Record "a" is due at 0,
// not at 9 minutes, and again at exactly 10; the refused view at 9 does not restart the window.
// Record "b" has a window of its own.
TEST(AuditLog, a_seat_logs_one_view_of_a_record_in_ten_minutes) {
    AuditSession session("tester", "host");
    const auto start = std::chrono::system_clock::now();
    EXPECT_TRUE(session.view_due("patient", "a", start));
    EXPECT_FALSE(session.view_due("patient", "a", start + std::chrono::minutes(9)));
    EXPECT_TRUE(session.view_due("patient", "b", start + std::chrono::minutes(9)));
    EXPECT_TRUE(session.view_due("patient", "a", start + std::chrono::minutes(10)));
    session.set_account("doctor@example.com");  // another person has not seen it yet
    // Seen at 9 minutes, "b" would not be due again until 19, so being due at 11 shows that a
    // change of account forgets the earlier views.
    EXPECT_TRUE(session.view_due("patient", "b", start + std::chrono::minutes(11)));

    Practice practice;
    const auto seq = practice.last_seq();
    // The same rule through a real command: three views in a row leave one entry.
    for (int i = 0; i < 3; ++i) practice.clinic.call("get_patient", {{"id", practice.patient}});
    EXPECT_EQ(practice.entries_after(seq).size(), 1u);
}

TEST(AuditLog, the_signed_in_account_is_the_actor_until_it_signs_out) {
    Practice practice;
    practice.clinic.call("set_audit_actor", {{"email", "doctor@example.com"}});
    practice.clinic.call("update_patient", {{"id", practice.patient}, {"data", {{"phone", "1"}}}});
    // A null email signs the account out, and the next entry goes back to the operating system
    // user. Entries already written keep the actor they were logged with, as the second check
    // below shows.
    practice.clinic.call("set_audit_actor", {{"email", nullptr}});
    practice.clinic.call("update_patient", {{"id", practice.patient}, {"data", {{"phone", "2"}}}});
    const json entries = practice.clinic.call("list_audit_entries", {{"limit", 2}});
    EXPECT_EQ(entries[0]["actor"], "command line (" + os_user_name() + ")");
    EXPECT_EQ(entries[1]["actor"], "doctor@example.com");
}

TEST(AuditLog, the_command_line_logs_in_the_name_of_its_user) {
    testing::TempDir dir;
    const auto created =
        testing::velmora_cli(dir.path(), "--invoke create_patient " +
                                             testing::shell_word(R"({"data":{"name":"Li Wei"}})"));
    ASSERT_EQ(created.status, 0) << created.err;
    const auto listed = testing::velmora_cli(dir.path(), "--invoke list_audit_entries");
    ASSERT_EQ(listed.status, 0) << listed.err;
    const json entries = json::parse(listed.out);
    // The folder starts empty, so the one entry is the patient's creation; neither starting the
    // program nor listing the log may add another.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["actor"], "command line (" + os_user_name() + ")");
    EXPECT_EQ(entries[0]["host"], host_name());
    EXPECT_EQ(entries[0]["action"], "created");
}

}  // namespace
}  // namespace velmora
