#include "models/plan_schedule.h"

#include <algorithm>
#include <stdexcept>

namespace velmora {

Date plan_end(Date start, int weeks) {
    using namespace std::chrono;
    const long long w = weeks >= 2 ? weeks : 1;
    // Compared as day counts: the calendar type itself would wrap long before this overflows.
    if ((start + days{7 * w}) > sys_days{year{9999} / December / 31})
        throw std::out_of_range("plan end date is out of range");
    return start + days{7 * w};
}

std::vector<GeneratedSession> generate_sessions(Date start, Date end, int acupuncture_cadence,
                                                int herb_cadence_days, bool herb_refills) {
    const long long weeks = (end - start).count() / 7;
    // Offsets of 7·weeks or more can never land before the end, so they are never made. Every
    // offset below that gives at least the first week's session, so more offsets than the cap
    // can only make too many sessions.
    const long long limit = std::min<long long>(acupuncture_cadence, 7 * weeks);
    if (limit > static_cast<long long>(kMaxPlanSessions)) throw std::length_error(kTooManySessions);
    std::vector<long long> offsets;
    if (acupuncture_cadence == 1)
        offsets = {0};
    else if (acupuncture_cadence == 3)
        offsets = {0, 2, 4};
    else if (acupuncture_cadence >= 4)
        for (long long o = 0; o < limit; ++o) offsets.push_back(o);
    else
        offsets = {0, 3};  // 2, and anything below 1

    std::vector<GeneratedSession> sessions;
    // Checked as the schedule grows, so a huge request costs no more than a full plan.
    const auto add = [&](GeneratedSession::Kind kind, Date date) {
        if (sessions.size() == kMaxPlanSessions) throw std::length_error(kTooManySessions);
        sessions.push_back({kind, date});
    };
    for (long long w = 0; w < weeks; ++w) {
        for (long long o : offsets) {
            // Only cadences of 8 or more reach past the week, into the following ones.
            if (7 * w + o >= 7 * weeks) break;
            add(GeneratedSession::Kind::acupuncture, start + std::chrono::days{7 * w + o});
        }
    }
    if (herb_refills) {
        const long long step = herb_cadence_days >= 2 ? herb_cadence_days : 1;
        for (Date d = start; d < end; d += std::chrono::days{step})
            add(GeneratedSession::Kind::herb_refill, d);
    }
    return sessions;
}

}  // namespace velmora
