#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Calendar dates as the records store them, and the timestamps they carry.
namespace velmora {

using Date = std::chrono::sys_days;

// Parses YYYY-MM-DD (one or two digits for month and day) into a calendar date. Throws
// std::invalid_argument naming the text when it is not a real date.
Date parse_date(std::string_view text);

// YYYY-MM-DD; throws std::out_of_range for a date outside years 0000–9999.
std::string format_date(Date date);

// The computer's local calendar date today.
Date local_today();

// A UTC instant as RFC 3339 with a +00:00 offset and the shortest exact fraction
// (none, 3, 6 or 9 digits): 2025-03-04T15:26:07.123456+00:00.
std::string rfc3339(std::chrono::system_clock::time_point when);
inline std::string now_timestamp() {
    return rfc3339(std::chrono::system_clock::now());
}

}  // namespace velmora
