#pragma once

#include <cstddef>
#include <vector>

#include "models/dates.h"

namespace velmora {

inline constexpr std::size_t kMaxPlanSessions = 5000;
inline constexpr const char* kTooManySessions = "A plan can hold at most 5,000 sessions";

struct GeneratedSession {
    enum class Kind { acupuncture, herb_refill } kind;
    Date date;
};

// The schedule of a new plan, in insertion order: acupuncture sessions week by week, then herb
// refills. `weeks` below 2 means one week; `herb_refills` is false when no formula was given.
// A schedule of more than kMaxPlanSessions throws std::length_error(kTooManySessions).
std::vector<GeneratedSession> generate_sessions(Date start, Date end, int acupuncture_cadence,
                                                int herb_cadence_days, bool herb_refills);

// The first day after a plan of `weeks` weeks starting on `start` (weeks below 2 count as one).
Date plan_end(Date start, int weeks);

}  // namespace velmora
