/*
 * Converts between calendar dates and YYYY-MM-DD text, and lays out a plan's sessions between two
 * dates. The end that plan_end computes is the day after the plan's last one, and
 * generate_sessions matches that by stopping short of `end`. Dates are handled as day counts, so
 * adding days crosses months and leap years without special handling.
 */
#include "db/dates.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace velmora {
namespace {

// Reads `min`–`max` digits at `pos`; -1 when there are too few.
long read_number(std::string_view text, std::size_t& pos, std::size_t min, std::size_t max) {
    long value = 0;
    std::size_t count = 0;
    // The cap on digits also keeps `value` small; a longer number leaves its rest at `pos`, where
    // the caller's next check rejects it.
    while (pos < text.size() && count < max && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++count;
    }
    return count >= min ? value : -1;
}

}  // namespace

Date parse_date(std::string_view text) {
    using namespace std::chrono;
    std::size_t pos = 0;
    const long y = read_number(text, pos, 4, 4);
    const bool dash1 = pos < text.size() && text[pos++] == '-';
    const long m = dash1 ? read_number(text, pos, 1, 2) : -1;
    const bool dash2 = pos < text.size() && text[pos++] == '-';
    const long d = dash2 ? read_number(text, pos, 1, 2) : -1;
    const year_month_day date{year{static_cast<int>(y)}, month{static_cast<unsigned>(m)},
                              day{static_cast<unsigned>(d)}};
    // Missing parts arrive as -1 and make a meaningless date above, so the signs are tested as
    // well. 2024-02-30 has the right form but fails ok(), trailing text fails the length test, and
    // 2024-3-5 is accepted.
    if (y < 0 || m < 0 || d < 0 || pos != text.size() || !date.ok())
        throw std::invalid_argument("invalid date \"" + std::string(text) +
                                    "\": expected a calendar date YYYY-MM-DD");
    return sys_days{date};
}

std::string format_date(Date date) {
    using namespace std::chrono;
    const year_month_day ymd{date};
    const int y = static_cast<int>(ymd.year());
    // Years beyond four digits would break the fixed width that lets these texts sort in date
    // order.
    if (y < 0 || y > 9999) throw std::out_of_range("date out of range");
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", y, static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buffer;
}

Date local_today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    using namespace std::chrono;
    // tm counts years from 1900 and months from 0: 124 and 0 mean January 2024.
    return sys_days{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
}

Date plan_end(Date start, int weeks) {
    using namespace std::chrono;
    // Zero and negative weeks count as one. Four weeks from 2024-01-01 end on 2024-01-29.
    const long long w = weeks >= 2 ? weeks : 1;
    // Compared as day counts: the calendar type itself would wrap long before this overflows.
    if ((start + days{7 * w}) > sys_days{year{9999} / December / 31})
        throw std::out_of_range("plan end date is out of range");
    return start + days{7 * w};
}

std::vector<GeneratedSession> generate_sessions(Date start, Date end, int acupuncture_cadence,
                                                int herb_cadence_days, bool herb_refills) {
    // Whole weeks only: with an end ten days after the start, acupuncture fills one week, while
    // refills may still fall on the remaining days. An end on or before the start yields no
    // sessions.
    const long long weeks = (end - start).count() / 7;
    // Offsets of 7·weeks or more can never land before the end, so they are never made.
    const long long limit = std::min<long long>(acupuncture_cadence, 7 * weeks);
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
    for (long long w = 0; w < weeks; ++w) {
        for (long long o : offsets) {
            // Only cadences of 8 or more reach past the week, into the following ones.
            if (7 * w + o >= 7 * weeks) break;
            sessions.push_back(
                {GeneratedSession::Kind::acupuncture, start + std::chrono::days{7 * w + o}});
        }
    }
    if (herb_refills) {
        // A step of at least one day keeps the loop advancing when the cadence is zero or
        // negative. Refills are appended after the acupuncture sessions, so the list as a whole is
        // not in date order.
        const long long step = herb_cadence_days >= 2 ? herb_cadence_days : 1;
        for (Date d = start; d < end; d += std::chrono::days{step})
            sessions.push_back({GeneratedSession::Kind::herb_refill, d});
    }
    return sessions;
}

}  // namespace velmora
