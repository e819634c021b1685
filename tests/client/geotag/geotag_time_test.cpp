// When a photo was taken and where the logger was then: the camera's time
// tags in a zone, the camera offset, the position between two records and
// the offset from a photo of a mark.
#include "figures/geodesic.h"
#include "geotag/photo_time.h"
#include "geotag/track_position.h"
#include "system/calendar.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace trk7700::client;

namespace {

// Sets TZ for the object's lifetime and calls tzset so local-time conversions use the zone at
// once; the destructor brings the earlier setting back the same way.
class InZone {
public:
    explicit InZone(const char *zone)
    {
        const char *before = std::getenv("TZ");
        if (before != nullptr) previous_ = before;
        // Kept apart from previous_ because an unset TZ and an empty one differ; the destructor
        // unsets TZ when there was none.
        hadZone_ = before != nullptr;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~InZone()
    {
        if (hadZone_)
            ::setenv("TZ", previous_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string previous_;
    bool hadZone_ = false;
};

// Milliseconds of a UTC clock time: the day number from daysFromCivil times 86400, plus the
// seconds of the day, times 1000, plus ms. For example, 09:00:00.250 adds 32400 s and 250 ms.
int64_t utcMs(int year, unsigned month, unsigned day, int hour, int minute, int second, int ms = 0)
{
    return (daysFromCivil(year, month, day) * 86400 + (hour * 60 + minute) * 60 + second) * 1000 + ms;
}

// Metadata as read from a photo, holding only the three time tags; empty strings stand for absent
// subseconds or offset.
PhotoMetadata taken(const std::string &dateTime, const std::string &subSeconds = "", const std::string &offset = "")
{
    PhotoMetadata metadata;
    metadata.reading = PhotoReading::read;
    metadata.dateTimeOriginal = dateTime;
    metadata.subSecTimeOriginal = subSeconds;
    metadata.offsetTimeOriginal = offset;
    return metadata;
}

// Altitude defaults to 100 m and the mark to "---", which the sync-mark test treats as unmarked: a
// track of only such records gives noMarks.
TrackRecord record(int64_t utcSeconds, double latitude, double longitude, std::optional<double> altitude = 100.0,
                   const std::string &mark = "---")
{
    TrackRecord r;
    r.utcSeconds = utcSeconds;
    r.latitude = latitude;
    r.longitude = longitude;
    r.altitudeMetres = altitude;
    r.mark = mark;
    return r;
}

}  // namespace

TEST(GeotagTime, CameraOffsetsAreReadAsSignedClockTimes)
{
    // Two fields are minutes and seconds, and three are hours, minutes and seconds, with one
    // optional sign. Seconds of 60, minutes of 60 beside hours, a single field, empty or non-digit
    // fields, a double sign and four fields are all refused.
    const struct {
        const char *text;
        std::optional<int64_t> milliseconds;
    } cases[] = {
        {"37:12", (37 * 60 + 12) * 1000},
        {"+37:12", (37 * 60 + 12) * 1000},
        {"-37:12", -(37 * 60 + 12) * 1000},
        {"1:02:03", (3600 + 2 * 60 + 3) * 1000},
        {"-01:00:00", -3600 * 1000},
        {"90:00", 90 * 60 * 1000},  // minutes alone may pass an hour
        {"", std::nullopt},
        {"12", std::nullopt},
        {"1:60", std::nullopt},
        {"1:60:00", std::nullopt},
        {"a:00", std::nullopt},
        {"1::00", std::nullopt},
        {"+-1:00", std::nullopt},
        {"1:2:3:4", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(parseCameraOffset(c.text), c.milliseconds) << c.text;
}

TEST(GeotagTime, ThePhotosTimeIsReadInItsOffsetTagOrElseInTheLocalZone)
{
    // Untagged times are read as Berlin time, UTC+1 in November and UTC+2 in July, so 10:00
    // becomes 09:00 or 08:00 UTC.
    InZone berlin("Europe/Berlin");
    // Subseconds are a decimal fraction: "25" is 250 ms and "1234" keeps only 123 ms. An offset
    // tag of -05:00 turns 10:00 into 15:00 UTC, and +05:30 turns it into 04:30. A zero date, an
    // empty one, month 13 and dashed dates give no time.
    const struct {
        PhotoMetadata metadata;
        std::optional<int64_t> utc;
    } cases[] = {
        {taken("2026:11:20 10:00:00"), utcMs(2026, 11, 20, 9, 0, 0)},  // CET
        {taken("2026:07:20 10:00:00"), utcMs(2026, 7, 20, 8, 0, 0)},   // CEST
        {taken("2026:11:20 10:00:00", "25"), utcMs(2026, 11, 20, 9, 0, 0, 250)},
        {taken("2026:11:20 10:00:00", "1234"), utcMs(2026, 11, 20, 9, 0, 0, 123)},
        // The camera's own offset tag wins over the zone.
        {taken("2026:11:20 10:00:00", "", "-05:00"), utcMs(2026, 11, 20, 15, 0, 0)},
        {taken("2026:11:20 10:00:00", "", "+05:30"), utcMs(2026, 11, 20, 4, 30, 0)},
        // An offset tag that is no offset leaves the zone to decide.
        {taken("2026:11:20 10:00:00", "", "local"), utcMs(2026, 11, 20, 9, 0, 0)},
        {taken("0000:00:00 00:00:00"), std::nullopt},
        {taken(""), std::nullopt},
        {taken("2026:13:20 10:00:00"), std::nullopt},
        {taken("2026-11-20 10:00:00"), std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(photoUtcMilliseconds(c.metadata), c.utc) << c.metadata.dateTimeOriginal;
}

// New York leaves summer time on 1 November 2026 at 02:00: photos of one
// morning on either side of the change are an hour apart in their offsets.
TEST(GeotagTime, PhotosAcrossTheEndOfSummerTimeTakeEachSidesOffset)
{
    // 00:30 lies before the change at UTC-4 and gives 04:30 UTC; 03:30 lies after it at UTC-5 and
    // gives 08:30; 8 March 03:30 is past the spring change, back at UTC-4, and gives 07:30.
    InZone newYork("America/New_York");
    EXPECT_EQ(photoUtcMilliseconds(taken("2026:11:01 00:30:00")), utcMs(2026, 11, 1, 4, 30, 0));  // EDT
    EXPECT_EQ(photoUtcMilliseconds(taken("2026:11:01 03:30:00")), utcMs(2026, 11, 1, 8, 30, 0));  // EST
    EXPECT_EQ(photoUtcMilliseconds(taken("2026:03:08 03:30:00")), utcMs(2026, 3, 8, 7, 30, 0));   // EDT again
}

TEST(GeotagPosition, APhotoBetweenTwoRecordsLiesOnTheLineBetweenThem)
{
    const int64_t t0 = utcMs(2026, 11, 20, 9, 0, 0) / 1000;
    // Given out of order: recordsInTimeOrder sorts them, so t0 comes first; the last record has no
    // altitude.
    const auto records = recordsInTimeOrder({record(t0 + 10, 50.001, 8.002, 110.0), record(t0, 50.0, 8.0, 100.0),
                                             record(t0 + 20, 50.001, 8.002, std::nullopt)});
    // A quarter of the way from the first record to the second.
    const TrackFix fix = positionAt(records, t0 * 1000 + 2500, kDefaultMaxGapSeconds);
    ASSERT_EQ(fix.placement, TrackPlacement::placed);
    // 2.5 s of the 10 s between t0 and t0+10 is a quarter: 50.0 + 0.001 × 0.25 = 50.00025, 8.0 +
    // 0.002 × 0.25 = 8.0005, and 100 + 10 × 0.25 = 102.5 m.
    EXPECT_NEAR(fix.latitude, 50.00025, 1e-9);
    EXPECT_NEAR(fix.longitude, 8.0005, 1e-9);
    ASSERT_TRUE(fix.altitudeMetres.has_value());
    EXPECT_NEAR(*fix.altitudeMetres, 102.5, 1e-9);
    // The geodesic distance to the expected point must also be under a centimetre.
    EXPECT_LT(distanceMetres(fix.latitude, fix.longitude, 50.00025, 8.0005), 0.01);

    // On a record exactly, that record; next to one without altitude, none.
    const TrackFix onRecord = positionAt(records, (t0 + 10) * 1000, kDefaultMaxGapSeconds);
    EXPECT_EQ(onRecord.placement, TrackPlacement::placed);
    EXPECT_EQ(onRecord.latitude, 50.001);
    // t0+15 lies between the record at 110 m and the one without altitude, so the fix carries no
    // altitude.
    EXPECT_FALSE(positionAt(records, (t0 + 15) * 1000, kDefaultMaxGapSeconds).altitudeMetres.has_value());
}

TEST(GeotagPosition, OutsideTheTrackOrInAGapNoPositionIsGiven)
{
    const int64_t t0 = utcMs(2026, 11, 20, 9, 0, 0) / 1000;
    // Records at t0, t0+60 and t0+361 leave gaps of 60 s and 301 s.
    const auto records =
        recordsInTimeOrder({record(t0, 50.0, 8.0), record(t0 + 60, 50.01, 8.0), record(t0 + 60 + 301, 50.02, 8.0)});
    // A gap blocks placing only when it is longer than maxGap: 301 s passes with maxGap 301, and
    // 60 s fails with 59. One millisecond outside either end is outside the track, while the last
    // record itself is placed.
    const struct {
        int64_t atMs;
        int64_t maxGap;
        TrackPlacement placement;
    } cases[] = {
        {t0 * 1000 - 1, kDefaultMaxGapSeconds, TrackPlacement::outsideTrack},
        {(t0 + 361) * 1000 + 1, kDefaultMaxGapSeconds, TrackPlacement::outsideTrack},
        {(t0 + 361) * 1000, kDefaultMaxGapSeconds, TrackPlacement::placed},  // the last record itself
        {(t0 + 200) * 1000, kDefaultMaxGapSeconds, TrackPlacement::inGap},   // 301 s apart
        {(t0 + 200) * 1000, 301, TrackPlacement::placed},
        {(t0 + 30) * 1000, 59, TrackPlacement::inGap},
    };
    for (const auto &c : cases) EXPECT_EQ(positionAt(records, c.atMs, c.maxGap).placement, c.placement) << c.atMs;
    // The fix reports the length of the gap it fell into.
    EXPECT_EQ(positionAt(records, (t0 + 200) * 1000, kDefaultMaxGapSeconds).gapSeconds, 301);
    // With no records at all, every time is outside the track.
    EXPECT_EQ(positionAt({}, t0 * 1000, kDefaultMaxGapSeconds).placement, TrackPlacement::outsideTrack);
}

TEST(GeotagPosition, AcrossTheDateLineTheShorterWayIsTaken)
{
    // 179.999 and -179.999 are 0.002° apart across the date line; averaging the plain numbers
    // would land near 0°, while the shorter way lands on ±180°.
    const auto records = recordsInTimeOrder({record(1000, -17.0, 179.999), record(1010, -17.0, -179.999)});
    const TrackFix fix = positionAt(records, 1005 * 1000, kDefaultMaxGapSeconds);
    ASSERT_EQ(fix.placement, TrackPlacement::placed);
    // fabs accepts either sign, since 180 and -180 are the same meridian.
    EXPECT_NEAR(std::fabs(fix.longitude), 180.0, 1e-9);
}

// The camera runs 37 min 12 s behind: its photo of the mark shows 09:22:48
// for the mark pressed at 10:00:00.
TEST(GeotagSyncMark, ThePhotoOfAMarkGivesTheCamerasOffset)
{
    // mark is in seconds and photo in milliseconds; the photo's clock reads 37 min 12 s before the
    // mark.
    const int64_t mark = utcMs(2026, 11, 20, 10, 0, 0) / 1000;
    const int64_t photo = utcMs(2026, 11, 20, 9, 22, 48);
    // A --1 run two hours back, an unmarked record, a --2 run starting at the mark, and a --3
    // record 10 s later.
    const std::vector<TrackRecord> records = {record(mark - 7200, 50.0, 8.0, 100.0, "--1"),
                                              record(mark - 7195, 50.0, 8.0, 100.0, "--1"),
                                              record(mark - 60, 50.0, 8.0),
                                              record(mark, 50.0, 8.0, 100.0, "--2"),
                                              record(mark + 5, 50.0, 8.0, 100.0, "--2"),
                                              record(mark + 10, 50.0, 8.0, 100.0, "--3")};
    const SyncMark sync = syncMarkOffset(records, photo);
    // --3 starts a run 10 s later: as near as --2, too near to tell.
    EXPECT_EQ(sync.outcome, SyncMark::Outcome::ambiguous);
    ASSERT_TRUE(sync.rival.has_value());
    EXPECT_EQ(sync.rival->mark, "--3");

    // Without the --3 record, only the --2 run lies near the photo's time.
    auto apart = records;
    apart.pop_back();
    const SyncMark found = syncMarkOffset(apart, photo);
    EXPECT_EQ(found.outcome, SyncMark::Outcome::found);
    EXPECT_EQ(found.used.number, 2u);
    EXPECT_EQ(found.used.mark, "--2");
    // Offset = mark − photo time = 10:00:00 − 09:22:48 = 2232 s, positive for a camera behind the
    // logger.
    EXPECT_EQ(found.offsetMilliseconds, (37 * 60 + 12) * 1000);

    // A single unmarked record has no run of marks to match.
    EXPECT_EQ(syncMarkOffset({record(mark, 50.0, 8.0)}, photo).outcome, SyncMark::Outcome::noMarks);
}
