// The records as sentences: which can be a position and a time, the GPS week
// rollover with its checksum made anew, and where the tracks are cut.
#include "track/track_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace trk7700::client;

namespace {

// The sentence with its real checksum after the '*'.
std::string withChecksum(const std::string &body)
{
    // The checksum is the XOR of every byte between '$' and '*', printed as two upper-case hex
    // digits; for a body of just "A" (0x41) the result is "$A*41".
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    return "$" + body + "*" + digits;
}

// GGA fields in order: time, latitude as ddmm.mmmm with N, longitude as dddmm.mmmm with E, then
// fix and altitude fields that no case varies.
std::string gga(const std::string &time, const std::string &lat, const std::string &lon)
{
    return withChecksum("GPGGA," + time + "," + lat + ",N," + lon + ",E,1,08,00.0,123.0,M,00.0,M,,");
}

// RMC adds status A and, after speed and course, the date as ddmmyy; "051226" is 5 December 2026.
std::string rmc(const std::string &time, const std::string &lat, const std::string &lon, const std::string &date)
{
    return withChecksum("GPRMC," + time + ",A," + lat + ",N," + lon + ",E,7.00,0.00," + date + ",,");
}

// timegm reads the fields as UTC, so a zone set by another test cannot shift the day, and noon
// keeps the instant well inside that day.
int64_t dayOf(int year, int month, int day)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return utcDay(timegm(&t));
}

}  // namespace

TEST(TrackRecordsTest, SentencesThatCannotBeAPositionAndATime)
{
    // Latitude 9000.0000 and longitude 18000.0000 pass while 9000.0001 does not, so 90 and 180
    // degrees are allowed only with zero minutes; minutes of 60 or more, hour 24, minute or second
    // 60, month 0 or 13 and day 0 or 32 each make the sentence impossible.
    struct Case {
        const char *what;
        std::string sentence;
        bool possible;
    } cases[] = {
        {"an ordinary GGA", gga("094512.000", "2503.1234", "12134.5678"), true},
        {"an ordinary RMC", rmc("094512.000", "2503.1234", "12134.5678", "051226"), true},
        {"the poles and the 180th meridian", rmc("235959.000", "9000.0000", "18000.0000", "311299"), true},
        {"latitude beyond 90 degrees", gga("094512.000", "9500.0000", "12134.5678"), false},
        {"latitude a fraction beyond 90", gga("094512.000", "9000.0001", "12134.5678"), false},
        {"longitude beyond 180 degrees", gga("094512.000", "2503.1234", "18100.0000"), false},
        {"75 minutes of latitude", gga("094512.000", "2575.0000", "12134.5678"), false},
        {"60 minutes of longitude", rmc("094512.000", "2503.1234", "12160.0000", "051226"), false},
        {"hour 24", gga("240000.000", "2503.1234", "12134.5678"), false},
        {"minute 60", gga("096000.000", "2503.1234", "12134.5678"), false},
        {"second 60", rmc("094560.000", "2503.1234", "12134.5678", "051226"), false},
        {"month 0", rmc("094512.000", "2503.1234", "12134.5678", "050026"), false},
        {"month 13", rmc("094512.000", "2503.1234", "12134.5678", "051326"), false},
        {"day 0", rmc("094512.000", "2503.1234", "12134.5678", "001226"), false},
        {"day 32", rmc("094512.000", "2503.1234", "12134.5678", "321226"), false},
        {"a cut GGA", "$GPGGA,094512.000,2503.1", false},
        {"another sentence is not judged", withChecksum("GPGSV,1,1,00"), true},
    };
    // A GSV passes because only GGA and RMC are judged, while a GGA cut short fails; the streamed
    // name and sentence identify the failing row.
    for (const auto &c : cases) EXPECT_EQ(sentenceIsPossible(c.sentence), c.possible) << c.what << ": " << c.sentence;
}

TEST(TrackRecordsTest, RecordIsPossibleOnlyWhenBothItsSentencesAre)
{
    const std::string goodGga = gga("094512.000", "2503.1234", "12134.5678");
    const std::string goodRmc = rmc("094512.000", "2503.1234", "12134.5678", "051226");
    // A record is possible only when both halves are: month 13 in the RMC or latitude 95 in the
    // GGA each spoils it.
    EXPECT_TRUE((SentenceRecord{goodGga, goodRmc}.possible()));
    EXPECT_FALSE((SentenceRecord{goodGga, rmc("094512.000", "2503.1234", "12134.5678", "051326")}.possible()));
    EXPECT_FALSE((SentenceRecord{gga("094512.000", "9503.1234", "12134.5678"), goodRmc}.possible()));
    // utcSeconds joins the RMC date with the time: 5 December 2026 at 09:45:12 is that day's
    // number times 86400 plus 35112 seconds.
    EXPECT_EQ((SentenceRecord{goodGga, goodRmc}.utcSeconds()), dayOf(2026, 12, 5) * 86400 + 9 * 3600 + 45 * 60 + 12);

    // A GGA without its RMC (a cut text) is a record of its own.
    std::vector<SentenceRecord> records;
    RecordAssembler assembler([&](const SentenceRecord &r) { records.push_back(r); });
    // The second GGA arrives before any RMC, so the first GGA goes out alone with an empty RMC,
    // the second pairs with the RMC, and the last GGA waits for a partner.
    for (const auto &s : {goodGga, goodGga, goodRmc, goodGga}) assembler.add(s);
    // finish gives out the GGA still waiting, which makes the third record; without it only two
    // would be counted.
    assembler.finish();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].rmc, "");
    EXPECT_EQ(records[1].rmc, goodRmc);
    EXPECT_EQ(records[2].gga, goodGga);
}

