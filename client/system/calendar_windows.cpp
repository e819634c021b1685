/*
 * Fills a zeroed std::tm with local or UTC time through the Windows C runtime's localtime_s and
 * gmtime_s.
 */
#include "system/calendar.h"

#include <time.h>

namespace trk7700::client {

std::tm localCalendarTime(std::time_t when)
{
    std::tm local{};
    localtime_s(&local, &when);
    return local;
}

std::tm utcCalendarTime(std::time_t when)
{
    std::tm utc{};
    gmtime_s(&utc, &when);
    return utc;
}

}  // namespace trk7700::client
