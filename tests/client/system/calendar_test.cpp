// The local calendar time of a moment in milliseconds: floored to its second
// before 1970 and west of UTC as well, exactly on a day's edge too.
#include "system/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using trk7700::client::localCalendarTimeOfMilliseconds;

struct LocalTimeCase {
    const char *zone;  // POSIX TZ: "<-05>5" lies five hours west of UTC
    int64_t utcMilliseconds;
    const char *expected;
};

class LocalCalendarTimeTest : public ::testing::TestWithParam<LocalTimeCase> {};

TEST_P(LocalCalendarTimeTest, IsTheSecondTheMomentLiesIn)
{
    const LocalTimeCase &c = GetParam();
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    const std::tm local = localCalendarTimeOfMilliseconds(c.utcMilliseconds);
    char text[40];
    ASSERT_NE(std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local), 0u);
    EXPECT_EQ(std::string(text), c.expected) << c.zone << " " << c.utcMilliseconds;
}

constexpr int64_t kHour = 3600 * 1000;

INSTANTIATE_TEST_SUITE_P(
    Moments, LocalCalendarTimeTest,
    ::testing::Values(
        // On the day's edge at 1970 and one millisecond either side of it.
        LocalTimeCase{"UTC0", 0, "1970-01-01 00:00:00"}, LocalTimeCase{"UTC0", 999, "1970-01-01 00:00:00"},
        LocalTimeCase{"UTC0", -1, "1969-12-31 23:59:59"},
        // Before 1970: a whole second stays itself, a part goes to the second before.
        LocalTimeCase{"UTC0", -1000, "1969-12-31 23:59:59"}, LocalTimeCase{"UTC0", -1001, "1969-12-31 23:59:58"},
        LocalTimeCase{"UTC0", -86400000, "1969-12-31 00:00:00"},
        LocalTimeCase{"UTC0", -86400001, "1969-12-30 23:59:59"}, LocalTimeCase{"UTC0", 86399999, "1970-01-01 23:59:59"},
        // West of UTC (a negative offset): the local day's edge lies after 1970.
        LocalTimeCase{"<-05>5", 0, "1969-12-31 19:00:00"}, LocalTimeCase{"<-05>5", -1, "1969-12-31 18:59:59"},
        LocalTimeCase{"<-05>5", 5 * kHour, "1970-01-01 00:00:00"},
        LocalTimeCase{"<-05>5", 5 * kHour - 1, "1969-12-31 23:59:59"},
        // East of UTC, half an hour off, the local day's edge lies before 1970.
        LocalTimeCase{"<+0930>-9:30", -19 * kHour / 2, "1970-01-01 00:00:00"},
        LocalTimeCase{"<+0930>-9:30", -19 * kHour / 2 - 1, "1969-12-31 23:59:59"}));

}  // namespace
