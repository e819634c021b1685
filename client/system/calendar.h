#pragma once
// The civil calendar: days since 1970-01-01 of a date and back, the UTC day
// of a moment, and a moment's calendar time in UTC and in the local time zone
// (calendar_posix.cpp and calendar_windows.cpp ask each system for these).
#include <cstdint>
#include <ctime>

namespace trk7700::client {

struct CivilDate {
    int year = 1970;
    unsigned month = 1;  // 1 to 12
    unsigned day = 1;    // 1 to 31
};

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t daysFromCivil(int year, unsigned month, unsigned day);
CivilDate civilFromDays(int64_t days);

// The day since 1970-01-01 a moment in UTC seconds lies on (earlier moments
// on negative days).
int64_t utcDayOfSeconds(int64_t utcSeconds);

// The calendar time in the system's local time zone, and in UTC.
std::tm localCalendarTime(std::time_t when);
std::tm utcCalendarTime(std::time_t when);

// The calendar time in the system's local time zone of the second a moment in
// UTC milliseconds lies in: the milliseconds are floored, so a moment before
// 1970 is not rounded up into the next second (-1 ms is 23:59:59 of
// 1969-12-31 in UTC, not midnight).
std::tm localCalendarTimeOfMilliseconds(int64_t utcMilliseconds);

}  // namespace trk7700::client
