#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

using Date = std::chrono::sys_days;

// Parses YYYY-MM-DD (one or two digits for month and day) into a calendar date. Throws
// std::invalid_argument naming the text when it is not a real date.
Date parse_date(std::string_view text);

// YYYY-MM-DD; throws std::out_of_range for a date outside years 0000–9999.
std::string format_date(Date date);

// The computer's local calendar date today.
Date local_today();

struct GeneratedSession {
    enum class Kind { acupuncture, herb_refill } kind;
    Date date;
};

// The schedule of a new plan, in insertion order: acupuncture sessions week by week, then herb
// refills. `weeks` below 2 means one week; `herb_refills` is false when no formula was given.
std::vector<GeneratedSession> generate_sessions(Date start, Date end, int acupuncture_cadence,
                                                int herb_cadence_days, bool herb_refills);

// The first day after a plan of `weeks` weeks starting on `start` (weeks below 2 count as one).
Date plan_end(Date start, int weeks);

}  // namespace velmora
