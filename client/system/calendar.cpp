/*
 * Converts between civil dates and day counts through std::chrono's sys_days, floors UTC seconds
 * to their day and milliseconds to their second, and passes that second to the system's
 * localCalendarTime.
 */
#include "system/calendar.h"

#include <chrono>

namespace trk7700::client {

int64_t daysFromCivil(int year, unsigned month, unsigned day)
{
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}}
        .time_since_epoch()
        .count();
}

CivilDate civilFromDays(int64_t days)
{
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
    return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())};
}

// Subtracting 86399 before the truncating division floors negative seconds: -1 gives -86400 /
// 86400 = -1, the day before 1970-01-01, while 0 to 86399 stay on day 0.
int64_t utcDayOfSeconds(int64_t utcSeconds) { return (utcSeconds >= 0 ? utcSeconds : utcSeconds - 86399) / 86400; }

std::tm localCalendarTimeOfMilliseconds(int64_t utcMilliseconds)
{
    // Division truncates toward zero; a negative remainder means the second before.
    int64_t seconds = utcMilliseconds / 1000;
    if (utcMilliseconds % 1000 < 0) --seconds;
    return localCalendarTime(static_cast<std::time_t>(seconds));
}

}  // namespace trk7700::client
