// The figures of a track: distances on the ellipsoid and the stand-in
// sphere, trips split where GPSBabel's track filter splits the exports, the
// figures per trip of crafted tracks, and their JSON and table.
#include "folder/readout_folder.h"
#include "readout/nmea_files.h"
#include "system/program_runner.h"
#include "figures/geodesic.h"
#include "gpsbabel/gpsbabel_files.h"
#include "figures/track_statistics.h"
#include "form_figures_words.h"
#include "statistics_table.h"
#include "support/crafted_track.h"
#include "support/result_printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>

using namespace trk7700;
using namespace trk7700::testing;

namespace {

// The process's time zone for the length of a scope.
class InTimeZone {
public:
    // Sets TZ for the process and calls tzset so that local-time conversions, and any child
    // process started while the object lives, see the new zone.
    explicit InTimeZone(const char *zone)
    {
        // The earlier value is copied into previous_ before setenv runs, because the pointer
        // getenv returned may not outlive the change.
        const char *old = std::getenv("TZ");
        hadZone_ = old != nullptr;
        if (hadZone_) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Puts back the earlier value, or removes TZ if there was none, then calls tzset again so the
    // next case starts in the zone the test began with.
    ~InTimeZone()
    {
        if (hadZone_)
            ::setenv("TZ", previous_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Records whether TZ was set at all, since an unset TZ has to be restored by unsetenv and not
    // by setting a copied value.
    bool hadZone_ = false;
    std::string previous_;
};

// The figures of no records at all.
constexpr const char *kEmptyJson =
    "{\"trips\": [], \"total\": {\"trips\": 0, \"points\": 0, \"distance_m\": 0.0, \"duration_s\": 0, "
    "\"moving_s\": 0, \"max_speed_kmh\": null, \"marks\": 0, \"segments\": 0, \"ascent_m\": 0.0, "
    "\"descent_m\": 0.0, \"lowest_m\": null, \"highest_m\": null}}";

// One minute of longitude along the equator, on the WGS84 ellipsoid.
constexpr double kEquatorMinute = 111319.4908 / 60;

// The spherical distance must always come within 0.5 % of each geodesic. distanceMetres must match
// to a millimetre only when distanceMethod names GeographicLib; otherwise it gets the same 0.5 %.
TEST(TrackStatistics, DistancesAgreeWithTheEllipsoid)
{
    struct Case {
        const char *what;
        double lat1, lon1, lat2, lon2, metres;
    };
    // Geodesics on WGS84; the first two are the textbook lengths of a degree.
    const Case cases[] = {
        {"a degree of latitude at the equator", 0, 0, 1, 0, 110574.3886},
        {"a degree of longitude at the equator", 0, 0, 0, 1, 111319.4908},
        {"a degree of longitude at 60 degrees north", 60, 10, 60, 11, 55799.4704},
        {"the last degree to the pole", 89, 0, 90, 0, 111693.8649},
        {"a step of a walk", 48.1, 11.5, 48.1005, 11.5005, 66.9162},
        {"Berlin to Munich", 52.3, 13.1, 48.1, 11.5, 480909.0545},
        {"Sydney to New York, across the date line", -33.9, 151.2, 40.7, -74.0, 15990627.2641},
        {"no way at all", 47.5, 8.25, 47.5, 8.25, 0},
    };
    const bool ellipsoid = std::string(client::distanceMethod()).find("GeographicLib") != std::string::npos;
    for (const auto &c : cases) {
        // Berlin to Munich, 480909 m, allows 2404.5 m, while the case of no way at all allows
        // nothing, so two equal points must give exactly 0.
        const double tolerance = c.metres * 0.005;
        EXPECT_NEAR(client::sphericalDistanceMetres(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, tolerance) << c.what;
        EXPECT_NEAR(client::distanceMetres(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, ellipsoid ? 0.001 : tolerance)
            << c.what;
    }
}

// One trip's expected figures. Start and end are compared as isoUtc text, distance within 0.5 m,
// maxSpeed in km/h within 1e-9.
struct ExpectedTrip {
    const char *start, *end;
    size_t points;
    double distance;
    int64_t duration, moving;
    double maxSpeed;  // negative: none recorded
    size_t marks;
};

// The time zone is part of each case because splitting by days splits at local midnight, so the
// same records can split differently from one zone to another.
struct StatisticsCase {
    const char *what;
    std::vector<CraftedRecord> records;
    client::TrackSplitting splitting;
    const char *timeZone;
    std::vector<ExpectedTrip> trips;
};

// Along the equator a minute of longitude per minute of time: 1855 m.
const std::vector<CraftedRecord> kEquatorRide = {
    {0, 0.0 / 60, 20, 8, 0, 0, 0}, {0, 1.0 / 60, 20, 8, 1, 0, 60, 5}, {0, 2.0 / 60, 20, 8, 2, 0, 60, 5},
    {0, 3.0 / 60, 20, 8, 3, 0, 0}, {0, 4.0 / 60, 20, 8, 4, 0, 0, 7},
};
// Four records around midnight UTC, five minutes apart but for a ten-minute gap.
const std::vector<CraftedRecord> kOverMidnight = {
    {48.1, 11.5, 20, 23, 50, 0, 12},
    {48.1, 11.5 + 1.0 / 60, 20, 23, 55, 0, 12},
    {48.1, 11.5 + 2.0 / 60, 21, 0, 5, 0, 12},
    {48.1, 11.5 + 3.0 / 60, 21, 0, 10, 0, 12},
};
// Computed with the function under test at 48.1 degrees north, so the midnight cases follow
// whichever distance method is built in. A minute of longitude there is shorter than
// kEquatorMinute.
const double kMidnightMinute = client::distanceMetres(48.1, 11.5, 48.1, 11.5 + 1.0 / 60);

TEST(TrackStatistics, FiguresOfCraftedTracks)
{
    // With every speed set to 0, the second case expects a moving time of 0 and a top speed of 0
    // km/h, not a missing one.
    std::vector<CraftedRecord> standing = kEquatorRide;
    for (auto &r : standing) r.speedKnots = 0;
    // In the equator ride, the records at 08:01 and 08:02 logged 60 knots and each counts the 60 s
    // to the next record, giving 120 s moving and 60 × 1.852 = 111.12 km/h at the top. The marks
    // 5, 5, 7 make two runs. Split at 59 s, every 60 s gap starts a new trip. A one-record trip
    // then has no moving time, and the second 5 counts in no trip because its run began in the
    // trip before.
    const StatisticsCase cases[] = {
        {"a ride along the equator: moving from each record on that recorded 1 knot or more",
         kEquatorRide,
         {},
         "UTC",
         {{"2026-11-20T08:00:00Z", "2026-11-20T08:04:00Z", 5, 4 * kEquatorMinute, 240, 120, 60 * 1.852, 2}}},
        {"a log without speed: no moving time, no speed",
         standing,
         {},
         "UTC",
         {{"2026-11-20T08:00:00Z", "2026-11-20T08:04:00Z", 5, 4 * kEquatorMinute, 240, 0, 0, 2}}},
        {"a gap of exactly GAP stays in the trip, a longer one starts a new one",
         kEquatorRide,
         {59, false},
         "UTC",
         {{"2026-11-20T08:00:00Z", "2026-11-20T08:00:00Z", 1, 0, 0, 0, 0, 0},
          {"2026-11-20T08:01:00Z", "2026-11-20T08:01:00Z", 1, 0, 0, 0, 60 * 1.852, 1},
          {"2026-11-20T08:02:00Z", "2026-11-20T08:02:00Z", 1, 0, 0, 0, 60 * 1.852, 0},
          {"2026-11-20T08:03:00Z", "2026-11-20T08:03:00Z", 1, 0, 0, 0, 0, 0},
          {"2026-11-20T08:04:00Z", "2026-11-20T08:04:00Z", 1, 0, 0, 0, 0, 1}}},
        {"a trip over midnight, whole without splitting; the ten-minute gap is a pause between two segments",
         kOverMidnight,
         {},
         "UTC",
         {{"2026-11-20T23:50:00Z", "2026-11-21T00:10:00Z", 4, 2 * kMidnightMinute, 1200, 600, 12 * 1.852, 0}}},
        {"a trip over midnight, split at midnight UTC",
         kOverMidnight,
         {0, true},
         "UTC",
         {{"2026-11-20T23:50:00Z", "2026-11-20T23:55:00Z", 2, kMidnightMinute, 300, 300, 12 * 1.852, 0},
          {"2026-11-21T00:05:00Z", "2026-11-21T00:10:00Z", 2, kMidnightMinute, 300, 300, 12 * 1.852, 0}}},
        {"a trip over midnight UTC is one day in New York",
         kOverMidnight,
         {0, true},
         "America/New_York",
         {{"2026-11-20T23:50:00Z", "2026-11-21T00:10:00Z", 4, 2 * kMidnightMinute, 1200, 600, 12 * 1.852, 0}}},
        {"days and gaps together split at both",
         kOverMidnight,
         {360, true},
         "Asia/Kolkata",
         {{"2026-11-20T23:50:00Z", "2026-11-20T23:55:00Z", 2, kMidnightMinute, 300, 300, 12 * 1.852, 0},
          {"2026-11-21T00:05:00Z", "2026-11-21T00:10:00Z", 2, kMidnightMinute, 300, 300, 12 * 1.852, 0}}},
    };
    // The midnight records are 23:50, 23:55, 00:05 and 00:10. Whole, the trip lasts 1200 s but is
    // moving for only 600, and its distance is two minutes of longitude, because the 10-minute
    // step is left out as a pause. In Kolkata, at +5:30, all four fall on the morning of the 21st,
    // so only the gap of 600 s, longer than 360, splits the trip.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string text = craftedTrackText(c.records, dir.path());
        ASSERT_FALSE(text.empty());
        // Declared inside the loop, so each case's zone ends with its iteration, and
        // readoutStatistics reads the records under it.
        InTimeZone zone(c.timeZone);
        client::TrackStatistics statistics;
        std::string error;
        ASSERT_TRUE(client::readoutStatistics(text, c.splitting, statistics, error)) << error;
        ASSERT_EQ(statistics.trips.size(), c.trips.size());
        size_t points = 0;
        double distance = 0;
        for (size_t i = 0; i < c.trips.size(); ++i) {
            const auto &got = statistics.trips[i];
            const auto &want = c.trips[i];
            EXPECT_EQ(client::isoUtc(got.start), want.start) << i;
            EXPECT_EQ(client::isoUtc(got.end), want.end) << i;
            EXPECT_EQ(got.points, want.points) << i;
            EXPECT_NEAR(got.distanceMetres, want.distance, 0.5) << i;
            EXPECT_EQ(got.durationSeconds, want.duration) << i;
            EXPECT_EQ(got.movingSeconds, want.moving) << i;
            // Every expected trip has a top speed, even a zero one, so a missing value would be a
            // failure here.
            ASSERT_TRUE(got.maxSpeedKmh.has_value()) << i;
            EXPECT_NEAR(*got.maxSpeedKmh, want.maxSpeed, 1e-9) << i;
            EXPECT_EQ(got.marks, want.marks) << i;
            points += want.points;
            distance += want.distance;
        }
        // The total must be the sum of the trips: its points exactly, its distance within the same
        // 0.5 m.
        EXPECT_EQ(statistics.total.points, points);
        EXPECT_NEAR(statistics.total.distanceMetres, distance, 0.5);
    }
}

// Trips as the GPX export makes them from the NMEA file: the number of points
// of each track of GPSBabel's GPX output.
std::vector<size_t> gpsBabelTrips(const client::ReadoutFiles &files, const client::TrackSplitting &splitting)
{
    // Only the GPX file is asked for, made with the same splitting that tripStarts is given, so
    // both sides split by the same rule.
    client::ExportOptions gpxOnly;
    gpxOnly.gpx = true;
    const auto report = client::makeGpsBabelFiles(files, {gpxOnly, splitting});
    EXPECT_TRUE(report.allMade()) << report.inputError;
    const std::string gpx = readFile(files.gpx);
    std::vector<size_t> trips;
    // The points between one <trk> and the next.
    for (size_t at = gpx.find("<trk>"); at != std::string::npos;) {
        const size_t next = gpx.find("<trk>", at + 1);
        const std::string track = gpx.substr(at, next == std::string::npos ? std::string::npos : next - at);
        size_t points = 0;
        for (size_t p = track.find("<trkpt "); p != std::string::npos; p = track.find("<trkpt ", p + 1)) ++points;
        trips.push_back(points);
        at = next;
    }
    return trips;
}

// The step from 08:00:10 to 08:30:10 is exactly 1800 s and must stay within a 30-minute trip,
// while the step from 08:30:11 to 09:00:12 is 1801 s and must split it. The step from 23:59:50 to
// 00:00:05 crosses midnight UTC in 15 s, so it splits only when days are cut in UTC.
TEST(TrackStatistics, TripsAreTheTracksGpsBabelMakes)
{
    std::vector<CraftedRecord> walk;
    // Gaps of 30 minutes exactly, 30 minutes and a second, and a night between two days.
    const int times[][4] = {{20, 8, 0, 0},  {20, 8, 0, 10},   {20, 8, 30, 10}, {20, 8, 30, 11},
                            {20, 9, 0, 12}, {20, 23, 59, 50}, {21, 0, 0, 5},   {21, 0, 30, 0},
                            {21, 1, 0, 1},  {22, 4, 0, 0},    {22, 4, 0, 1}};
    // Each record lies 1/600 of a degree further north than the one before, so no two points share
    // a place.
    for (size_t i = 0; i < std::size(times); ++i)
        walk.push_back(
            {48.1 + static_cast<double>(i) / 600, 11.5, times[i][0], times[i][1], times[i][2], times[i][3], 3});
    struct Case {
        const char *what;
        client::TrackSplitting splitting;
        const char *timeZone;
    };
    const Case cases[] = {
        {"days and gaps together", {1800, true}, "Asia/Tokyo"},
        {"no split", {}, "UTC"},
        {"gaps of more than 30 minutes", {1800, false}, "UTC"},
        {"gaps of more than 2 hours", {7200, false}, "UTC"},
        {"days in UTC", {0, true}, "UTC"},
        {"days in New York", {0, true}, "America/New_York"},
        {"days in Tokyo", {0, true}, "Asia/Tokyo"},
    };
    TempDir dir;
    ASSERT_FALSE(craftedTrackText(walk, dir.path()).empty());
    const auto files = client::readoutFiles(dir.str(), "");
    // Makes the NMEA file that GPSBabel reads. The records tripStarts splits are read back from
    // the same track text, and the size check below proves none were lost.
    ASSERT_TRUE(client::convertTrackText(files, false).ok());
    std::string error;
    const auto records = client::readTrackRecords(files.trackText, error).records;
    ASSERT_EQ(records.size(), walk.size());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        InTimeZone zone(c.timeZone);  // GPSBabel, started from here, inherits it
        // Trip sizes come from consecutive starts, the last trip running to the end: starts {0, 3}
        // over 11 records give {3, 8}.
        const auto starts = client::tripStarts(records, c.splitting);
        std::vector<size_t> sizes;
        for (size_t t = 0; t < starts.size(); ++t)
            sizes.push_back((t + 1 < starts.size() ? starts[t + 1] : records.size()) - starts[t]);
        EXPECT_EQ(sizes, gpsBabelTrips(files, c.splitting));
    }
}

// The lines are two headers, a GGA line and an RMC line with mark --3, an RMC at 95 degrees north,
// an RMC cut short, garbage, and an RMC south and west.
TEST(TrackStatistics, ReadingTheTextSkipsWhatIsNoRecord)
{
    TempDir dir;
    const std::string text = (dir / "Wayfolk.txt").string();
    writeFile(text, std::string(log::kGgaHeaderLine) + log::kRmcHeaderLine +
                        "--3,$GPGGA,094512.000,2503.1234,N,12134.5678,E,1,08,00.0,123.0,M,00.0,M,,*66\r\n"
                        "--3,$GPRMC,094512.000,A,2503.1234,N,12134.5678,E,,0.00,051226,,*04\r\n"
                        "---,$GPRMC,094513.000,A,9503.1234,N,12134.5678,E,7.00,0.00,051226,,*04\r\n"
                        "---,$GPRMC,0945\r\n"
                        "garbage\r\n"
                        "---,$GPRMC,094514.000,A,2503.1234,S,12134.5678,W,7.00,0.00,051226,,*04");
    std::string error;
    const auto read = client::readTrackRecords(text, error);
    // Unreadable lines are counted but raise no error. The error text is set only when the file
    // itself cannot be read, as in the missing-file check at the end.
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.unreadableLines, 3u);  // beyond the pole, cut short, garbage
    // The empty speed field gives a record with no speed, not a speed of 0.
    EXPECT_FALSE(read.records[0].speedKnots.has_value());
    EXPECT_EQ(read.records[0].mark, "--3");
    EXPECT_NEAR(read.records[0].latitude, 25 + 3.1234 / 60, 1e-9);
    // A W hemisphere makes the longitude negative: 121 degrees and 34.5678 minutes become
    // -121.576…
    EXPECT_NEAR(read.records[1].longitude, -(121 + 34.5678 / 60), 1e-9);
    EXPECT_EQ(client::isoUtc(read.records[1].utcSeconds), "2026-12-05T09:45:14Z");
    // The altitude comes from the record's GGA line; a record without one has none.
    EXPECT_EQ(read.records[0].altitudeMetres, std::optional<double>(123.0));
    EXPECT_FALSE(read.records[1].altitudeMetres.has_value());

    client::TrackStatistics none;
    EXPECT_FALSE(client::readoutStatistics((dir / "missing.txt").string(), {}, none, error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
}

// 255.00 knots is the highest speed a record may hold. Anything above it, as well as inf, nan and
// values that overflow a double, must drop the line and count it unreadable, while an empty speed
// still keeps the record.
TEST(TrackStatistics, ValuesTheLoggerCannotRecordMakeNoRecord)
{
    struct Case {
        const char *what, *speed;
        bool record;
    };
    const Case cases[] = {
        {"the byte's highest speed", "255.00", true},
        {"no speed at all", "", true},
        {"a speed above the byte's 255 knots", "256.00", false},
        {"a speed too large for the table", "1e300", false},
        {"a speed beyond any double", "1e309", false},
        {"a speed that is no number", "nan", false},
        {"an infinite speed", "inf", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string text = (dir / "Wayfolk.txt").string();
        writeFile(text, std::string(log::kGgaHeaderLine) + log::kRmcHeaderLine +
                            "---,$GPRMC,094512.000,A,2503.1234,N,12134.5678,E," + c.speed + ",0.00,051226,,*04\r\n");
        std::string error;
        const auto read = client::readTrackRecords(text, error);
        ASSERT_TRUE(error.empty()) << error;
        EXPECT_EQ(read.records.size(), c.record ? 1u : 0u);
        EXPECT_EQ(read.unreadableLines, c.record ? 0u : 1u);
        // Whatever records are left, the JSON must never contain inf or nan, which are not valid
        // JSON numbers.
        const std::string json = client::statisticsJson(client::trackStatistics(read.records, {}));
        EXPECT_EQ(json.find("inf"), std::string::npos) << json;
        EXPECT_EQ(json.find("nan"), std::string::npos) << json;
    }
    // A GGA line the files refuse (61 minutes of longitude) makes its record no record, as in the files.
    TempDir dir;
    // The RMC line has valid fields, but its GGA line has 61 minutes of longitude, so reading must
    // keep no record for the pair.
    writeFile(dir / "Wayfolk.txt",
              std::string(log::kGgaHeaderLine) + log::kRmcHeaderLine +
                  "---,$GPGGA,094512.000,2503.1234,N,12161.5678,E,1,08,00.0,123.0,M,00.0,M,,*66\r\n"
                  "---,$GPRMC,094512.000,A,2503.1234,N,12134.5678,E,1.00,0.00,051226,,*04\r\n");
    std::string error;
    EXPECT_TRUE(client::readTrackRecords((dir / "Wayfolk.txt").string(), error).records.empty());
    // A sum that is no finite number is no JSON number either.
    client::TrackStatistics broken;
    // Non-finite values set directly on the total must be written as null.
    broken.total.distanceMetres = std::numeric_limits<double>::infinity();
    broken.total.maxSpeedKmh = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(client::statisticsJson(broken).find("\"distance_m\": null, "), std::string::npos);
    EXPECT_NE(client::statisticsJson(broken).find("\"max_speed_kmh\": null, "), std::string::npos);
}

// Every third trip is about 5 km and the rest are 10 m. The 50 trips left unlisted must all be
// short ones: 50 × 2 = 100 points and 50 × 10 = 500 m.
TEST(TrackStatistics, ATableListsTheLongestTripsAndSumsTheRest)
{
    client::TrackStatistics statistics;
    for (size_t i = 0; i < client::kListedTrips + 50; ++i) {
        client::TripStatistics trip;
        trip.start = 1795161600 + static_cast<int64_t>(i) * 3600;
        trip.end = trip.start + 60;
        trip.points = 2;
        trip.segments = 1;
        // Every third trip is long: those are listed first.
        trip.distanceMetres = i % 3 == 0 ? 5000.0 + static_cast<double>(i) : 10.0;
        statistics.trips.push_back(trip);
        client::addTrip(statistics.total, trip);
    }
    const auto listed = client::listedTrips(statistics);
    ASSERT_EQ(listed.size(), client::kListedTrips);
    // The listed indices come back in trip order, not in order of length.
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    for (size_t i = 0; i < statistics.trips.size(); i += 3)
        EXPECT_NE(std::find(listed.begin(), listed.end(), i), listed.end()) << i;
    const auto rest = client::unlistedTrips(statistics, listed);
    EXPECT_EQ(rest.points, 2 * 50u);
    EXPECT_NEAR(rest.distanceMetres, 50 * 10.0, 1e-9);
    InTimeZone utc("UTC");
    const std::string table = cli::statisticsTable(statistics);
    // The table's lines are one header, one per listed trip, one "50 more" row for the rest, and
    // the total.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1 + static_cast<long>(client::kListedTrips) + 1 + 1);
    EXPECT_NE(table.find("\n  50 more  "), std::string::npos) << table;
}

TEST(TrackStatistics, JsonAndTableShowTheFigures)
{
    client::TrackStatistics statistics;
    client::TripStatistics a;
    // Trip b starts two hours after a ends, so the table's second row opens at 10:16:35.
    a.start = 1795161600;  // 2026-11-20T08:00:00Z
    a.end = a.start + 995;
    a.points = 200;
    a.distanceMetres = 1234.54;
    a.durationSeconds = 995;
    a.movingSeconds = 990;
    a.maxSpeedKmh = 37.04;
    a.marks = 1;
    a.segments = 2;
    a.ascentMetres = 312.44;
    a.descentMetres = 12.0;
    a.lowestMetres = 95.0;
    a.highestMetres = 407.44;
    client::TripStatistics b = a;
    b.start = a.end + 7200;
    b.end = b.start + 60;
    b.points = 2;
    b.distanceMetres = 0;
    b.durationSeconds = 60;
    b.movingSeconds = 0;
    b.maxSpeedKmh.reset();
    b.marks = 0;
    b.segments = 1;
    b.ascentMetres = b.descentMetres = 0;
    b.lowestMetres.reset();
    b.highestMetres.reset();
    statistics.trips = {a, b};
    statistics.total.points = 202;
    statistics.total.distanceMetres = 1234.54;
    // The total's duration is set to the sum of the trips, 995 + 60 = 1055 s, not to the 8255 s
    // from a's start to b's end, and the table must show 0:17:35.
    statistics.total.durationSeconds = 1055;
    statistics.total.movingSeconds = 990;
    statistics.total.maxSpeedKmh = 37.04;
    statistics.total.marks = 1;
    statistics.total.segments = 3;
    statistics.total.ascentMetres = 312.44;
    statistics.total.descentMetres = 12.0;
    statistics.total.lowestMetres = 95.0;
    statistics.total.highestMetres = 407.44;
    statistics.total.start = a.start;
    statistics.total.end = b.end;
    // The JSON rounds to one decimal, so 1234.54 becomes 1234.5 and 312.44 becomes 312.4. Trip b's
    // missing top speed and heights are written as null.
    EXPECT_EQ(client::statisticsJson(statistics),
              "{\"trips\": [{\"start\": \"2026-11-20T08:00:00Z\", \"end\": \"2026-11-20T08:16:35Z\", \"points\": 200, "
              "\"distance_m\": 1234.5, \"duration_s\": 995, \"moving_s\": 990, \"max_speed_kmh\": 37.0, \"marks\": 1, "
              "\"segments\": 2, \"ascent_m\": 312.4, \"descent_m\": 12.0, \"lowest_m\": 95.0, \"highest_m\": 407.4}, "
              "{\"start\": \"2026-11-20T10:16:35Z\", \"end\": \"2026-11-20T10:17:35Z\", \"points\": 2, "
              "\"distance_m\": 0.0, \"duration_s\": 60, \"moving_s\": 0, \"max_speed_kmh\": null, \"marks\": 0, "
              "\"segments\": 1, \"ascent_m\": 0.0, \"descent_m\": 0.0, \"lowest_m\": null, \"highest_m\": null}], "
              "\"total\": {\"trips\": 2, \"points\": 202, \"distance_m\": 1234.5, \"duration_s\": 1055, "
              "\"moving_s\": 990, \"max_speed_kmh\": 37.0, \"marks\": 1, \"segments\": 3, \"ascent_m\": 312.4, "
              "\"descent_m\": 12.0, \"lowest_m\": 95.0, \"highest_m\": 407.4}}");
    // A default TrackStatistics gives an empty trips list, zero counts and null for top speed and
    // both heights.
    EXPECT_EQ(client::statisticsJson({}), kEmptyJson);
    // The table prints times in local time, so UTC is set for the check to give the fixed times
    // shown.
    InTimeZone utc("UTC");
    // In the table, 1234.54 m shows as 1.23 km, 990 s moving as 0:16:30, and a missing top speed
    // as a dash.
    EXPECT_EQ(cli::statisticsTable(statistics),
              "  Trip   Start (UTC)          End (UTC)            Points  Distance  Duration   Moving  Top speed  "
              "Marks  Segments  Ascent  Descent\n"
              "  1      2026-11-20 08:00:00  2026-11-20 08:16:35     200   1.23 km   0:16:35  0:16:30  37.0 km/h      1"
              "         2   312 m     12 m\n"
              "  2      2026-11-20 10:16:35  2026-11-20 10:17:35       2   0.00 km   0:01:00  0:00:00          -      0"
              "         1     0 m      0 m\n"
              "  Total  2026-11-20 08:00:00  2026-11-20 10:17:35     202   1.23 km   0:17:35  0:16:30  37.0 km/h      1"
              "         3   312 m     12 m\n");
    // The German summary uses a decimal comma and one decimal: 1234.54 m becomes "1,2 km".
    EXPECT_EQ(form::figuresSummaryWords(statistics), "2 Fahrten, 202 Punkte, 1,2 km");
}

}  // namespace
