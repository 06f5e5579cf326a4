/*
 * Checks the analytics summary from the outside: each test sets the clock, signs up, posts any
 * diagnoses it needs and compares the JSON that comes back. Visits are dated by the set clock, so
 * moving it between posts spreads them over months, and its value at the final request decides
 * which month is the current one.
 */
#include "cloud_fixture.h"

namespace velmora::cloud::testing {
namespace {

using AnalyticsTest = CloudTest;

// Names no patient, gender or age, so a test adds those when the visit should count towards the
// patients.
json wind_cold_intake() {
    return {{"chief_complaint", "Chills and runny nose"},
            {"symptoms", {"sneezing"}},
            {"tongue", {{"coating", "薄白"}}},
            {"pulse", {{"quality", "浮,紧"}}},
            {"is_pregnant", false}};
}

TEST_F(AnalyticsTest, a_new_account_has_zero_counts_and_twelve_empty_months) {
    set_now("2025-03-15T12:00:00");
    json s = body_of(get("/api/analytics/summary", sign_up()));
    EXPECT_EQ(s["total_visits"], 0);
    EXPECT_EQ(s["this_month_visits"], 0);
    EXPECT_EQ(s["total_patients"], 0);
    EXPECT_EQ(s["top_formulas"], json::array());
    EXPECT_EQ(s["top_syndromes"], json::array());
    // The current month is the last of the twelve, so March 2025 reaches back to April 2024.
    // Months without visits are listed with a zero, not left out.
    json expected = json::array();
    for (const char* month : {"2024-04", "2024-05", "2024-06", "2024-07", "2024-08", "2024-09",
                              "2024-10", "2024-11", "2024-12", "2025-01", "2025-02", "2025-03"})
        expected.push_back({{"month", month}, {"visits", 0}});
    EXPECT_EQ(s["monthly_trend"], expected);
}

TEST_F(AnalyticsTest, summary_counts_the_account_s_own_diagnoses) {
    set_now("2025-01-20T09:00:00");
    std::string token = sign_up();
    std::string other = sign_up("other@example.com");
    // All three visits carry the same patient_id and so count as one patient.
    json returning = liver_qi_intake();
    returning["patient_id"] = "p-1";
    ASSERT_EQ(post("/api/diagnosis/", returning, token)->status, 200);
    ASSERT_EQ(post("/api/diagnosis/", returning, token)->status, 200);
    set_now("2025-03-02T09:00:00");
    ASSERT_EQ(post("/api/diagnosis/", returning, token)->status, 200);
    // Has no patient_id; gender and age are enough to make it a patient.
    json profiled = wind_cold_intake();
    profiled["gender"] = "female";
    profiled["age"] = 30;
    ASSERT_EQ(post("/api/diagnosis/", profiled, token)->status, 200);
    ASSERT_EQ(post("/api/diagnosis/", {{"chief_complaint", "Routine check-up"}}, token)->status,
              200);
    // Would raise the first account's total to six if accounts were mixed.
    ASSERT_EQ(post("/api/diagnosis/", wind_cold_intake(), other)->status, 200);

    json s = body_of(get("/api/analytics/summary", token));
    EXPECT_EQ(s["total_visits"], 5);
    EXPECT_EQ(s["this_month_visits"], 3);
    EXPECT_EQ(s["total_patients"], 2);  // p-1 and the profiled patient; the anonymous one not
    // The bare check-up also ends in 逍遥散: three returning visits and that one make 4 of 5, or 80
    // percent. Array order matters in the comparison, so the higher count must come first.
    EXPECT_EQ(s["top_formulas"], json::parse(R"([{"name":"逍遥散","count":4,"percentage":80.0},
                              {"name":"麻黄汤","count":1,"percentage":20.0}])"));
    EXPECT_EQ(s["top_syndromes"],
              json::parse(R"([{"name":"肝郁气滞","count":4},{"name":"风寒表证","count":1}])"));
    std::vector<int> visits;
    for (const auto& month : s["monthly_trend"]) visits.push_back(month["visits"]);
    EXPECT_EQ(s["monthly_trend"][0]["month"], "2024-04");
    // Index 0 is April 2024, which puts January's two visits at index 9 and March's three at 11.
    EXPECT_EQ(visits, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3}));

    json theirs = body_of(get("/api/analytics/summary", other));
    EXPECT_EQ(theirs["total_visits"], 1);
    EXPECT_EQ(theirs["top_syndromes"][0]["name"], "风寒表证");
}

// The two visits are nine hours apart but on either side of a month's end, which is also where the
// trend begins.
TEST_F(AnalyticsTest, the_trend_covers_the_twelve_months_ending_with_this_one) {
    set_now("2024-01-31T23:00:00");
    std::string token = sign_up();
    ASSERT_EQ(post("/api/diagnosis/", liver_qi_intake(), token)->status, 200);
    set_now("2024-02-01T08:00:00");
    ASSERT_EQ(post("/api/diagnosis/", liver_qi_intake(), token)->status, 200);
    set_now("2025-01-10T08:00:00");

    json s = body_of(get("/api/analytics/summary", token));
    EXPECT_EQ(s["total_visits"], 2);
    // January 2024 must not pass for January 2025: the year counts as well as the month.
    EXPECT_EQ(s["this_month_visits"], 0);
    ASSERT_EQ(s["monthly_trend"].size(), 12u);
    // The January 2024 visit has left the trend, though the total of 2 still includes it.
    EXPECT_EQ(s["monthly_trend"].front(), json({{"month", "2024-02"}, {"visits", 1}}));
    EXPECT_EQ(s["monthly_trend"].back(), json({{"month", "2025-01"}, {"visits", 0}}));
}

}  // namespace
}  // namespace velmora::cloud::testing
