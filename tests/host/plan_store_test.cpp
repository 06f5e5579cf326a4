/*
 * Exercises the treatment plan and plan session commands by name, passing JSON arguments and
 * reading the results back through the listing commands. Each test starts from a clinic with one
 * patient and one visit, creates plans from a shared default input with a few fields overridden,
 * and then checks dates, order, status or errors. Where a create must leave nothing behind, row
 * counts are read straight from the database, so leftovers would show even if no listing command
 * returned them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "models/dates.h"
#include "test_support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
using testing::Clinic;
using testing::scalar;

// Googletest builds a new fixture object for each test, so the ids and rows of one test are not
// visible through the members of another.
class PlanStore : public ::testing::Test {
  protected:
    // The order matters: the visit is created for the patient, so the patient's id has to exist
    // first.
    void SetUp() override {
        patient_ = clinic_.new_patient();
        visit_ = clinic_.new_visit(patient_);
    }
    // Builds the argument object for create_treatment_plan. The defaults carry no formula_json, so
    // a plan made from them has acupuncture sessions but no herb refills, even though a refill
    // cadence is set; a test that wants refills must pass a formula.
    json plan_input(json extra = json::object()) const {
        json data = {{"patient_id", patient_},     {"created_visit_id", visit_},
                     {"started_on", "2025-03-03"}, {"weeks", 4},
                     {"acupuncture_cadence", 2},   {"herb_cadence_days", 7}};
        // Keys in extra replace the defaults of the same name and new keys are added. For example
        // {"weeks", 1} turns the four-week plan into a one-week one and leaves the cadences alone.
        data.update(extra);
        return {{"data", data}};
    }
    // Flattens each session to "date kind time duration", with "-" for a null time or duration.
    // The rows stay in the order the command returned them, so comparing the vector checks the
    // ordering as well as the contents.
    std::vector<std::string> session_summary(const std::string& plan_id) {
        std::vector<std::string> rows;
        for (const auto& s : clinic_.call("list_plan_sessions", {{"planId", plan_id}}))
            rows.push_back(
                s["scheduled_date"].get<std::string>() + " " + s["kind"].get<std::string>() + " " +
                (s["scheduled_time"].is_null() ? "-" : s["scheduled_time"].get<std::string>()) +
                " " + (s["duration_min"].is_null() ? "-" : s["duration_min"].dump()));
        return rows;
    }

    Clinic clinic_;
    std::string patient_, visit_;
};

// Two sessions a week from 3 March fall on day offsets 0, 3, 7, 10, 14, 17, 21 and 24, which gives
// 3, 6, 10, 13, 17, 20, 24 and 27 March. Refills every seven days fall on offsets 0, 7, 14 and 21.
// On a shared day the refill, which has no time, is listed before the timed session.
TEST_F(PlanStore, create_writes_the_worked_example_schedule) {
    const json plan =
        clinic_.call("create_treatment_plan",
                     plan_input({{"visit_time", "14:30"}, {"formula_json", "{\"herbs\":[]}"}}));
    // Four weeks are 28 days, so the end is 3 March plus 28. That day is exclusive: neither a
    // session nor a refill is placed on 31 March.
    EXPECT_EQ(plan["ends_on"], "2025-03-31");
    EXPECT_EQ(plan["status"], "active");
    EXPECT_EQ(session_summary(plan["id"]),
              (std::vector<std::string>{
                  "2025-03-03 herb_refill - -", "2025-03-03 acupuncture 14:30 60",
                  "2025-03-06 acupuncture 14:30 60", "2025-03-10 herb_refill - -",
                  "2025-03-10 acupuncture 14:30 60", "2025-03-13 acupuncture 14:30 60",
                  "2025-03-17 herb_refill - -", "2025-03-17 acupuncture 14:30 60",
                  "2025-03-20 acupuncture 14:30 60", "2025-03-24 herb_refill - -",
                  "2025-03-24 acupuncture 14:30 60", "2025-03-27 acupuncture 14:30 60"}));
}

// What counts as a formula is decided by the text after trimming: null, blank text and the word
// null mean there is none, while an empty object or array is still a formula.
TEST_F(PlanStore, refills_only_with_a_formula_text) {
    const std::vector<std::pair<json, int>> cases{
        {nullptr, 0}, {"", 0}, {"  \n ", 0}, {"null", 0}, {" null ", 0}, {"{}", 1}, {"[]", 1}};
    for (const auto& [formula, refills] : cases) {
        // One week with the default seven-day refill cadence leaves room for a single refill, on
        // the start day, so the count is either 0 or 1.
        json extra = {{"weeks", 1}, {"formula_json", formula}};
        const json plan = clinic_.call("create_treatment_plan", plan_input(extra));
        const auto rows = session_summary(plan["id"]);
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [](const std::string& r) {
                                    return r.find("herb_refill") != std::string::npos;
                                }),
                  refills)
            << formula;
    }
}

// Creating a second plan for the same patient changes the status of the first and makes the new
// one active, but deletes none of the earlier sessions.
TEST_F(PlanStore, a_new_plan_supersedes_the_old_one_and_keeps_its_sessions) {
    const json first = clinic_.call("create_treatment_plan", plan_input());
    const json second = clinic_.call("create_treatment_plan", plan_input({{"weeks", 1}}));
    EXPECT_EQ(clinic_.call("get_active_plan", {{"patientId", patient_}})["id"], second["id"]);
    const json plans = clinic_.call("list_patient_plans", {{"patientId", patient_}});
    ASSERT_EQ(plans.size(), 2u);
    // Index 1 is the first plan, so the listing has to put the newest plan first.
    EXPECT_EQ(plans[1]["status"], "superseded");
    // Four weeks at two sessions each make 8; there are no refills because the default input has
    // no formula.
    EXPECT_EQ(session_summary(first["id"]).size(), 8u);
}

// Creating a plan touches the old plan's status, the plans table and the sessions table. If any of
// those changes outlived the failure, the old plan would no longer be the active one or a count
// would differ.
TEST_F(PlanStore, a_failing_create_rolls_back_whole) {
    const json first = clinic_.call("create_treatment_plan", plan_input());
    const std::string sessions_before = scalar(clinic_.db(), "SELECT count(*) FROM plan_sessions");
    // Only the visit id is wrong. The patient and the schedule are valid, so the refusal comes
    // from the database's foreign key and not from a check of the dates or the length.
    json bad = plan_input({{"created_visit_id", "no-such-visit"}});
    EXPECT_EQ(clinic_.error("create_treatment_plan", bad.dump()), "FOREIGN KEY constraint failed");
    EXPECT_EQ(clinic_.call("get_active_plan", {{"patientId", patient_}})["id"], first["id"]);
    EXPECT_EQ(scalar(clinic_.db(), "SELECT count(*) FROM plan_sessions"), sessions_before);
    EXPECT_EQ(scalar(clinic_.db(), "SELECT count(*) FROM treatment_plans"), "1");
}

// Covers a well-formed date that is not in the calendar, and a length whose day count,
// 2,000,000,000 × 7, does not fit in 32 bits. The wording of the errors is left open; only a
// non-empty message and an empty plans table are required.
TEST_F(PlanStore, bad_dates_and_runaway_lengths_write_nothing) {
    for (const json& extra : {json{{"started_on", "2025-02-30"}}, json{{"weeks", 2000000000}}}) {
        const std::string error = clinic_.error("create_treatment_plan", plan_input(extra).dump());
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(scalar(clinic_.db(), "SELECT count(*) FROM treatment_plans"), "0");
    // The connection is free again after the failures.
    clinic_.call("create_treatment_plan", plan_input());
}

// The limit is inclusive and counts acupuncture sessions and refills together. A refused plan must
// leave both tables as they were.
TEST_F(PlanStore, a_plan_holds_at_most_5000_sessions) {
    struct Case {
        json extra;
        bool refused;
    };
    // The cases sit on both sides of the limit: 1,001 weeks at 5 make 5,005 and are refused. 2,500
    // weeks at 1 make 2,500 and pass, because without a formula the weekly refills do not count.
    // With a formula and a daily refill, 2,500 × 7 = 17,500 refills are added.
    const std::vector<Case> cases{
        {{{"weeks", 100000}}, true},                                 // 200,000 sessions
        {{{"weeks", 1}, {"acupuncture_cadence", 100000}}, false},    // offsets stop at the week
        {{{"weeks", 1000}, {"acupuncture_cadence", 100000}}, true},  // 7,000 offsets
        {{{"weeks", 1000}, {"acupuncture_cadence", 5}}, false},      // exactly 5,000
        {{{"weeks", 1001}, {"acupuncture_cadence", 5}}, true},
        {{{"weeks", 2500}, {"acupuncture_cadence", 1}, {"herb_cadence_days", 7}}, false},
        {{{"weeks", 2500},
          {"acupuncture_cadence", 1},
          {"herb_cadence_days", 1},
          {"formula_json", "{}"}},
         true},  // the refills push it over
    };
    for (const auto& c : cases) {
        // The counts are read again for each case because the accepted plans stay in the database
        // and raise them.
        const std::string plans = scalar(clinic_.db(), "SELECT count(*) FROM treatment_plans");
        const std::string sessions = scalar(clinic_.db(), "SELECT count(*) FROM plan_sessions");
        const json input = plan_input(c.extra);
        if (c.refused) {
            EXPECT_EQ(clinic_.error("create_treatment_plan", input.dump()),
                      "A plan can hold at most 5,000 sessions")
                << c.extra;
            EXPECT_EQ(scalar(clinic_.db(), "SELECT count(*) FROM treatment_plans"), plans);
            EXPECT_EQ(scalar(clinic_.db(), "SELECT count(*) FROM plan_sessions"), sessions);
        } else {
            const json plan = clinic_.call("create_treatment_plan", input);
            EXPECT_LE(clinic_.call("list_plan_sessions", {{"planId", plan["id"]}}).size(), 5000u)
                << c.extra;
        }
    }
}

// An update treats omitted fields in two ways: texts are cleared to null, cadences keep their
// value. A new duration reaches only acupuncture sessions that are not completed and are dated
// today or later.
TEST_F(PlanStore, update_replaces_texts_keeps_cadences_and_moves_only_open_future_acupuncture) {
    // Starting seven days ago for three weeks puts acupuncture at -7, -4, 0, +3, +7 and +10 days
    // from today. The plan therefore has past, present and future sessions whatever day the test
    // runs.
    const json plan =
        clinic_.call("create_treatment_plan",
                     plan_input({{"started_on", format_date(local_today() - std::chrono::days{7})},
                                 {"weeks", 3},
                                 {"formula_json", "{}"},
                                 {"notes", "n"}}));
    const json sessions = clinic_.call("list_plan_sessions", {{"planId", plan["id"]}});
    // Complete one future acupuncture session: it must keep its duration.
    std::string done_id;
    // The comparison is strict, so today's session is never the one completed. It stays open and
    // later shows that today counts as movable. The completed one is the first match, three days
    // ahead.
    for (const auto& s : sessions)
        if (s["kind"] == "acupuncture" && s["scheduled_date"] > format_date(local_today())) {
            done_id = s["id"];
            break;
        }
    clinic_.call("complete_session", {{"sessionId", done_id}});

    // Only the id and the duration are sent. The formula and notes given at creation are absent
    // here, and that absence is what clears them.
    const json updated = clinic_.call(
        "update_treatment_plan", {{"data", {{"id", plan["id"]}, {"session_duration_min", 30}}}});
    EXPECT_TRUE(updated["formula_json"].is_null());
    EXPECT_TRUE(updated["notes"].is_null());
    EXPECT_EQ(updated["acupuncture_cadence"], 2);
    const std::string today = format_date(local_today());
    for (const auto& s : clinic_.call("list_plan_sessions", {{"planId", plan["id"]}})) {
        // Dates in year-month-day form sort as text in calendar order, so a string comparison is
        // enough. With the offsets above, the sessions at 0, +7 and +10 move to 30 minutes; those
        // at -7, -4 and the completed +3 keep 60.
        const bool moves = s["kind"] == "acupuncture" && s["id"] != done_id &&
                           s["scheduled_date"].get<std::string>() >= today;
        // Refills have no duration before the update and must still have none after it.
        const json expected = s["kind"] == "acupuncture" ? json(moves ? 30 : 60) : json(nullptr);
        EXPECT_EQ(s["duration_min"], expected) << s;
    }
    EXPECT_EQ(clinic_.error("update_treatment_plan", R"({"data":{"id":"nope"}})"),
              "Query returned no rows");
}

// The query is not tied to one patient. Within a day, rows without a time come first and the timed
// ones follow by the clock.
TEST_F(PlanStore, range_query_spans_patients_with_refills_before_timed_sessions) {
    clinic_.call("create_treatment_plan", plan_input({{"formula_json", "{}"}}));
    const std::string other = clinic_.new_patient("Zhang San");
    clinic_.call("create_treatment_plan", {{"data",
                                            {{"patient_id", other},
                                             {"created_visit_id", clinic_.new_visit(other)},
                                             {"started_on", "2025-03-03"},
                                             {"weeks", 1},
                                             {"acupuncture_cadence", 1},
                                             {"herb_cadence_days", 7},
                                             {"visit_time", "08:00"}}}});
    const json day =
        clinic_.call("list_sessions_in_range", {{"start", "2025-03-03"}, {"end", "2025-03-03"}});
    // The first patient contributes a refill and an acupuncture session. The second has no formula
    // and contributes one session at 08:00. No visit_time was given for the first patient, so the
    // 09:00 expected below is the default.
    ASSERT_EQ(day.size(), 3u);
    EXPECT_EQ(day[0]["kind"], "herb_refill");
    EXPECT_EQ(day[1]["patient_name"], "Zhang San");
    EXPECT_EQ(day[2]["scheduled_time"], "09:00");
    // The JSON type keeps keys in the order they arrived, so the position of a column in the
    // answer can be checked: id is first and patient_name fourth.
    EXPECT_EQ(day[0].begin().key(), "id");
    EXPECT_EQ(std::next(day[0].begin(), 3).key(), "patient_name");
}

// The answer holds at most one row per patient, the earliest session not yet completed, and the
// rows are ordered by date across patients.
TEST_F(PlanStore, next_sessions_are_each_patients_first_open_one_in_the_window) {
    const json plan = clinic_.call("create_treatment_plan", plan_input({{"formula_json", "{}"}}));
    const auto sessions = clinic_.call("list_plan_sessions", {{"planId", plan["id"]}});
    // Both sessions of the first day done: the patient's next open one is a later one.
    for (const auto& s : sessions)
        if (s["scheduled_date"] == "2025-03-03")
            clinic_.call("complete_session", {{"sessionId", s["id"]}});
    const std::string other = clinic_.new_patient("Zhang San");
    clinic_.call("create_treatment_plan", {{"data",
                                            {{"patient_id", other},
                                             {"created_visit_id", clinic_.new_visit(other)},
                                             {"started_on", "2025-03-04"},
                                             {"weeks", 1},
                                             {"acupuncture_cadence", 1},
                                             {"herb_cadence_days", 7},
                                             {"visit_time", "08:00"}}}});

    const json next =
        clinic_.call("list_next_sessions", {{"start", "2025-03-03"}, {"end", "2025-03-31"}});
    // The first patient still has many open sessions in the window, yet only one is returned. It
    // is from 6 March, after the other patient's session on 4 March, and so comes second.
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0]["patient_name"], "Zhang San");
    EXPECT_EQ(next[0]["scheduled_date"], "2025-03-04");
    EXPECT_EQ(next[0]["scheduled_time"], "08:00");
    EXPECT_EQ(next[1]["patient_id"], patient_);
    EXPECT_TRUE(next[1]["completed_at"].is_null());
    EXPECT_GT(next[1]["scheduled_date"].get<std::string>(), "2025-03-03");
    // The same columns as the range's rows.
    const json range =
        clinic_.call("list_sessions_in_range", {{"start", "2025-03-04"}, {"end", "2025-03-04"}});
    // Both rows are walked in step, so this compares the order of the columns as well as their
    // names.
    for (auto a = next[0].begin(), b = range[0].begin(); a != next[0].end(); ++a, ++b)
        EXPECT_EQ(a.key(), b.key());
    // A window without sessions gives an empty array, not null and not an error.
    EXPECT_EQ(clinic_.call("list_next_sessions", {{"start", "2026-01-01"}, {"end", "2026-12-31"}}),
              json::array());
}

TEST_F(PlanStore, coverage_records_hold_the_whole_years_of_the_patients_in_the_range) {
    // Acupuncture twice a week for four weeks from 3 March; a second patient's plan lies in
    // another month and must not be read.
    clinic_.call("create_treatment_plan", plan_input());
    const std::string other = clinic_.new_patient("Zhang San");
    clinic_.call("create_treatment_plan", {{"data",
                                            {{"patient_id", other},
                                             {"created_visit_id", clinic_.new_visit(other)},
                                             {"started_on", "2025-06-02"},
                                             {"weeks", 1},
                                             {"acupuncture_cadence", 1},
                                             {"herb_cadence_days", 7}}}});
    clinic_.new_visit(patient_, "2024-12-30");  // last year's: not read
    const std::string january = clinic_.new_visit(patient_, "2025-01-15");
    // This is the visit that carries an insurance plan, so it is the one expected in plan_visits.
    // It lies outside the requested day and is found only because the whole year is read.
    clinic_.call("update_visit_billing", {{"visitId", january},
                                          {"data",
                                           {{"cpt_codes", R"([{"code":"97810"}])"},
                                            {"insurer_id", "aetna"},
                                            {"insurance_plan_id", "plan-ppo-1"}}}});

    // A range of one day late in March (the plan's last session) still reads the year from
    // January.
    const json records =
        clinic_.call("list_coverage_records", {{"start", "2025-03-27"}, {"end", "2025-03-27"}});
    ASSERT_EQ(records["patients"].size(), 1u);
    EXPECT_EQ(records["patients"][0]["id"], patient_);
    ASSERT_EQ(records["plan_visits"].size(), 1u);
    EXPECT_EQ(records["plan_visits"][0]["insurance_plan_id"], "plan-ppo-1");
    // The days are sorted before comparing, so no order of the visits is required. 3 March is the
    // visit made by the fixture.
    std::vector<std::string> visit_days;
    for (const auto& v : records["visits"]) visit_days.push_back(v["date"]);
    std::sort(visit_days.begin(), visit_days.end());
    EXPECT_EQ(visit_days, (std::vector<std::string>{"2025-01-15", "2025-03-03"}));
    EXPECT_EQ(records["sessions"].size(), 8u);  // acupuncture only: no refills
    for (const auto& s : records["sessions"]) EXPECT_EQ(s["kind"], "acupuncture");

    EXPECT_EQ(clinic_.error("list_coverage_records", R"({"start":"March","end":"2025-03-31"})"),
              "not a date: March");
}

// Follows one session through its states, then adds, deletes and supersedes. The steps build on
// each other: the session is completed, reopened and moved before its final state is read.
TEST_F(PlanStore, session_operations) {
    const json plan = clinic_.call("create_treatment_plan", plan_input({{"weeks", 1}}));
    const std::string id = clinic_.call("list_plan_sessions", {{"planId", plan["id"]}})[0]["id"];

    EXPECT_EQ(clinic_.call("complete_session", {{"sessionId", id}}), true);
    EXPECT_EQ(clinic_.call("uncomplete_session", {{"sessionId", id}}), true);
    EXPECT_EQ(
        clinic_.call("reschedule_session", {{"sessionId", id}, {"scheduledDate", "2025-04-01"}}),
        true);
    // The range holds just the new date, so finding one row there proves the move, and its null
    // completed_at proves the earlier uncomplete.
    const json moved =
        clinic_.call("list_sessions_in_range", {{"start", "2025-04-01"}, {"end", "2025-04-01"}});
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_TRUE(moved[0]["scheduled_time"].is_null());  // omitted means NULL, not "keep"
    EXPECT_TRUE(moved[0]["duration_min"].is_null());
    EXPECT_TRUE(moved[0]["completed_at"].is_null());

    const json acupuncture = clinic_.call("add_plan_session", {{"planId", plan["id"]},
                                                               {"patientId", patient_},
                                                               {"kind", "acupuncture"},
                                                               {"scheduledDate", "2030-01-01"}});
    // No duration was passed, so an added acupuncture session gets 60 minutes.
    EXPECT_EQ(acupuncture["duration_min"], 60);
    const json refill = clinic_.call("add_plan_session", {{"planId", plan["id"]},
                                                          {"patientId", patient_},
                                                          {"kind", "herb_refill"},
                                                          {"scheduledDate", "2030-01-02"},
                                                          {"scheduledTime", "10:00"},
                                                          {"durationMin", 5}});
    // The time and duration passed for a refill are dropped, which keeps the rule that refills
    // have neither.
    EXPECT_TRUE(refill["scheduled_time"].is_null());
    EXPECT_TRUE(refill["duration_min"].is_null());
    EXPECT_EQ(clinic_.error("add_plan_session", json{{"planId", "nope"},
                                                     {"patientId", patient_},
                                                     {"kind", "x"},
                                                     {"scheduledDate", "2030-01-01"}}
                                                    .dump()),
              "FOREIGN KEY constraint failed");

    EXPECT_EQ(clinic_.call("delete_session", {{"sessionId", id}}), true);
    // The return value tells whether a row was removed, so deleting the same id again gives false
    // without an error.
    EXPECT_EQ(clinic_.call("delete_session", {{"sessionId", id}}), false);
    EXPECT_EQ(clinic_.call("supersede_plan", {{"planId", plan["id"]}}), true);
    // Superseding by hand puts no other plan in its place, so the patient has no active plan and
    // the answer is null.
    EXPECT_TRUE(clinic_.call("get_active_plan", {{"patientId", patient_}}).is_null());
}

}  // namespace
}  // namespace velmora
