// The figures of drives as a user tells them: what counts as distance, moving
// time and climb when drives lie far apart, the logger stands parked, a tunnel
// hides the sky, the road climbs with a noisy altitude, a flight crosses the
// sky, a position jumps or the clock steps back; and the dates of a log made
// 1024 weeks early.
#include "figures/geodesic.h"
#include "figures/track_statistics.h"
#include "support/crafted_track.h"
#include "support/result_printing.h"
#include "system/calendar.h"

#include <gtest/gtest.h>

#include <functional>

using namespace trk7700;
using namespace trk7700::testing;

namespace {

// A story's records, seconds counted from 2026-11-20 08:00:00 UTC.
class Story {
public:
    // steps + 1 records stepSeconds apart from at, each step dLat and dLon
    // degrees on; the altitude of step i from altitude (100 m without).
    Story &drive(double lat, double lon, int64_t at, int steps, int stepSeconds, double dLat, double dLon, int knots,
                 const std::function<int(int)> &altitude = nullptr)
    {
        for (int i = 0; i <= steps; ++i)
            add(lat + i * dLat, lon + i * dLon, at + int64_t{i} * stepSeconds, knots, altitude ? altitude(i) : 100);
        return *this;
    }
    Story &add(double lat, double lon, int64_t at, int knots, int altitude = 100)
    {
        const int64_t s = 8 * 3600 + at;
        records.push_back({lat, lon, 20 + static_cast<int>(s / 86400), static_cast<int>(s / 3600 % 24),
                           static_cast<int>(s / 60 % 60), static_cast<int>(s % 60), knots, 0xFF, altitude});
        return *this;
    }
    std::vector<CraftedRecord> records;
};

// A hundredth of a degree of latitude near Munich, and a minute to drive it (36 knots, 67 km/h).
constexpr double kStep = 0.01;
const double kStepMetres = client::distanceMetres(48.1, 11.5, 48.11, 11.5);
constexpr int kKnots = 36;
// ±3 m as a receiver's altitude wanders from fix to fix.
int noise(int i)
{
    const int pattern[] = {0, 3, -3, 2, -2, 1, -3, 3, -1, 2};
    return pattern[i % 10];
}

// The altitude word of a record without one.
constexpr int kNoAltitude = 0xFFFF;

struct Expected {
    size_t segments;
    double distance, distanceTolerance;
    int64_t moving;
    double ascent, descent, climbTolerance;
};

struct Case {
    const char *story;
    Story records;
    Expected expected;
};

std::vector<Case> stories()
{
    // An hour parked: a record every 5 s wandering up to 7 m around where the drive stopped, at 0 or 1 knot.
    Story parked;
    parked.drive(48.1, 11.5, 0, 5, 60, kStep, 0, kKnots);
    const double parkLat = 48.1 + 5 * kStep;
    for (int i = 1; i <= 720; ++i)
        parked.add(parkLat + ((i * 7) % 11 - 5) * 1e-5, 11.5 + ((i * 5) % 9 - 4) * 1.5e-5, 300 + 5 * i, i % 2);
    parked.drive(parkLat, 11.5, 300 + 3605, 5, 60, kStep, 0, kKnots);

    // 850 km/h along the equator, a minute a step.
    const double flightStep = 850000.0 / 60 / 111319.4908;
    return {
        {"two drives far apart, three hours and a continent between them: only the drives count",
         Story().drive(48.1, 11.5, 0, 10, 60, kStep, 0, kKnots).drive(38.7, -9.1, 3 * 3600, 10, 60, kStep, 0, kKnots),
         {2, 20 * kStepMetres, 0.005 * 20 * kStepMetres, 1200, 0, 0, 0}},
        {"an hour parked with jitter between two drives adds no distance and no moving time",
         parked,
         {1, 10 * kStepMetres, 0.005 * 10 * kStepMetres, 600, 0, 0, 0}},
        {"a tunnel of two and a half minutes inside a drive: the way through counts",
         Story()
             .drive(48.1, 11.5, 0, 5, 60, kStep, 0, kKnots)
             .drive(48.1 + 7.5 * kStep, 11.5, 450, 5, 60, kStep, 0, kKnots),
         {1, 12.5 * kStepMetres, 0.005 * 12.5 * kStepMetres, 750, 0, 0, 0}},
        {"a flat road with 3 m of altitude noise makes no climb",
         Story().drive(48.1, 11.5, 0, 30, 60, kStep, 0, kKnots, [](int i) { return 200 + noise(i); }),
         {1, 30 * kStepMetres, 0.005 * 30 * kStepMetres, 1800, 0, 0, 0}},
        {"a noisy climb of 300 m and down again: about 300 m each way",
         Story().drive(48.1, 11.5, 0, 60, 60, kStep, 0, kKnots,
                       [](int i) { return 100 + 10 * (i <= 30 ? i : 60 - i) + noise(i); }),
         {1, 60 * kStepMetres, 0.005 * 60 * kStepMetres, 3600, 300, 300, 10}},
        {"a climb of 300 m whose every third fix holds no altitude: those are skipped",
         Story().drive(48.1, 11.5, 0, 30, 60, kStep, 0, kKnots,
                       [](int i) { return i % 3 == 2 ? kNoAltitude : 100 + 10 * i; }),
         {1, 30 * kStepMetres, 0.005 * 30 * kStepMetres, 1800, 300, 0, 10}},
        {"a flight at 850 km/h stays one segment",
         Story().drive(0, 0, 0, 30, 60, 0, flightStep, 255),
         {1, 30 * 850000.0 / 60, 0.005 * 30 * 850000.0 / 60, 1800, 0, 0, 0}},
        {"a jump of 50 km in a minute, faster than any airliner, starts a new segment",
         Story()
             .drive(48.1, 11.5, 0, 5, 60, kStep, 0, kKnots)
             .drive(48.1 + 5 * kStep + 0.45, 11.5, 360, 5, 60, kStep, 0, kKnots),
         {2, 10 * kStepMetres, 0.005 * 10 * kStepMetres, 600, 0, 0, 0}},
    };
}

TEST(TrackStories, FiguresAUserCanDefend)
{
    for (const auto &c : stories()) {
        SCOPED_TRACE(c.story);
        TempDir dir;
        const std::string text = craftedTrackText(c.records.records, dir.path());
        ASSERT_FALSE(text.empty());
        client::TrackStatistics statistics;
        std::string error;
        ASSERT_TRUE(client::readoutStatistics(text, {}, statistics, error)) << error;
        ASSERT_EQ(statistics.trips.size(), 1u);
        const auto &trip = statistics.trips[0];
        const Expected &want = c.expected;
        EXPECT_EQ(trip.points, c.records.records.size());
        EXPECT_EQ(trip.segments, want.segments);
        EXPECT_NEAR(trip.distanceMetres, want.distance, want.distanceTolerance);
        EXPECT_EQ(trip.movingSeconds, want.moving);
        EXPECT_NEAR(trip.ascentMetres, want.ascent, want.climbTolerance);
        EXPECT_NEAR(trip.descentMetres, want.descent, want.climbTolerance);
        EXPECT_EQ(statistics.total.segments, want.segments);
    }
}

// The track text of records written as the logger's export writes them, in
// the order given: a clock that stepped back cannot come through the log
// image, which is sorted.
std::string trackTextLine(double lat, int64_t utcSeconds, int knots)
{
    const std::tm t = client::utcCalendarTime(static_cast<std::time_t>(utcSeconds));
    const double minutes = (lat - 48) * 60;
    char line[200];
    std::snprintf(line, sizeof line,
                  "---,$GPGGA,%02d%02d%02d.000,48%07.4f,N,01130.0000,E,1,08,00.0,100.0,M,00.0,M,,*00\r\n"
                  "---,$GPRMC,%02d%02d%02d.000,A,48%07.4f,N,01130.0000,E,%d.00,0.00,%02d%02d%02d,,*00\r\n",
                  t.tm_hour, t.tm_min, t.tm_sec, minutes, t.tm_hour, t.tm_min, t.tm_sec, minutes, knots, t.tm_mday,
                  t.tm_mon + 1, t.tm_year % 100);
    return line;
}

TEST(TrackStories, TimeGoingBackwardsStartsANewSegment)
{
    TempDir dir;
    const int64_t eight = client::daysFromCivil(2026, 11, 20) * 86400 + 8 * 3600;
    std::string text = std::string(log::kGgaHeaderLine) + log::kRmcHeaderLine;
    // Five minutes of driving, then the clock steps back ten minutes and the drive goes on.
    for (int i = 0; i <= 5; ++i) text += trackTextLine(48.1 + i * kStep, eight + 60 * i, kKnots);
    for (int i = 6; i <= 11; ++i) text += trackTextLine(48.1 + i * kStep, eight - 600 + 60 * i, kKnots);
    writeFile(dir / "Wayfolk.txt", text);
    client::TrackStatistics statistics;
    std::string error;
    ASSERT_TRUE(client::readoutStatistics((dir / "Wayfolk.txt").string(), {}, statistics, error)) << error;
    ASSERT_EQ(statistics.trips.size(), 1u);
    EXPECT_EQ(statistics.trips[0].points, 12u);
    EXPECT_EQ(statistics.trips[0].segments, 2u);
    EXPECT_NEAR(statistics.trips[0].distanceMetres, 10 * kStepMetres, 0.005 * 10 * kStepMetres);
    EXPECT_EQ(statistics.trips[0].movingSeconds, 600);
}

TEST(TrackStories, ALogDated1024WeeksEarlyIsDatedAsItsFiles)
{
    TempDir dir;
    const std::string text =
        craftedTrackText(Story().drive(48.1, 11.5, 0, 3, 60, kStep, 0, kKnots).records, dir.path());
    ASSERT_FALSE(text.empty());
    const int64_t recorded = client::daysFromCivil(2026, 11, 20);
    struct Case {
        const char *what;
        int64_t rolloverToday;
        const char *start;
    };
    const Case cases[] = {
        {"dates as recorded", -1, "2026-11-20T08:00:00Z"},
        {"a today less than 1024 weeks on keeps them", recorded + client::kWeekRolloverDays - 1,
         "2026-11-20T08:00:00Z"},
        {"a today 1024 weeks on moves them on", recorded + client::kWeekRolloverDays, "2046-07-06T08:00:00Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        client::TrackSplitting splitting;
        splitting.rolloverToday = c.rolloverToday;
        client::TrackStatistics statistics;
        std::string error;
        ASSERT_TRUE(client::readoutStatistics(text, splitting, statistics, error)) << error;
        ASSERT_EQ(statistics.trips.size(), 1u);
        EXPECT_EQ(client::isoUtc(statistics.trips[0].start), c.start);
        EXPECT_EQ(statistics.trips[0].durationSeconds, 180);
    }
}

}  // namespace
