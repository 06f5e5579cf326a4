/*
 * Checks what remains stored when two seats, each with its own database handle and command table,
 * write to one practice. An edit carries a base, the values its seat had loaded, and the tests
 * show how this base, the stored value and the new value together decide between a merged save and
 * a "Conflict: " reply with JSON details. The helpers turn such a reply into JSON, while scalar
 * reads single values by SQL, past the commands, to confirm what was kept. The later tests go
 * below the edit commands: racing inserts against a unique index, server failures raised by a
 * trigger, and a writer process killed in the middle of its work.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <barrier>
#include <functional>
#include <random>
#include <thread>

#include "db/database.h"
#include "lib/startup.h"
#include "test_support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
using testing::scalar;
using testing::TwoSeats;

// The error a command failed with; fails the test when it succeeded.
std::string error_of(CommandTable& commands, const std::string& name, const json& args) {
    const Reply reply = commands.dispatch(name, args.dump());
    // EXPECT rather than ASSERT, because the fatal macros cannot be used in a function that
    // returns a value. After an unexpected success the reply text is still returned and the caller
    // goes on.
    EXPECT_FALSE(reply.ok) << name << " unexpectedly answered " << reply.text;
    return reply.text;
}

// The JSON after "Conflict: "; a null value when the text is no conflict.
json conflict_of(const std::string& error) {
    constexpr std::string_view prefix = "Conflict: ";
    if (!error.starts_with(prefix)) {
        // The failure is recorded without stopping here. A test that then looks up a key in the
        // null value through a const json gets a type error thrown, which ends that test.
        ADD_FAILURE() << "not a conflict: " << error;
        return json();
    }
    return json::parse(error.substr(prefix.size()));
}

// Who a seat's changes are kept under: the login role on a server; in a file, the one acting,
// as the activity log names them.
std::string changer(Database& db) {
    // With a file, the handle does not tell the seats apart: the newest audit entry is read,
    // whoever caused it. So this has to be called before another logged change follows the one in
    // question. On a server the answer depends on the handle's own login role.
    return scalar(db, db.engine() == Engine::postgres
                          ? "SELECT current_user::text"
                          : "SELECT actor FROM audit_log ORDER BY seq DESC LIMIT 1");
}

// Adds one patient with a known phone and email and no address, saved by the first seat at version
// 1. The base class is built before this constructor runs, so its command tables can already be
// used here.
struct Seats : TwoSeats {
    Seats() {
        patient =
            call(first_commands, "create_patient",
                 {{"data", {{"name", "Li Wei"}, {"phone", "555-0100"}, {"email", "a@x"}}}})["id"];
    }
    // data names the fields to write and base the values the seat had loaded for them. An empty
    // base object leaves nothing to compare, so such an edit cannot conflict.
    json update(CommandTable& commands, const json& data, const json& base) {
        return call(commands, "update_patient", {{"id", patient}, {"data", data}, {"base", base}});
    }
    // The column is pasted into the SQL as it stands, so it must be a plain column name or
    // expression. Reading always goes through the first seat, which also shows that a save by the
    // second is visible to the other handle. An SQL null comes back as the text "NULL".
    std::string stored(const std::string& column) {
        return scalar(*first, "SELECT " + column + " FROM patients WHERE id = '" + patient + "'");
    }
    std::string patient;
};

TEST(ConcurrentEdits, two_seats_editing_different_fields_of_one_patient_keep_both) {
    Seats seats;
    // Both loaded the same record; each saves the field it changed.
    seats.update(seats.first_commands, {{"phone", "555-0199"}}, {{"phone", "555-0100"}});
    // The base names only the email, which is still a@x, so the phone saved in between does not
    // matter. Creation gave version 1 and the two saves make it 3.
    seats.update(seats.second_commands, {{"email", "b@x"}}, {{"email", "a@x"}});
    EXPECT_EQ(seats.stored("phone"), "555-0199");
    EXPECT_EQ(seats.stored("email"), "b@x");
    EXPECT_EQ(seats.stored("version"), "3");
    EXPECT_EQ(seats.stored("updated_by"), changer(*seats.second));
}

// The profile is one record that a save replaces whole; an edit with a base writes only the
// fields it names there, and one without keeps replacing.
TEST(ConcurrentEdits, two_seats_editing_different_profile_fields_keep_both) {
    TwoSeats seats;
    seats.call(
        seats.first_commands, "upsert_clinic_profile",
        {{"data",
          {{"clinic_name", "Jade Clinic"}, {"clinic_phone", "555-0100"}, {"tax_id", "12-3"}}}});
    // No WHERE is needed because the profile table is expected to hold a single row.
    const auto stored = [&](const std::string& column) {
        return scalar(*seats.first, "SELECT " + column + " FROM clinic_profile");
    };
    // The starting version is read rather than assumed; only the growth by two, one for each edit
    // below, is checked.
    const std::string created = stored("version");
    // Both loaded the profile; one renames the clinic, the other changes the phone and clears
    // the tax id.
    const json renamed = seats.call(
        seats.first_commands, "upsert_clinic_profile",
        {{"data", {{"clinic_name", "Spring Clinic"}}}, {"base", {{"clinic_name", "Jade Clinic"}}}});
    // The phone was not named in the edit, so finding it in the answer shows that the other fields
    // were left alone.
    EXPECT_EQ(renamed["clinic_phone"], "555-0100");
    seats.call(seats.second_commands, "upsert_clinic_profile",
               {{"data", {{"clinic_phone", "555-0142"}, {"tax_id", nullptr}}},
                {"base", {{"clinic_phone", "555-0100"}, {"tax_id", "12-3"}}}});
    EXPECT_EQ(stored("clinic_name"), "Spring Clinic");
    EXPECT_EQ(stored("clinic_phone"), "555-0142");
    EXPECT_EQ(stored("tax_id"), "NULL");
    EXPECT_EQ(std::stoi(stored("version")), std::stoi(created) + 2);

    // Without a base the profile is replaced: only tax_id is sent, so the clinic name goes from
    // "Spring Clinic" to null.
    seats.call(seats.second_commands, "upsert_clinic_profile", {{"data", {{"tax_id", "9"}}}});
    EXPECT_EQ(stored("clinic_name"), "NULL");
    EXPECT_EQ(stored("tax_id"), "9");
}

TEST(ConcurrentEdits, the_same_field_gives_a_conflict_that_keeps_the_first_save_until_kept_anew) {
    Seats seats;
    seats.update(seats.first_commands, {{"phone", "555-0199"}}, {{"phone", "555-0100"}});
    // The time and the number of audit entries are taken before the refused save: the conflict
    // must report this very time, and the count must not move.
    const std::string updated_at = seats.stored("updated_at");
    const std::string entries = scalar(*seats.first, "SELECT count(*) FROM audit_log");

    // The phone has three different values, 555-0100 loaded, 555-0199 saved and 555-0142 typed, so
    // it conflicts. The email's base still matches what is stored, so it may not appear among the
    // conflicting fields.
    const json conflict =
        conflict_of(error_of(seats.second_commands, "update_patient",
                             {{"id", seats.patient},
                              {"data", {{"phone", "555-0142"}, {"email", "b@x"}}},
                              {"base", {{"phone", "555-0100"}, {"email", "a@x"}}}}));
    EXPECT_EQ(conflict["kind"], "patient");
    EXPECT_EQ(conflict["id"], seats.patient);
    EXPECT_EQ(conflict["version"], 2);
    EXPECT_EQ(conflict["changed_by"], changer(*seats.first));
    EXPECT_EQ(conflict["changed_at"], updated_at);
    EXPECT_EQ(conflict["fields"], json::parse(R"([{"field": "phone", "base": "555-0100",
        "saved": "555-0199", "yours": "555-0142"}])"));
    // Nothing of the refused save was written, not even its field without a conflict.
    EXPECT_EQ(seats.stored("phone"), "555-0199");
    EXPECT_EQ(seats.stored("email"), "a@x");
    EXPECT_EQ(seats.stored("version"), "2");
    EXPECT_EQ(scalar(*seats.first, "SELECT count(*) FROM audit_log"), entries);

    // "Keep mine": the same typing again, now against what was saved meanwhile.
    seats.update(seats.second_commands, {{"phone", "555-0142"}, {"email", "b@x"}},
                 {{"phone", "555-0199"}, {"email", "a@x"}});
    EXPECT_EQ(seats.stored("phone"), "555-0142");
    EXPECT_EQ(seats.stored("email"), "b@x");
}

// A field conflicts only when it is written, its base is given, the stored value differs from that
// base and also differs from the new value. With 555-0100 stored, writing "1" on base 555-0101
// conflicts, while writing 555-0100 on base "9" does not, since the wanted value is already there.
// Null is compared like a value: it matches the empty address but not the filled phone.
TEST(ConcurrentEdits, only_a_changed_field_that_was_saved_differently_meanwhile_conflicts) {
    struct Case {
        const char* what;
        json data, base;
        bool conflict;
    };
    // Stored: phone 555-0100, email a@x, address empty.
    const Case cases[] = {
        {"base as stored", {{"phone", "1"}}, {{"phone", "555-0100"}}, false},
        {"no base at all, as the command line sends", {{"phone", "1"}}, json::object(), false},
        {"base for another field only", {{"phone", "1"}}, {{"email", "a@x"}}, false},
        {"a stale base of a field left as it is", {{"phone", "1"}}, {{"email", "old"}}, false},
        {"saved meanwhile to what is written now",
         {{"phone", "555-0100"}},
         {{"phone", "9"}},
         false},
        {"an empty field loaded and still empty",
         {{"address", "Street 1"}},
         {{"address", nullptr}},
         false},
        {"changed meanwhile", {{"phone", "1"}}, {{"phone", "555-0101"}}, true},
        {"loaded empty, filled meanwhile", {{"phone", "1"}}, {{"phone", nullptr}}, true},
        {"loaded filled, emptied meanwhile", {{"address", "Street 1"}}, {{"address", "Old"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new practice for each case, because an accepted save would change the stored values on
        // which the next case relies.
        Seats seats;
        const json args = {{"id", seats.patient}, {"data", c.data}, {"base", c.base}};
        const Reply reply = seats.second_commands.dispatch("update_patient", args.dump());
        EXPECT_EQ(!reply.ok, c.conflict) << reply.text;
        if (c.conflict) {
            // Without this, a refusal for some other reason would pass as a conflict.
            EXPECT_TRUE(reply.text.starts_with("Conflict: ")) << reply.text;
        }
    }
}

// Writing the phone it already has leaves version 1 and no updated_by. The next save makes it 2,
// and the one after changes two fields at once yet adds only one, giving 3.
TEST(ConcurrentEdits, a_save_that_changes_nothing_keeps_the_version_and_each_change_counts_once) {
    Seats seats;
    seats.update(seats.first_commands, {{"phone", "555-0100"}}, json::object());
    EXPECT_EQ(seats.stored("version"), "1");
    EXPECT_EQ(seats.stored("updated_by"), "NULL");
    seats.update(seats.first_commands, {{"phone", "1"}}, json::object());
    seats.update(seats.first_commands, {{"phone", "2"}, {"email", "c@x"}}, json::object());
    EXPECT_EQ(seats.stored("version"), "3");
}

// Each edit command of the window, with the record it edits and the one field two seats change.
TEST(ConcurrentEdits, every_edit_command_refuses_a_field_saved_differently_meanwhile) {
    using Make = std::function<std::string(TwoSeats&)>;
    using Args = std::function<json(const std::string& id, const json& value)>;
    // loaded is the value both seats give as their base, first the one that gets saved and second
    // the one that is refused. The three must differ, or there would be no conflict. make prepares
    // the record and returns its id; args builds the command's arguments around that id and a
    // value.
    struct Case {
        const char* command;
        const char* table;
        const char* field;
        json loaded, first, second;
        Make make;
        Args args;
    };
    const Make visit = [](TwoSeats& s) { return s.patient_with_visit().visit; };
    const Make plan = [](TwoSeats& s) {
        const auto [patient, first_visit] = s.patient_with_visit();
        return s
            .call(s.first_commands, "create_treatment_plan",
                  {{"data",
                    {{"patient_id", patient},
                     {"created_visit_id", first_visit},
                     {"started_on", "2025-03-03"},
                     {"weeks", 1},
                     {"acupuncture_cadence", 2},
                     {"herb_cadence_days", 7}}}})["id"]
            .get<std::string>();
    };
    const Case cases[] = {
        {"update_visit_billing", "visits", "pain_scale_post", nullptr, 3, 5, visit,
         [](const std::string& id, const json& value) {
             // The commands take the id in different places: beside data here, inside data for a
             // plan, among flat arguments for a session.
             return json{{"visitId", id}, {"data", {{"pain_scale_post", value}}}};
         }},
        {"update_treatment_plan", "treatment_plans", "notes", nullptr, "rest", "walk", plan,
         [](const std::string& id, const json& value) {
             return json{{"data", {{"id", id}, {"notes", value}}}};
         }},
        {"reschedule_session", "plan_sessions", "scheduled_time", "09:00", "10:00", "11:00",
         [plan](TwoSeats& s) {
             // The loaded time of 09:00 has to be what a newly planned session holds, or the first
             // seat's own save would already be refused.
             const json sessions =
                 s.call(s.first_commands, "list_plan_sessions", {{"planId", plan(s)}});
             return sessions[0]["id"].get<std::string>();
         },
         [](const std::string& id, const json& value) {
             // Date and duration are sent alike by both seats and are not named in the base, so
             // the time is the only field that can conflict.
             return json{{"sessionId", id},
                         {"scheduledDate", "2025-03-05"},
                         {"scheduledTime", value},
                         {"durationMin", 45}};
         }},
        {"upsert_clinic_profile", "clinic_profile", "clinic_phone", nullptr, "555-0100", "555-0142",
         [](TwoSeats&) { return std::string("default"); },
         [](const std::string&, const json& value) {
             // The profile command takes no id, so the parameter is unused. The "default" returned
             // by make serves only to find the stored row and to compare with the id in the
             // conflict.
             return json{{"data", {{"clinic_name", "Spring Clinic"}, {"clinic_phone", value}}}};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TwoSeats seats;
        const std::string id = c.make(seats);
        // Works on its own copy and puts the base at the top level, whatever the shape of the
        // other arguments: for a visit it adds {"base": {"pain_scale_post": null}}.
        const auto with_base = [&](json args) {
            args["base"] = {{c.field, c.loaded}};
            return args;
        };
        const auto stored = [&] {
            return scalar(*seats.first, std::string("SELECT ") + c.field + " FROM " + c.table +
                                            " WHERE id = '" + id + "'");
        };
        // Both seats loaded the record before either saved.
        seats.call(seats.first_commands, c.command, with_base(c.args(id, c.first)));
        // This is text, and it is compared with the JSON value in the conflict below, so a pain
        // scale of 3 has to be reported there as the string "3", not as a number.
        const std::string saved = stored();
        const json conflict = conflict_of(
            error_of(seats.second_commands, c.command, with_base(c.args(id, c.second))));
        EXPECT_EQ(conflict["id"], id);
        EXPECT_EQ(conflict["changed_by"], changer(*seats.first));
        // Fatal, because the following checks index the first entry.
        ASSERT_EQ(conflict["fields"].size(), 1u);
        EXPECT_EQ(conflict["fields"][0]["field"], c.field);
        EXPECT_EQ(conflict["fields"][0]["saved"], saved);
        EXPECT_EQ(stored(), saved);
        // The first seat's save brought the record to version 2, and the refused one must not
        // raise it.
        EXPECT_EQ(scalar(*seats.first, std::string("SELECT version FROM ") + c.table +
                                           " WHERE id = '" + id + "'"),
                  "2");
    }
}

// Two seats racing to make a patient's plan active straight in SQL, without the stores' own
// writer lock: the unique index lets exactly one of them through each time.
TEST(ConcurrentEdits, the_database_itself_keeps_one_active_plan_per_patient) {
    TwoSeats seats;
    const auto [patient, visit] = seats.patient_with_visit();
    // Returns whether the plan was kept. Every DbError counts as a refusal, whatever its cause, so
    // the comparison and count after each round are what prove that one seat got through. The
    // deferred start leaves SQLite's write lock until the INSERT, which lets both transactions be
    // open at once.
    const auto activate = [&](Database& db, const std::string& id) {
        try {
            auto lock = db.lock();
            Transaction transaction(db, Begin::deferred);
            db.prepare(
                  "INSERT INTO treatment_plans (id, patient_id, created_visit_id, "
                  "started_on, ends_on, status, created_at) VALUES (?1, ?2, ?3, "
                  "'2025-03-03', '2025-03-31', 'active', '2025-03-03')")
                .bind(1, id)
                .bind(2, patient)
                .bind(3, visit)
                .run();
            transaction.commit();
            return true;
        } catch (const DbError&) {
            return false;
        }
    };
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        {
            // Each round must begin without an active plan, otherwise both inserts would be
            // refused. The braces release the lock before activate asks for it on the same handle.
            auto lock = seats.first->lock();
            seats.first->exec("UPDATE treatment_plans SET status = 'superseded'");
        }
        // Both threads wait here until the other has arrived, so the two inserts start as close
        // together as possible. Ids such as a0 and b0 differ by seat and round, so only the active
        // status can make them collide.
        std::barrier start(2);
        bool second_kept = false;
        std::thread other([&] {
            start.arrive_and_wait();
            second_kept = activate(*seats.second, "b" + std::to_string(round));
        });
        start.arrive_and_wait();
        const bool first_kept = activate(*seats.first, "a" + std::to_string(round));
        // second_kept is written by the other thread and may be read only after this join.
        other.join();
        // Two bools that differ mean exactly one success: both true would be two active plans,
        // both false none at all.
        EXPECT_NE(first_kept, second_kept);
        ASSERT_EQ(
            scalar(*seats.first, "SELECT count(*) FROM treatment_plans WHERE status = 'active'"),
            "1");
    }
}

// A server that answers with a serialization failure or a deadlock a given number of times.
TEST(ConcurrentEdits, a_write_the_server_asks_to_retry_runs_again_a_bounded_number_of_times) {
    testing::Clinic clinic;
    if (clinic.db().engine() != Engine::postgres)
        GTEST_SKIP() << "the server's own failures (host_tests_on_postgres)";
    const std::string id = clinic.new_patient();
    {
        auto lock = clinic.db().lock();
        // The trigger counts attempts with a sequence because PostgreSQL does not take back
        // nextval when a transaction rolls back; a counter in a table would return to its old
        // value with each failed attempt. It raises the planned error code while the count is at
        // most failures, then lets the update through. The initial 0 makes it harmless until a
        // case sets it.
        clinic.db().exec(
            "CREATE SEQUENCE collisions; CREATE TABLE collision_plan (code TEXT, failures INT);"
            "INSERT INTO collision_plan VALUES ('40001', 0);"
            "CREATE FUNCTION collide() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF nextval('collisions') <= (SELECT failures FROM collision_plan) THEN "
            "RAISE EXCEPTION 'collided' USING ERRCODE = (SELECT code FROM collision_plan); "
            "END IF; RETURN NEW; END $$;"
            "CREATE TRIGGER collide BEFORE UPDATE OF phone ON patients FOR EACH ROW EXECUTE "
            "FUNCTION "
            "collide();");
    }
    // The cases surround the limit: with kWriteAttempts - 1 failures the last attempt succeeds,
    // with kWriteAttempts none is left. The 100 shows that the retries end however long the server
    // goes on failing.
    struct Case {
        const char* code;
        int failures;
        bool saved;
        int attempts;
    };
    const Case cases[] = {
        {"40001", 1, true, 2},
        {"40P01", kWriteAttempts - 1, true, kWriteAttempts},
        {"40001", kWriteAttempts, false, kWriteAttempts},
        {"40P01", 100, false, kWriteAttempts},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.failures));
        {
            auto lock = clinic.db().lock();
            // After the restart nextval gives 1 again, so each case counts its attempts from the
            // beginning.
            clinic.db().exec("ALTER SEQUENCE collisions RESTART");
            clinic.db()
                .prepare("UPDATE collision_plan SET code = ?1, failures = ?2")
                .bind(1, std::string_view(c.code))
                .bind(2, std::int64_t{c.failures})
                .run();
        }
        // A new number each round, 555-0110 and then 555-0111, because saving an unchanged phone
        // might write nothing and never reach the trigger.
        const std::string phone = "555-01" + std::to_string(10 + round++);
        const std::string before = scalar(clinic.db(), "SELECT version FROM patients");
        const json args = {{"id", id}, {"data", {{"phone", phone}}}};
        if (c.saved) {
            clinic.call("update_patient", args);
            EXPECT_EQ(scalar(clinic.db(), "SELECT phone FROM patients"), phone);
        } else {
            // Once the attempts are used up, the server's own message reaches the caller and the
            // record stays at its former version.
            EXPECT_EQ(clinic.error("update_patient", args.dump()), "collided");
            EXPECT_EQ(scalar(clinic.db(), "SELECT version FROM patients"), before);
        }
        // The sequence stands at the number of times the update ran. With one failure, attempt 1
        // is refused since 1 <= 1, attempt 2 passes, and the value is 2.
        EXPECT_EQ(scalar(clinic.db(), "SELECT last_value FROM collisions"),
                  std::to_string(c.attempts));
    }
}

// A seat killed at any moment while it writes plans leaves each plan whole with its schedule,
// or not at all, and never two active plans.
TEST(ConcurrentEdits, a_seat_killed_while_writing_plans_leaves_no_partial_plan) {
    TwoSeats seats;
    const auto [patient, visit] = seats.patient_with_visit();
    const json plan = {{"data",
                        {{"patient_id", patient},
                         {"created_visit_id", visit},
                         {"started_on", "2025-03-03"},
                         {"weeks", 12},
                         {"formula_json", R"({"name": "Xiao Yao San"})"},
                         {"acupuncture_cadence", 3},
                         {"herb_cadence_days", 7}}}};
    seats.call(seats.first_commands, "create_treatment_plan", plan);
    // The number of sessions of an undisturbed plan is the measure for all later ones. More than
    // 30 rows for each plan give the kill a real chance of landing in the middle of one.
    const std::string sessions = scalar(*seats.first, "SELECT count(*) FROM plan_sessions");
    ASSERT_GT(std::stoi(sessions), 30);

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pause(0, 40);
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int written[2];
        // Made before the fork so that both processes hold its two ends; each then closes the one
        // it does not use.
        ASSERT_EQ(pipe(written), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // A seat of its own, writing plan after plan until it is killed; a byte on the pipe
            // for each plan kept.
            close(written[0]);
            // The child opens a database of its own, since a connection must not be carried across
            // a fork. Whatever goes wrong ends in _exit, which skips destructors and exit
            // handlers, so the child neither touches the handles inherited from the parent nor
            // goes on running the tests. The codes 2, 3 and 4 tell an exception, a refused command
            // and a failed pipe write apart.
            try {
                auto db = seats.practice.open();
                const CommandTable commands = make_command_table(*db);
                for (;;) {
                    if (!commands.dispatch("create_treatment_plan", plan.dump()).ok) _exit(3);
                    if (::write(written[1], "+", 1) != 1) _exit(4);
                }
            } catch (...) {
                _exit(2);
            }
        }
        // If the parent kept this end open, the read below would wait forever for a child that
        // died before its first plan. With it closed, the read returns 0 instead.
        close(written[1]);
        // Once the writer is under way, the kill lands at any point of the plans that follow.
        char kept = 0;
        const bool under_way = ::read(written[0], &kept, 1) == 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        // The child is killed, waited for and its pipe closed before the first assertion, because
        // a fatal failure returns at once and would leave a writer running into the rest of the
        // tests.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(written[0]);
        ASSERT_TRUE(under_way);
        // True only for an end by signal; a child that left through one of its _exit codes fails
        // here, as its plans would not have been interrupted.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        // Each new plan takes over from the active one, so a kill between the two steps must leave
        // the former plan active rather than none or two.
        EXPECT_EQ(
            scalar(*seats.first, "SELECT count(*) FROM treatment_plans WHERE status = 'active'"),
            "1");
        // The left join keeps plans that have no session at all, and count(s.id) gives 0 for them
        // where count(*) would give 1. Superseded plans are included, so they must still have
        // their full schedule too.
        EXPECT_EQ(scalar(*seats.first,
                         "SELECT count(*) FROM (SELECT p.id FROM treatment_plans p LEFT JOIN "
                         "plan_sessions s ON s.plan_id = p.id GROUP BY p.id HAVING count(s.id) "
                         "<> " +
                             sessions + ") AS partial"),
                  "0");
    }
    // One plan from the setup and at least one in each of the 8 rounds make 9 or more, which
    // confirms that the writers did store plans.
    EXPECT_GT(std::stoi(scalar(*seats.first, "SELECT count(*) FROM treatment_plans")), kRounds);
    if (seats.first->engine() == Engine::sqlite) {
        EXPECT_EQ(scalar(*seats.first, "PRAGMA integrity_check"), "ok");
    }
    // The audit log has to verify as well after all the kills, here read through the seat that
    // wrote none of the plans.
    EXPECT_EQ(seats.call(seats.second_commands, "verify_audit_log", json::object())["ok"], true);
}

}  // namespace
}  // namespace velmora
