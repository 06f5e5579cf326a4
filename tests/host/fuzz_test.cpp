/*
 * Throws valid, altered and malformed input at the command table of a real startup state for a
 * limited time, and fails when an answer takes a second or longer or the database ends up damaged.
 * seeds() supplies valid arguments for each command, mutate() spoils them using hostile_value(),
 * and Fuzz::run() dispatches and times the result. Ids from successful create commands are
 * collected and fed back into later seeds, so that inputs reach existing rows. The environment has
 * to point at the test's own folders before startup runs, and the known bad inputs go first,
 * before the random loop.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "db/backup.h"
#include "lib/startup.h"
#include "test_support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
using testing::scalar;
using testing::TempDir;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The limit for one dispatch, measured on the steady clock so that changes of the system time do
// not disturb it.
constexpr auto kSlowest = std::chrono::seconds(1);

// Inputs that once broke a command; each must still be answered quickly.
const std::vector<std::pair<const char*, const char*>> kFound{
    {"create_treatment_plan",
     R"({"data":{"patient_id":"p","created_visit_id":"v","started_on":"2025-03-03","weeks":100000,"acupuncture_cadence":2,"herb_cadence_days":7}})"},
    {"create_treatment_plan",
     R"({"data":{"patient_id":"p","created_visit_id":"v","started_on":"2025-03-03","weeks":4,"acupuncture_cadence":100000,"herb_cadence_days":7}})"},
    {"create_treatment_plan",
     R"({"data":{"patient_id":"p","created_visit_id":"v","started_on":"0000-01-01","weeks":520000,"acupuncture_cadence":2147483647,"herb_cadence_days":1,"formula_json":"{}"}})"},
    // 100,000 nested arrays took over a second to build and free.
    {"get_patient_count", "DEEP"},
};

// Gives the length of the random loop. A positive VELMORA_FUZZ_SECONDS wins: "5" gives 5. With "0"
// or "abc", which atoi turns into 0, the default applies: 60 seconds where CI is set to anything
// at all, otherwise 10.
int budget_seconds() {
    if (const char* text = std::getenv("VELMORA_FUZZ_SECONDS"); text && std::atoi(text) > 0)
        return std::atoi(text);
    return std::getenv("CI") ? 60 : 10;
}

// Holds one started application state and its command table for the test. run() is the timed way
// in. Calling table_.dispatch() directly bypasses the timing, the count and the collecting of ids.
class Fuzz : public ::testing::Test {
  protected:
    void SetUp() override {
        // Neither a keyring nor the desktop's opener is reached from here.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-fuzz-bus", 1);
        const fs::path bin = dir_.path() / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 0\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        // Kept so that TearDown can put PATH back, since the environment belongs to the whole
        // process and outlives this fixture.
        old_path_ = std::getenv("PATH");
        setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
        setenv("VELMORA_DATA_DIR", (dir_.path() / "data").c_str(), 1);
        // The off-site settings land in the test's folder, never in the user's.
        setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
        // Comes after the variables above, so that startup finds the data and settings folders of
        // this test.
        state_ = run_startup_hook();
        // The table is built on the database in state_, which therefore has to exist first.
        table_ = make_command_table(*state_.db);
        std::ostringstream log;
        // Makes the single backup whose file name the restore_backup seed needs. The messages go
        // into a local stream and are dropped.
        take_daily_backup(state_.data_dir, std::chrono::system_clock::now(), log);  // to restore
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        unsetenv("VELMORA_DATA_DIR");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // Runs one input, failing the test when it is slow; the answer itself may be anything.
    void run(const std::string& name, const std::string& args) {
        // Only the dispatch lies between the two clock readings, so building and spoiling the
        // input does not count against the command.
        const auto start = Clock::now();
        const Reply reply = table_.dispatch(name, args);
        const auto took = Clock::now() - start;
        ++runs_;
        // A non-fatal check: the run is still counted and its id kept, and the random loop then
        // stops because HasFailure() has become true. The arguments are cut to 400 characters, as
        // some inputs are 200,000 characters long.
        EXPECT_LT(took, kSlowest)
            << name << " took "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms on "
            << args.substr(0, 400);
        // A refused input is a normal outcome here and is skipped without a complaint.
        if (reply.ok && name.starts_with("create_")) {
            // Keep the ids that later inputs can aim at.
            const json value = json::parse(reply.text, nullptr, false);
            if (value.is_object() && value.contains("id")) ids_.push_back(value["id"]);
        }
    }

    // Where the calendar file command writes: a folder of the test's own.
    std::string calendar_folder() const {
        // Creating the folder is repeated on each call, which does nothing when it is already
        // there.
        const fs::path folder = dir_.path() / "calendar";
        fs::create_directories(folder);
        return folder.string();
    }

    // Returns one of the collected ids, of whatever kind of row. Ids of rows deleted since then
    // stay in the list, so commands also meet ids that no longer exist.
    std::string some_id(std::mt19937& random) {
        // Without this, size() - 1 would wrap round to the largest size_t for an empty list, and
        // the index would lie outside it.
        if (ids_.empty()) return "none";
        return ids_[std::uniform_int_distribution<std::size_t>(0, ids_.size() - 1)(random)];
    }

    // Declared first because the initialiser of config_ reads its path. Members are destroyed in
    // reverse order, so this object also outlives the state whose files lie inside the folder.
    TempDir dir_;
    // The seat's settings file, which the clinic server commands write, is the test's own.
    testing::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
    std::string old_path_;
    AppState state_;
    // Declared after state_, so it is destroyed before the database it was built on.
    CommandTable table_;
    // Patient, visit and plan ids mixed together, from successful create commands that went
    // through run().
    std::vector<std::string> ids_;
    std::size_t runs_ = 0;
};

// Valid arguments for every command; ids are filled in from what the run has created.
std::map<std::string, json> seeds(const std::string& patient, const std::string& visit,
                                  const std::string& plan, const std::string& session,
                                  const std::string& backup, const std::string& calendar_folder) {
    // Kept apart because the test also takes this record out of the map to create its first real
    // plan.
    const json plan_create = {{"patient_id", patient},
                              {"created_visit_id", visit},
                              {"started_on", "2025-03-03"},
                              {"weeks", 4},
                              {"acupuncture_cadence", 2},
                              {"herb_cadence_days", 7},
                              {"formula_json", "{\"herbs\":[]}"},
                              {"visit_time", "10:00"}};
    // The map is keyed by command name and must hold an entry for each name in the table, which
    // the test checks before it starts the loop. Commands without arguments spell out
    // json::object(), because an empty brace list would give null instead of an empty object.
    return {
        {"list_patients", json::object()},
        {"list_patient_summaries", json::object()},
        {"create_patient", {{"data", {{"name", "Fuzz"}, {"dob", "1990-01-01"}}}}},
        {"get_patient", {{"id", patient}}},
        {"update_patient", {{"id", patient}, {"data", {{"phone", "555"}}}}},
        {"delete_patient", {{"id", patient}}},
        {"get_patient_count", json::object()},
        {"get_data_version", json::object()},
        {"list_visits", {{"patientId", patient}}},
        {"list_visit_summaries", {{"patientId", patient}}},
        {"get_visit", {{"id", visit}}},
        {"create_visit", {{"data", {{"patient_id", patient}, {"date", "2025-03-03"}}}}},
        {"delete_visit", {{"visitId", visit}}},
        {"save_diagnosis_to_visit", {{"visitId", visit}, {"diagnosisJson", "{}"}}},
        {"save_treatment_plan_snapshot", {{"visitId", visit}, {"treatmentJson", "{}"}}},
        {"create_treatment_plan", {{"data", plan_create}}},
        {"update_treatment_plan",
         {{"data", {{"id", plan}, {"acupuncture_cadence", 3}, {"session_time", "11:00"}}}}},
        {"get_active_plan", {{"patientId", patient}}},
        {"list_patient_plans", {{"patientId", patient}}},
        {"list_plan_sessions", {{"planId", plan}}},
        {"list_sessions_in_range", {{"start", "2025-03-01"}, {"end", "2025-03-31"}}},
        {"list_next_sessions", {{"start", "2025-03-01"}, {"end", "2025-03-31"}}},
        {"list_coverage_records", {{"start", "2025-03-01"}, {"end", "2025-03-31"}}},
        {"get_patient_coverage_records", {{"patientId", patient}}},
        {"complete_session", {{"sessionId", session}}},
        {"uncomplete_session", {{"sessionId", session}}},
        {"supersede_plan", {{"planId", plan}}},
        {"reschedule_session",
         {{"sessionId", session},
          {"scheduledDate", "2025-03-05"},
          {"scheduledTime", "09:30"},
          {"durationMin", 45}}},
        {"delete_session", {{"sessionId", session}}},
        {"add_plan_session",
         {{"planId", plan},
          {"patientId", patient},
          {"kind", "acupuncture"},
          {"scheduledDate", "2025-03-07"}}},
        {"update_visit_billing", {{"visitId", visit}, {"data", {{"icd10_codes", "[]"}}}}},
        {"save_insurance_card",
         {{"patientId", patient},
          {"side", "front"},
          {"fileBytes", {137, 80, 78, 71}},
          {"extension", "png"}}},
        {"get_insurance_card_path", {{"patientId", patient}, {"side", "front"}}},
        {"save_claim_file", {{"patientId", patient}, {"filename", "c.txt"}, {"content", "ISA*"}}},
        {"save_patient_file_bytes",
         {{"patientId", patient}, {"filename", "r.pdf"}, {"fileBytes", {37, 80, 68, 70}}}},
        {"list_claim_files", {{"patientId", patient}}},
        {"delete_claim_file", {{"patientId", patient}, {"filename", "c.txt"}}},
        {"read_claim_file", {{"patientId", patient}, {"filename", "c.txt"}}},
        {"open_claim_folder", {{"patientId", patient}}},
        {"get_clinic_profile", json::object()},
        {"upsert_clinic_profile", {{"data", {{"clinic_name", "Clinic"}, {"npi_number", "1"}}}}},
        {"list_backups", json::object()},
        {"restore_backup", {{"kind", "daily"}, {"filename", backup}}},
        {"list_audit_entries",
         {{"patientId", patient}, {"from", "2025-01-01"}, {"limit", 20}, {"offset", 0}}},
        {"verify_audit_log", json::object()},
        {"set_audit_actor", {{"email", "doctor@example.com"}}},
        {"set_auth_token", {{"token", "t"}}},
        {"get_auth_token", json::object()},
        {"clear_auth_token", json::object()},
        {"open_url", {{"url", "https://example.com/help"}}},
        {"write_calendar_file",
         {{"folder", calendar_folder}, {"content", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"}}},
        // A socket folder that does not exist: the attempt fails at once, with nothing sent.
        {"get_clinic_server", json::object()},
        {"test_clinic_server", {{"server", {{"host", "/nonexistent/velmora-fuzz-socket"}}}}},
        {"use_clinic_server", {{"server", nullptr}}},
        {"export_practice_archive",
         {{"path", calendar_folder + "/practice.velmora"}, {"passphrase", "p"}, {"encrypt", true}}},
        {"inspect_practice_archive",
         {{"path", calendar_folder + "/practice.velmora"}, {"passphrase", "p"}}},
        {"import_practice_archive",
         {{"path", calendar_folder + "/practice.velmora"}, {"passphrase", "p"}}},
        {"export_spreadsheets", {{"folder", calendar_folder}}},
        {"get_archive_progress", json::object()},
        {"cancel_archive", json::object()},
        {"get_offsite_status", json::object()},
        {"set_offsite_settings",
         {{"folder", calendar_folder}, {"intervalDays", 1}, {"keep", 14}, {"passphrase", "p"}}},
        {"clear_offsite_settings", json::object()},
        {"copy_offsite_now", json::object()},
    };
}

// A value of the kind that breaks decoders and loops: wrong types, extremes, long and deep.
json hostile_value(std::mt19937& random) {
    // Each of the 18 kinds is equally likely. The numbers from case 4 on sit at or beyond the
    // limits of usual integer types, where conversions and loop bounds go wrong.
    switch (std::uniform_int_distribution<int>(0, 17)(random)) {
        case 0:
            return nullptr;
        case 1:
            return true;
        case 2:
            return 0;
        case 3:
            return -1;
        case 4:
            // The largest 32-bit signed integer: adding one to it overflows.
            return 2147483647;
        case 5:
            // The smallest 32-bit signed integer, whose negation does not fit in 32 bits.
            return -2147483648LL;
        case 6:
            // Two to the power of 32, which turns into 0 when cut down to 32 bits.
            return 4294967296LL;
        case 7:
            // Close to the largest double and far beyond any 64-bit integer.
            return 1e308;
        case 8:
            return -0.5;
        case 9:
            return "";
        case 10:
            // Long enough to show up work that grows with the square of the length.
            return std::string(200000, 'a');
        case 11:
            // The last day with a four-digit year, so that adding a single day leaves the format.
            return "9999-12-31";
        case 12:
            return "0000-01-01";
        case 13:
            return json::array();
        case 14:
            return json::object();
        case 15:
            // Aims at the database from inside a folder two levels down, for arguments that become
            // file names.
            return "../../tcm_patients.db";
        case 16:
            return "患者 名前 \u00e9\u0000x";
        default: {
            // Built once, on first use, and copied on each return. The value 1 is wrapped in 5000
            // arrays, and the moves keep each wrapping from copying all the layers made so far.
            static const json deep = [] {
                json value = 1;
                for (int i = 0; i < 5000; ++i) {
                    json outer = json::array();
                    outer.push_back(std::move(value));
                    value = std::move(outer);
                }
                return value;
            }();
            return deep;
        }
    }
}

// One mutation of a seed: a value or record field replaced, a key dropped or added, or the text
// itself damaged (cut, a byte changed, a key repeated, invalid UTF-8, deep nesting).
std::string mutate(json args, std::mt19937& random) {
    // A number from 0 to n - 1. It needs n to be at least 1, since the distribution is undefined
    // for an upper bound below the lower one.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Needs a non-empty object, which is why each caller checks for emptiness first.
    const auto some_key = [&](const json& object) {
        auto it = object.begin();
        std::advance(it, pick(static_cast<int>(object.size())));
        return it.key();
    };
    // The first stage changes the JSON tree. Four of the eight draws leave it alone, so the damage
    // to the text below is often tried on otherwise valid arguments.
    switch (pick(8)) {
        case 0:
            if (!args.empty()) args[some_key(args)] = hostile_value(random);
            break;
        case 1:
            // Aims inside the data record, which is where the create and update commands carry
            // their fields. A command without such a record loses an argument instead.
            if (args.contains("data") && args["data"].is_object() && !args["data"].empty())
                args["data"][some_key(args["data"])] = hostile_value(random);
            else if (!args.empty())
                args.erase(some_key(args));
            break;
        case 2:
            if (!args.empty()) args.erase(some_key(args));
            break;
        case 3:
            // An argument that no seed uses, carrying a hostile value.
            args["unknown"] = hostile_value(random);
            break;
        default:
            break;
    }
    // The second stage works on the text, because broken UTF-8 cannot come out of the tree: dump()
    // throws on a string that is not valid. Four of the ten draws change nothing here, so one
    // input in five leaves both stages as it came in.
    std::string text = args.dump();
    switch (pick(10)) {
        case 0:
            // The + 1 lets the length run from 0 up to the full size, so empty input is among the
            // cases.
            text.resize(static_cast<std::size_t>(pick(static_cast<int>(text.size()) + 1)));
            break;
        case 1:
            // The index is valid because the text is at least "{}". Any byte value may be written,
            // including NUL and bytes that break UTF-8.
            text[static_cast<std::size_t>(pick(static_cast<int>(text.size())))] =
                static_cast<char>(pick(256));
            break;
        case 2:
            // Inserted just after the opening brace, so {"id":"p"} becomes {"id":1,"id":"p"}. With
            // empty arguments the comma would have no member after it, and the text would merely
            // be malformed.
            if (text.size() > 2 && !args.empty())
                text.insert(1, "\"" + some_key(args) + "\":1,");  // the key twice
            break;
        case 3:
            // 0xff and 0xfe are never valid in UTF-8, and 0xc0 0x80 is an overlong form of NUL.
            text.insert(text.size() / 2, "\xff\xfe\xc0\x80");
            break;
        case 4:
            // Well-formed JSON whose depth is the problem, here 100,000 levels against the 5000 of
            // the hostile value.
            text = std::string(100000, '[') + std::string(100000, ']');
            break;
        case 5:
            // Malformed from the second character on, since an object has to go on with a string
            // or a closing brace.
            text = std::string(50000, '{');
            break;
        default:
            break;
    }
    return text;
}

TEST_F(Fuzz, every_command_answers_any_input_quickly_and_leaves_the_database_sound) {
    // Comparing with a string_view compares the characters. Two const char pointers would be
    // compared by address. DEEP stands for a text too long to write into the list.
    for (const auto& [name, args] : kFound)
        run(name, args == std::string_view("DEEP")
                      ? std::string(100000, '[') + std::string(100000, ']')
                      : std::string(args));

    // These rows are created by direct dispatch, so they are neither timed nor collected as ids.
    // The steps depend on each other: the visit needs the patient, the plan needs both, and the
    // session comes from the plan. A refused step has no id to read and ends the test here.
    const std::string patient = table_.dispatch("create_patient", R"({"data":{"name":"P"}})").text;
    const std::string patient_id = json::parse(patient)["id"];
    const std::string visit_id = json::parse(
        table_
            .dispatch("create_visit",
                      json{{"data", {{"patient_id", patient_id}, {"date", "2025-03-03"}}}}.dump())
            .text)["id"];
    // The empty arguments do not matter, since only the plan record is taken from this map and it
    // uses just the patient and the visit.
    const json plan =
        json::parse(table_
                        .dispatch("create_treatment_plan",
                                  json{{"data", seeds(patient_id, visit_id, "", "", "",
                                                      "")["create_treatment_plan"]["data"]}}
                                      .dump())
                        .text);
    const std::string session_id = json::parse(
        table_.dispatch("list_plan_sessions", json{{"planId", plan["id"]}}.dump()).text)[0]["id"];

    // A new command needs a seed here before it can be covered.
    const json backups = json::parse(table_.dispatch("list_backups", "{}").text);
    // Exactly the backup made in SetUp. Anything else would make the file name read below an
    // arbitrary choice.
    ASSERT_EQ(backups.size(), 1u);
    const std::string backup = backups[0]["filename"];
    const auto base =
        seeds(patient_id, visit_id, plan["id"], session_id, backup, calendar_folder());
    // Going through all names up front means that .at(name) in the loop always finds an entry, and
    // a command without a seed is reported by name.
    for (const auto& name : table_.names())
        ASSERT_TRUE(base.contains(name)) << "no seed for " << name;

    // A different seed on each run widens the coverage over time. The trace adds the seed to each
    // failure reported from here on.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto names = table_.names();
    const auto deadline = Clock::now() + std::chrono::seconds(budget_seconds());
    // Stops at the first failure too, including one from the known inputs above, so that the
    // report shows the input that caused it.
    while (Clock::now() < deadline && !HasFailure()) {
        const std::string& name =
            names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random)];
        // Aim the seed at rows that exist now, so the deeper paths run too.
        const std::string id = some_id(random);
        // The one id goes in as patient, visit, plan and session alike. It fits at most one of
        // these kinds, so a command gets either a matching row, an id of the wrong kind or an id
        // that is gone.
        json args = seeds(id, id, id, id, backup, calendar_folder()).at(name);
        // One input in four is sent unspoiled. Without these, few rows would be created and the
        // spoiled inputs would rarely get past the first lookup.
        if (std::uniform_int_distribution<int>(0, 3)(random) == 0) {
            run(name, args.dump());
        } else {
            run(name, mutate(std::move(args), random));
        }
        // Generated plans pile up; start over before the lists become a load test.
        if (runs_ % 500 == 0 &&
            std::stoll(scalar(*state_.db, "SELECT count(*) FROM plan_sessions")) > 50000) {
            auto lock = state_.db->lock();
            // Children go before their parents, so that no delete is stopped by a row that still
            // refers to it. This happens at most once in 500 runs, because counting the sessions
            // takes time as well.
            state_.db->exec(
                "DELETE FROM plan_sessions; DELETE FROM treatment_plans; DELETE FROM visits; "
                "DELETE FROM patients");
            // The rows behind these ids are gone. some_id() answers "none" until a create command
            // succeeds again.
            ids_.clear();
        }
    }
    EXPECT_EQ(scalar(*state_.db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(scalar(*state_.db, "PRAGMA foreign_key_check"), "no row");
    // The count takes in the known inputs from the start as well as the random ones.
    std::cout << "[fuzz] " << runs_ << " inputs over " << names.size() << " commands\n";
}

}  // namespace
}  // namespace velmora
