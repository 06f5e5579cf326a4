/*
 * Converts calendar dates and instants to and from text with the calendar types of std::chrono.
 * Parsing moves one shared position along the text, so year, dashes, month and day must be read
 * from left to right. A date is a count of whole days, while a timestamp is split into day, time
 * of day and fraction before printing. The time zone matters only in local_today.
 */
#include "models/dates.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace velmora {
namespace {

// Reads `min`–`max` digits at `pos`; -1 when there are too few.
long read_number(std::string_view text, std::size_t& pos, std::size_t min, std::size_t max) {
    long value = 0;
    std::size_t count = 0;
    // Stops after `max` digits and leaves the rest to the caller: a five-digit year fails at the
    // dash test that follows.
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
    // A wrong or missing dash makes the number after it -1, so the single check at the end rejects
    // the text without early exits here.
    const bool dash1 = pos < text.size() && text[pos++] == '-';
    const long m = dash1 ? read_number(text, pos, 1, 2) : -1;
    const bool dash2 = pos < text.size() && text[pos++] == '-';
    const long d = dash2 ? read_number(text, pos, 1, 2) : -1;
    const year_month_day date{year{static_cast<int>(y)}, month{static_cast<unsigned>(m)},
                              day{static_cast<unsigned>(d)}};
    // The signs are tested before ok(), since a -1 cast to unsigned gives no meaningful month or
    // day. 2025-02-30 passes the digit tests and fails only at ok(); trailing characters fail the
    // position test.
    if (y < 0 || m < 0 || d < 0 || pos != text.size() || !date.ok())
        throw std::invalid_argument("invalid date \"" + std::string(text) +
                                    "\": expected a calendar date YYYY-MM-DD");
    return sys_days{date};
}

std::string format_date(Date date) {
    using namespace std::chrono;
    const year_month_day ymd{date};
    const int y = static_cast<int>(ymd.year());
    // Outside this range the year would print with a sign or a fifth digit and break the fixed
    // width.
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
    // tm_year counts from 1900 and tm_mon from 0, so 125, 2 and 4 give 4 March 2025.
    return sys_days{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
}

std::string rfc3339(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto nanos = duration_cast<nanoseconds>(when.time_since_epoch()).count();
    std::int64_t seconds = nanos / 1'000'000'000;
    std::int64_t fraction = nanos % 1'000'000'000;
    // Division truncates toward zero, so an instant before 1970 leaves a negative remainder. One
    // nanosecond before the epoch becomes second -1 with fraction 999999999.
    if (fraction < 0) {
        fraction += 1'000'000'000;
        --seconds;
    }
    const sys_seconds instant{std::chrono::seconds{seconds}};
    const auto day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss time{instant - day};

    char buffer[48];
    int length = std::snprintf(
        buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()));
    std::string text(buffer, static_cast<std::size_t>(length));
    if (fraction != 0) {
        // Drops zeros in groups of three without losing precision: 120000000 prints as .120 and
        // 5000 as .000005.
        if (fraction % 1'000'000 == 0)
            length = std::snprintf(buffer, sizeof buffer, ".%03lld",
                                   static_cast<long long>(fraction / 1'000'000));
        else if (fraction % 1'000 == 0)
            length = std::snprintf(buffer, sizeof buffer, ".%06lld",
                                   static_cast<long long>(fraction / 1'000));
        else
            length =
                std::snprintf(buffer, sizeof buffer, ".%09lld", static_cast<long long>(fraction));
        text.append(buffer, static_cast<std::size_t>(length));
    }
    text += "+00:00";
    return text;
}

}  // namespace velmora
