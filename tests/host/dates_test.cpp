/*
 * Pins down the date arithmetic behind treatment plans, along with timestamp text and generated
 * ids. The session tests run a start date through plan_end and generate_sessions, then turn the
 * sessions of one kind back into text to compare them. Plans are half-open: the end date itself
 * gets no session. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "db/ids.h"
#include "models/dates.h"
#include "models/plan_schedule.h"

namespace velmora {
namespace {

// Order and duplicates are kept, so comparing the result also checks the sequence of the sessions.
std::vector<std::string> dates_of(const std::vector<GeneratedSession>& sessions,
                                  GeneratedSession::Kind kind) {
    std::vector<std::string> dates;
    for (const auto& s : sessions)
        if (s.kind == kind) dates.push_back(format_date(s.date));
    return dates;
}

using Kind = GeneratedSession::Kind;

TEST(Dates, parse_accepts_calendar_dates_and_refuses_the_rest) {
    EXPECT_EQ(format_date(parse_date("2025-03-03")), "2025-03-03");
    // A month without its leading zero is accepted and padded on output. The day exists because
    // 2024 is a leap year, while the same day in 2025 is refused below.
    EXPECT_EQ(format_date(parse_date("2024-2-29")), "2024-02-29");
    for (const char* bad : {"", "2025-02-29", "2025-13-01", "2025-03-03x", "03/03/2025", "2025-03",
                            "25-03-03", " 2025-03-03"})
        EXPECT_THROW(parse_date(bad), std::invalid_argument) << bad;
}

TEST(Dates, plan_end_counts_whole_weeks_and_refuses_to_leave_the_calendar) {
    const Date start = parse_date("2025-12-29");
    EXPECT_EQ(format_date(plan_end(start, 1)), "2026-01-05");
    // Zero and negative week counts give the same end as one week.
    EXPECT_EQ(format_date(plan_end(start, 0)), "2026-01-05");
    EXPECT_EQ(format_date(plan_end(start, -3)), "2026-01-05");
    EXPECT_EQ(format_date(plan_end(start, 2)), "2026-01-12");
    // Two billion weeks are 14 billion days, more than a 32-bit int holds, so the call has to
    // throw and not return a wrapped date.
    EXPECT_THROW(plan_end(start, 2'000'000'000), std::out_of_range);
}

TEST(Sessions, worked_example_of_four_weeks_twice_weekly_with_weekly_refills) {
    const Date start = parse_date("2025-03-03");
    // Two sessions a week fall on day offsets 0 and 3, giving eight in four weeks. Refills fall on
    // offsets 0, 7, 14 and 21; offset 28 is the plan's end, 2025-03-31, and is left out.
    const auto sessions = generate_sessions(start, plan_end(start, 4), 2, 7, true);
    EXPECT_EQ(dates_of(sessions, Kind::acupuncture),
              (std::vector<std::string>{"2025-03-03", "2025-03-06", "2025-03-10", "2025-03-13",
                                        "2025-03-17", "2025-03-20", "2025-03-24", "2025-03-27"}));
    EXPECT_EQ(dates_of(sessions, Kind::herb_refill),
              (std::vector<std::string>{"2025-03-03", "2025-03-10", "2025-03-17", "2025-03-24"}));
}

TEST(Sessions, cadence_table) {
    struct Case {
        int cadence;
        std::vector<std::string> dates;  // one week from Monday 2025-03-03
    };
    // The expected dates match a step of 7 / cadence rounded down, but at least one day: cadence 3
    // steps by 2 and gives offsets 0, 2 and 4, while 4 steps by 1. Zero and negative cadences act
    // as 2.
    const std::vector<Case> cases{
        {1, {"2025-03-03"}},
        {2, {"2025-03-03", "2025-03-06"}},
        {0, {"2025-03-03", "2025-03-06"}},
        {-5, {"2025-03-03", "2025-03-06"}},
        {3, {"2025-03-03", "2025-03-05", "2025-03-07"}},
        {4, {"2025-03-03", "2025-03-04", "2025-03-05", "2025-03-06"}},
        {7,
         {"2025-03-03", "2025-03-04", "2025-03-05", "2025-03-06", "2025-03-07", "2025-03-08",
          "2025-03-09"}},
        {1'000'000'000,  // offsets past the plan never become sessions, nor memory
         {"2025-03-03", "2025-03-04", "2025-03-05", "2025-03-06", "2025-03-07", "2025-03-08",
          "2025-03-09"}},
    };
    const Date start = parse_date("2025-03-03");
    for (const auto& c : cases)
        EXPECT_EQ(dates_of(generate_sessions(start, plan_end(start, 1), c.cadence, 7, false),
                           Kind::acupuncture),
                  c.dates)
            << "cadence " << c.cadence;
}

TEST(Sessions, cadence_beyond_a_week_spills_into_the_next_week_only_inside_the_plan) {
    const Date start = parse_date("2025-03-03");
    const auto dates =
        dates_of(generate_sessions(start, plan_end(start, 2), 9, 7, false), Kind::acupuncture);
    // Week 0 offsets 0..8 reach 03-10 and 03-11; week 1 repeats them up to the end.
    EXPECT_EQ(dates.size(), 9u + 7u);
    // This day is offset 7 of week 0 and offset 0 of week 1, and the two sessions are not merged.
    EXPECT_EQ(std::count(dates.begin(), dates.end(), "2025-03-10"), 2);
    // The plan ends on 2025-03-17, so week 1 loses its last two offsets and keeps seven of nine.
    EXPECT_EQ(dates.back(), "2025-03-16");
}

TEST(Sessions, refill_step_and_year_crossing) {
    const Date start = parse_date("2025-12-29");
    // A refill step of 0 acts as one day, giving a refill on each of the seven days.
    const auto sessions = generate_sessions(start, plan_end(start, 1), 2, 0, true);
    EXPECT_EQ(dates_of(sessions, Kind::herb_refill),
              (std::vector<std::string>{"2025-12-29", "2025-12-30", "2025-12-31", "2026-01-01",
                                        "2026-01-02", "2026-01-03", "2026-01-04"}));
    EXPECT_EQ(dates_of(sessions, Kind::acupuncture),
              (std::vector<std::string>{"2025-12-29", "2026-01-01"}));
}

TEST(Timestamps, rfc3339_uses_the_shortest_exact_fraction_and_a_numeric_offset) {
    using namespace std::chrono;
    const sys_time<nanoseconds> base = sys_days{2025y / March / 4} + 15h + 26min + 7s;
    // The fraction has no digits, or three, six or nine, whichever is the shortest that is exact:
    // 100ms prints as .100, not .1.
    const std::vector<std::pair<nanoseconds, std::string>> cases{
        {0ns, "2025-03-04T15:26:07+00:00"},
        {123ms, "2025-03-04T15:26:07.123+00:00"},
        {100ms, "2025-03-04T15:26:07.100+00:00"},
        {123456us, "2025-03-04T15:26:07.123456+00:00"},
        {1ns, "2025-03-04T15:26:07.000000001+00:00"},
    };
    // The cast to the system clock's own duration keeps the 1ns case intact only where that clock
    // counts in nanoseconds.
    for (const auto& [fraction, expected] : cases)
        EXPECT_EQ(rfc3339(time_point_cast<system_clock::duration>(base + fraction)), expected);
}

TEST(Ids, random_version_4_uuids) {
    // The fixed 4 is the UUID version digit and [89ab] holds the variant bits. Uppercase hex does
    // not match.
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = new_id();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    // The set drops repeats, so a size of 200 means that all the ids differed.
    EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace velmora