TEST(TrackRecordsTest, WeekRolloverMovesOldDatesOnWithANewChecksum)
{
    // 2026-12-11 minus 1024 weeks, 7168 days, is 2007-04-27, which is the date "270407" in the
    // sentence below.
    const int64_t today = dayOf(2026, 12, 11);
    // Made today by a receiver that counts from the old epoch: 1024 weeks early.
    const std::string early = rmc("094512.000", "2503.1234", "12134.5678", "270407");
    EXPECT_EQ(sentenceDay(early), today - kWeekRolloverDays);
    const std::string corrected = correctWeekRollover(early, today);
    // The expectation is built by withChecksum, so the date must move forward and the checksum
    // after '*' must be computed again over the new text.
    EXPECT_EQ(corrected, rmc("094512.000", "2503.1234", "12134.5678", "111226"));
    // The move is one step of exactly 1024 weeks however far back the date lies: 2003-01-01 plus
    // 7168 days is 2022-08-17.
    EXPECT_EQ(correctWeekRollover(rmc("000000.000", "2503.1234", "12134.5678", "010103"), today),
              rmc("000000.000", "2503.1234", "12134.5678", "170822"));

    // A date less than 1024 weeks back, a GGA and a cut RMC stay as they are.
    const std::string recent = rmc("094512.000", "2503.1234", "12134.5678", "280407");
    // "280407" is one day short of 1024 weeks before today, so the sentence stays as it is.
    EXPECT_EQ(correctWeekRollover(recent, today), recent);
    const std::string position = gga("094512.000", "2503.1234", "12134.5678");
    EXPECT_EQ(correctWeekRollover(position, today), position);
    // An RMC cut before its date field comes back unchanged rather than rebuilt.
    EXPECT_EQ(correctWeekRollover("$GPRMC,0945", today), "$GPRMC,0945");

    // The check holds from exactly 1024 weeks back, still holds 400 days further back, and fails
    // one day short.
    EXPECT_TRUE(datesLookRolledOver(today - kWeekRolloverDays, today));
    EXPECT_TRUE(datesLookRolledOver(today - kWeekRolloverDays - 400, today));
    EXPECT_FALSE(datesLookRolledOver(today - kWeekRolloverDays + 1, today));
    EXPECT_FALSE(datesLookRolledOver(-1, today));  // no record with a date
}

TEST(TrackRecordsTest, TracksAreCutAtTripGapsAndLocalMidnights)
{
    // The value is copied into a string before setenv, since the pointer getenv returns may not
    // stay valid once the environment changes.
    const char *savedZone = std::getenv("TZ");
    const std::string saved = savedZone != nullptr ? savedZone : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // 2026-05-01 in UTC; Berlin is two hours ahead: local midnight is 22:00 UTC.
    const int64_t may1 = dayOf(2026, 5, 1) * 86400;
    const int64_t h = 3600;
    struct Step {
        int64_t utc;
        bool trips, days, both;  // a new track with trips (30 min), with days, with both
    } steps[] = {
        {may1 + 20 * h, false, false, false},         {may1 + 20 * h + 600, false, false, false},
        {may1 + 21 * h + 50 * 60, true, false, true},  // 70 minutes later: a new trip
        {may1 + 22 * h + 5 * 60, false, true, true},   // local midnight passed within the trip
        {may1 + 23 * h, true, false, true},           {may1 + 23 * h + 60, false, false, false},
    };
    // A gap of 1800 cuts after the 100 minutes from 20:10 to 21:50 and the 55 minutes to 23:00 but
    // not after 15 minutes; a gap of 0 turns gap cutting off, as the days cutter shows at 21:50;
    // both cuts where either one would, and no cutter starts a track at its first time.
    TrackCutter trips(1800, false), days(0, true), both(1800, true);
    for (const auto &s : steps) {
        // The streamed offset from the start of 1 May names the failing step.
        EXPECT_EQ(trips.startsNewTrack(s.utc), s.trips) << s.utc - may1;
        EXPECT_EQ(days.startsNewTrack(s.utc), s.days) << s.utc - may1;
        EXPECT_EQ(both.startsNewTrack(s.utc), s.both) << s.utc - may1;
    }
    // Restoring the old zone, or removing TZ if there was none, and calling tzset again keeps
    // Berlin time from reaching later tests.
    if (savedZone != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(TrackRecords, DurationsAsPeopleWriteThem)
{
    const struct {
        const char *text;
        long seconds;
    } cases[] = {
        {"45s", 45},
        {"90m", 5400},
        {"90min", 5400},
        {"1.5h", 5400},
        {"1h30m", 5400},
        {"2d", 172800},
        {"2m30s", 150},
        {"1d2h3m4s", 93784},
        {"0.5m", 30},
        {"30", 1800},
        {"1.5", 90},
        {"366d", 366 * 86400},
        // Nothing, no number, no unit where one belongs, units out of order or twice, too little or too much.
        {"", -1},
        {"h", -1},
        {".5h", -1},
        {"1.h", -1},
        {"1h30", -1},
        {"30m1h", -1},
        {"1h1h", -1},
        {"90min30m", -1},
        {"1x", -1},
        {"1 h", -1},
        {"-5m", -1},
        {"0m", -1},
        {"0.2s", -1},
        {"367d", -1},
        {"99999999999s", -1},
        {"1H", -1},
    };
    // Units go d, h, m or min, s, largest first and each at most once; a bare number is minutes,
    // so "1.5" gives 90; a decimal needs digits on both sides of its point; zero, totals under one
    // second, more than 366 days, signs, spaces, upper-case units and overflowing numbers give -1.
    for (const auto &c : cases) EXPECT_EQ(parseDuration(c.text), c.seconds) << c.text;
}
