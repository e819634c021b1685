// The command line brings every record into the user's files: a readout that
// broke off keeps what arrived and convert makes files from it.
// Each case runs trk7700 as a program, against the simulated logger where one
// is needed.
#include "sim/track_generator.h"
#include "support/command_line.h"
#include "support/device_fixture.h"
#include "support/log_files.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace trk7700;
using namespace trk7700::testing;
namespace fs = std::filesystem;

namespace {

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

size_t countOf(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The entries of a folder whose names begin with prefix.
std::vector<fs::path> entriesStartingWith(const fs::path &folder, const std::string &prefix)
{
    std::vector<fs::path> found;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

class CommandLineTrackFilesTest : public DeviceTest {
protected:
    CommandRun run(const std::vector<std::string> &arguments, const CommandOptions &options = {})
    {
        return runCommand(dir.path(), arguments, options);
    }
};

}  // namespace

TEST_F(CommandLineTrackFilesTest, ReadoutThatBrokeOffKeepsWhatArrivedForConvert)
{
    const auto log = sim::generateLog(sim::LogShape::drive, 7);
    logger->withState([&](sim::DeviceState &s) { s.logImage = log.image; });
    constexpr size_t kArrived = 3000;  // records before the cable is pulled
    ASSERT_LT(kArrived, log.points.size());
    logger->setFaults({sim::Fault{sim::FaultKind::hangup, 0x60, kArrived * 16, 500}});

    const fs::path out = dir / "out";
    fs::create_directories(out);
    writeFile(out / "Wayfolk.txt", "earlier text\r\n");
    writeFile(out / "Wayfolk.nmea", "earlier nmea\r\n");
    const CommandRun r = run({"--port", "3", "download", out.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "the download failed")) << r.err;
    EXPECT_EQ(readFile(out / "Wayfolk.txt"), "earlier text\r\n");
    EXPECT_EQ(readFile(out / "Wayfolk.nmea"), "earlier nmea\r\n");

    const auto parts = entriesStartingWith(out, "Wayfolk-broken-off-");
    ASSERT_EQ(parts.size(), 1u) << r.err;
    const std::string part = parts.front().string();
    EXPECT_EQ(parts.front().extension(), ".sr");
    EXPECT_TRUE(contains(r.err, "The " + std::to_string(kArrived) + " records that arrived")) << r.err;
    EXPECT_TRUE(contains(r.err, "kept in " + part)) << r.err;
    EXPECT_TRUE(contains(r.err, "trk7700 convert " + part + " DIR")) << r.err;
    EXPECT_FALSE(fs::exists(out / "DB.sr"));

    // convert orders the part as a log: the records that arrived, oldest first.
    const fs::path again = dir / "again";
    const CommandRun c = run({"convert", part, again.string()});
    EXPECT_EQ(c.exitCode, 0) << c.err;
    const std::string text = readFile(again / "Wayfolk.txt");
    EXPECT_EQ(countOf(text, "$GPGGA,"), kArrived + 1);  // and the header line
    EXPECT_EQ(countOf(readFile(again / "Wayfolk.nmea"), "$GPRMC,"), kArrived);
    // The part stays where it is.
    EXPECT_TRUE(fs::is_regular_file(part));
}

// A part that broke off after the ring's seam holds the newest records
// first: convert orders it oldest first by the records' time and says so.
TEST_F(CommandLineTrackFilesTest, ABrokenOffPartOfAWrappedRingIsOrderedOldestFirst)
{
    std::string part;
    const auto add = [&](int month, int day, int second) {
        const auto bytes = recordBytes({121345678, 25031234, utcStamp(2026, month, day, 8, 0, second), 12, 5, 0xFF});
        part.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    };
    for (int i = 0; i < 40; ++i) add(7, 9, i);                // the newest, written after the ring wrapped
    part += std::string(256 * 16, '\xFF');                    // the sector erased ahead of them
    for (int i = 0; i < 40; ++i) add(3, 2 + i / 20, i % 60);  // the oldest, up to where the readout broke off
    const fs::path raw = dir / "Wayfolk-broken-off-2026-07-09-09_00_00.sr";
    writeFile(raw, part);

    const fs::path out = dir / "out";
    const CommandRun r = run({"convert", raw.string(), out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "The 80 records of the broken-off part " + raw.string() +
                                    " are ordered oldest first by their time"))
        << r.err;

    // Each RMC sentence's date and time, as yymmdd hhmmss: never going back.
    std::vector<std::string> times;
    std::istringstream nmea(readFile(out / "Wayfolk.nmea"));
    for (std::string line; std::getline(nmea, line);) {
        if (line.rfind("$GPRMC,", 0) != 0) continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
        ASSERT_GT(fields.size(), 9u) << line;
        const std::string &date = fields[9];
        times.push_back(date.substr(4, 2) + date.substr(2, 2) + date.substr(0, 2) + " " + fields[1]);
    }
    ASSERT_EQ(times.size(), 80u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << times.front() << " ... " << times.back();
    EXPECT_EQ(times.front().substr(0, 6), "260302");
    EXPECT_EQ(times.back().substr(0, 6), "260709");
}

namespace {

constexpr uint32_t kLongitude = 121345678;  // 121 degrees 34.5678 minutes east
constexpr uint32_t kLatitude = 25031234;    // 25 degrees 03.1234 minutes north

RecordFields at(uint32_t stamp, uint8_t tag = 0xFF, uint32_t latitude = kLatitude, uint32_t longitude = kLongitude)
{
    return {longitude, latitude, stamp, 12, 5, tag};
}

// The whole output of a run, for messages that may go to either stream.
std::string said(const CommandRun &r) { return r.out + r.err; }

}  // namespace

TEST_F(CommandLineTrackFilesTest, ImpossibleRecordsStayOutOfGpsBabelsFilesAndAreCounted)
{
    const fs::path raw = dir / "half-written.sr";
    writeFile(raw, imageWith({
                       at(utcStamp(2026, 5, 1, 8, 0, 0)),
                       at(utcStamp(2026, 5, 1, 8, 0, 10), 0xFF, 95031234),           // latitude 95 degrees
                       at(utcStamp(2026, 5, 1, 8, 0, 20), 4, kLatitude, 121750000),  // 75 minutes, marked
                       at(utcStamp(2026, 5, 1, 8, 0, 30), 4),                        // the mark's first sound record
                       at(utcStamp(2026, 13, 1, 8, 0, 40)),                          // month 13
                       at(utcStamp(2026, 5, 1, 8, 0, 50)),
                   }));
    const fs::path out = dir / "out";
    const CommandRun r = run({"convert", raw.string(), out.string(), "--gpx", "--kml", "--plt"});
    ASSERT_EQ(r.exitCode, 0) << said(r);
    EXPECT_TRUE(contains(said(r), "3 of 6 records were left out of the KML, PLT and GPX files")) << said(r);

    // The track text and the NMEA file keep every record as the logger gave it.
    EXPECT_EQ(countOf(readFile(out / "Wayfolk.txt"), "$GPRMC,"), 6u + 1);
    EXPECT_EQ(countOf(readFile(out / "Wayfolk.nmea"), "$GPRMC,"), 6u);
    EXPECT_TRUE(contains(readFile(out / "Wayfolk.nmea"), "9503.1234,N"));
    // GPSBabel's files hold the three sound records, the mark at its first sound one.
    const std::string gpx = readFile(out / "Wayfolk.gpx");
    EXPECT_EQ(countOf(gpx, "<trkpt "), 3u);
    EXPECT_EQ(countOf(gpx, "<wpt "), 1u);
    EXPECT_TRUE(contains(gpx, "2026-05-01T08:00:30Z</time>\n    <name>Mark 4</name>")) << gpx;
    EXPECT_TRUE(fs::is_regular_file(out / "Wayfolk.kml"));
    EXPECT_TRUE(fs::is_regular_file(out / "Wayfolk.plt"));
    // GPSBabel's input was scratch.
    EXPECT_TRUE(entriesStartingWith(out, ".Wayfolk").empty());

    // A text of nothing but such records: no file can be made, and the run says so and fails.
    std::string onlyImpossible;
    std::istringstream lines(readFile(out / "Wayfolk.txt"));
    size_t lineNumber = 0;
    for (std::string line; std::getline(lines, line);)
        if (++lineNumber <= 2 || contains(line, "9503.1234,N")) onlyImpossible += line + "\n";
    const fs::path text = dir / "impossible.txt";
    writeFile(text, onlyImpossible);
    const CommandRun none = run({"convert", text.string(), (dir / "none").string(), "--gpx"});
    EXPECT_EQ(none.exitCode, 1) << said(none);
    EXPECT_TRUE(contains(said(none), "no record of the log can be a position and a time")) << said(none);
    EXPECT_FALSE(fs::exists(dir / "none" / "Wayfolk.gpx"));
}

TEST_F(CommandLineTrackFilesTest, WeekRolloverIsToldAndCorrectedOnRequest)
{
    // Records of a receiver that counts weeks from the old epoch: dated 1 April
    // 2007, really 15 November 2026.
    const fs::path raw = dir / "old-receiver.sr";
    writeFile(raw, imageWith({at(utcStamp(2007, 4, 1, 10, 0, 0)), at(utcStamp(2007, 4, 1, 10, 0, 10), 2),
                              at(utcStamp(2007, 4, 1, 10, 0, 20))}));

    const fs::path kept = dir / "kept";
    const CommandRun told = run({"convert", raw.string(), kept.string(), "--gpx"});
    ASSERT_EQ(told.exitCode, 0) << said(told);
    EXPECT_TRUE(contains(told.err, "The newest record is dated 2007-04-01")) << told.err;
    EXPECT_TRUE(contains(told.err, "probably 1024 weeks early (GPS week rollover")) << told.err;
    EXPECT_TRUE(contains(told.err, "--week-rollover")) << told.err;
    EXPECT_TRUE(contains(readFile(kept / "Wayfolk.nmea"), ",010407,"));
    EXPECT_TRUE(contains(readFile(kept / "Wayfolk.gpx"), "2007-04-01T10:00:00Z"));

    const fs::path corrected = dir / "corrected";
    const CommandRun r = run({"convert", raw.string(), corrected.string(), "--gpx", "--per-mark", "--week-rollover"});
    ASSERT_EQ(r.exitCode, 0) << said(r);
    EXPECT_FALSE(contains(r.err, "probably 1024 weeks early")) << r.err;
    EXPECT_TRUE(contains(said(r), "The dates of 3 records were moved on by 1024 weeks")) << said(r);
    // The track text stays as the logger gave it.
    EXPECT_EQ(countOf(readFile(corrected / "Wayfolk.txt"), ",010407,"), 3u);
    const std::string nmea = readFile(corrected / "Wayfolk.nmea");
    EXPECT_EQ(countOf(nmea, ",151126,"), 3u);
    EXPECT_EQ(countOf(nmea, ",010407,"), 0u);
    EXPECT_TRUE(contains(readFile(corrected / "wayfolk(TAG--2).nmea"), ",151126,"));
    // Every checksum fits its corrected sentence.
    std::istringstream lines(nmea);
    for (std::string line; std::getline(lines, line);) {
        const size_t star = line.find('*');
        ASSERT_NE(star, std::string::npos) << line;
        unsigned sum = 0;
        for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
        EXPECT_EQ(std::stoul(line.substr(star + 1, 2), nullptr, 16), sum) << line;
    }
    const std::string gpx = readFile(corrected / "Wayfolk.gpx");
    EXPECT_TRUE(contains(gpx, "2026-11-15T10:00:00Z")) << gpx;
    EXPECT_TRUE(contains(gpx, "2026-11-15T10:00:10Z</time>\n    <name>Mark 2</name>")) << gpx;
    EXPECT_FALSE(contains(gpx, "2007-")) << gpx;
}

TEST_F(CommandLineTrackFilesTest, TripsAndDaysTogetherCutAtGapsAndLocalMidnights)
{
    // Berlin is two hours ahead of UTC on 1 May: local midnight is 22:00 UTC.
    // Every track has two points at least: a KML shows no track of one point.
    const fs::path raw = dir / "evening.sr";
    writeFile(raw, imageWith({
                       at(utcStamp(2026, 5, 1, 20, 0, 0)),
                       at(utcStamp(2026, 5, 1, 20, 10, 0)),
                       at(utcStamp(2026, 5, 1, 21, 50, 0)),  // after 100 minutes: a trip
                       at(utcStamp(2026, 5, 1, 21, 55, 0)),
                       at(utcStamp(2026, 5, 1, 22, 5, 0)),  // after local midnight: a day
                       at(utcStamp(2026, 5, 1, 22, 10, 0)),
                       at(utcStamp(2026, 5, 1, 23, 0, 0)),  // after 50 minutes: a trip
                       at(utcStamp(2026, 5, 1, 23, 1, 0)),
                   }));
    struct Case {
        const char *name;
        std::vector<std::string> split;
        size_t tracks;
    } cases[] = {
        {"trips", {"--trips", "30m"}, 3},
        {"days", {"--days", "--tz", "Europe/Berlin"}, 2},
        {"both", {"--trips", "30m", "--days", "--tz", "Europe/Berlin"}, 4},
        {"days in another zone", {"--days", "--tz", "UTC"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / c.name;
        std::vector<std::string> arguments{"convert", raw.string(), out.string(), "--gpx", "--kml", "--plt"};
        arguments.insert(arguments.end(), c.split.begin(), c.split.end());
        const CommandRun r = run(arguments);
        ASSERT_EQ(r.exitCode, 0) << said(r);
        const std::string gpx = readFile(out / "Wayfolk.gpx");
        EXPECT_EQ(countOf(gpx, "<trk>"), c.tracks);
        EXPECT_EQ(countOf(gpx, "<trkpt "), 8u);
        EXPECT_EQ(countOf(readFile(out / "Wayfolk.kml"), "<gx:Track"), c.tracks);
        EXPECT_TRUE(entriesStartingWith(out, ".Wayfolk").empty());
    }
}

TEST_F(CommandLineTrackFilesTest, KmlHoldsOneTimedLinePerTripAndTheMarksAsPlacemarks)
{
    const auto log = sim::generateLog(sim::LogShape::marks, 3);
    const fs::path raw = dir / "marks.sr";
    writeFile(raw, std::string(log.image.begin(), log.image.end()));
    size_t trips = 1;
    for (size_t i = 1; i < log.points.size(); ++i)
        if (log.points[i].utcSeconds - log.points[i - 1].utcSeconds > 1800) ++trips;
    size_t marks = 0;
    for (size_t i = 0; i < log.points.size(); ++i)
        if (log.points[i].tag != 0xFF && (i == 0 || log.points[i - 1].tag != log.points[i].tag)) ++marks;
    ASSERT_GT(trips, 1u);
    ASSERT_GT(marks, 0u);

    const fs::path out = dir / "out";
    const CommandRun r = run({"convert", raw.string(), out.string(), "--kml", "--trips", "30m"});
    ASSERT_EQ(r.exitCode, 0) << said(r);
    const std::string kml = readFile(out / "Wayfolk.kml");
    EXPECT_EQ(countOf(kml, "<gx:Track"), trips);
    EXPECT_EQ(countOf(kml, "<gx:coord>"), log.points.size());
    EXPECT_EQ(countOf(kml, "<Placemark"), trips + marks);  // no placemark per point
    EXPECT_EQ(countOf(kml, "Mark "), marks) << "the marks' placemarks";
    EXPECT_FALSE(contains(kml, "<ExtendedData")) << "no data table per point";
    // A point costs little: a full log of 249,856 points stays well below 40 MB.
    EXPECT_LT(kml.size() / log.points.size(), 160u);
}

TEST_F(CommandLineTrackFilesTest, OddArgumentsAreUsageErrorsBeforeThePortIsTouched)
{
    const std::string out = (dir / "out").string();
    const fs::path text = dir / "Wayfolk.txt";
    writeFile(text, "");
    struct Case {
        std::vector<std::string> arguments;
        const char *says;
    } cases[] = {
        {{"download", ""}, "an empty path"},
        {{"--port", "3", "download", "", "--gpx"}, "an empty path"},
        {{"convert", "", out}, "an empty path"},
        {{"convert", text.string(), ""}, "an empty path"},
        {{"stats", ""}, "an empty path"},
        {{"stats", text.string(), "--tz", "Mars/Olympus"}, "Mars/Olympus"},
        {{"firmware", "version", ""}, "an empty path"},
        {{"--port", "3", "firmware", "upgrade", "", "--yes"}, "an empty path"},
        {{"--port", "3", "download", out, "--gpx", "--tz", "Europe/Berlin/Nowhere"}, "Europe/Berlin/Nowhere"},
        {{"convert", text.string(), out, "--gpx", "--tz", "Mars/Olympus"}, "Mars/Olympus"},
    };
    for (const auto &c : cases) {
        std::string shown;
        for (const auto &a : c.arguments) shown += "'" + a + "' ";
        SCOPED_TRACE(shown);
        const CommandRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << said(r);
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        EXPECT_TRUE(contains(r.err, "--help")) << r.err;
    }
    EXPECT_TRUE(commandsReceived().empty());
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(CommandLineTrackFilesTest, MissingAndUnusablePathsAreToldNeverACrash)
{
    const fs::path aFile = dir / "a-file";
    writeFile(aFile, "not a folder\n");
    const fs::path aFolder = dir / "a-folder";
    fs::create_directories(aFolder);
    const fs::path text = dir / "Wayfolk.txt";
    writeFile(text, "");
    const std::string missing = (dir / "missing").string();
    const std::string belowAFile = (aFile / "inner").string();
    struct Case {
        std::vector<std::string> arguments;
    } cases[] = {
        {{"convert", missing, (dir / "out1").string()}},
        {{"convert", aFolder.string(), (dir / "out2").string()}},
        {{"convert", text.string(), belowAFile}},
        {{"convert", text.string(), aFile.string()}},
        {{"convert", belowAFile, (dir / "out3").string()}},
        {{"stats", missing}},
        {{"stats", aFolder.string()}},
        {{"stats", belowAFile}},
        {{"firmware", "version", missing}},
        {{"firmware", "version", aFile.string()}},
        {{"firmware", "version", belowAFile}},
        {{"--port", "3", "firmware", "upgrade", missing, "--yes"}},
        {{"--port", "3", "download", belowAFile}},
        {{"--port", "3", "download", aFile.string()}},
    };
    for (const auto &c : cases) {
        std::string shown;
        for (const auto &a : c.arguments) shown += "'" + a + "' ";
        SCOPED_TRACE(shown);
        const CommandRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1) << said(r);
        EXPECT_FALSE(r.err.empty());
        EXPECT_FALSE(contains(r.err, "failed unexpectedly")) << r.err;
    }
    EXPECT_EQ(readFile(aFile), "not a folder\n");
}

// The figures cut a log into trips exactly where GPSBabel's GPX cuts it into
// tracks, point for point: by local days in a zone whose clocks change in
// the log, and by days and gaps together. The log covers the nights of the
// change to summer time in New York (8 March 2026) and in Berlin (29 March),
// a record every 10 minutes with a gap of three hours in each.
TEST_F(CommandLineTrackFilesTest, TheFiguresCutTripsWhereTheGpxCutsTracks)
{
    std::vector<RecordFields> records;
    const auto addEvery10Minutes = [&](int day, int fromHour, int hours, int gapAfterHour) {
        for (int minute = 0; minute < hours * 60; minute += 10) {
            if (minute / 60 >= gapAfterHour && minute / 60 < gapAfterHour + 3) continue;
            const int hour = fromHour + minute / 60;
            records.push_back(at(utcStamp(2026, 3, day + hour / 24, hour % 24, minute % 60, 0)));
        }
    };
    addEvery10Minutes(7, 18, 36, 20);
    addEvery10Minutes(28, 18, 36, 20);
    const fs::path raw = dir / "spring.sr";
    writeFile(raw, imageWith(records));
    const std::vector<std::vector<std::string>> splits = {
        {"--days", "--tz", "Europe/Berlin"},
        {"--trips", "2h", "--days", "--tz", "America/New_York"},
    };
    for (const auto &split : splits) {
        std::string name;
        for (const auto &word : split) name += word + " ";
        SCOPED_TRACE(name);
        const fs::path out = dir / ("out" + std::to_string(&split - splits.data()));
        std::vector<std::string> convert{"convert", raw.string(), out.string(), "--gpx"};
        convert.insert(convert.end(), split.begin(), split.end());
        const CommandRun made = run(convert);
        ASSERT_EQ(made.exitCode, 0) << said(made);
        std::vector<std::string> stats{"stats", (out / "Wayfolk.txt").string(), "--json"};
        stats.insert(stats.end(), split.begin(), split.end());
        const CommandRun figures = run(stats);
        ASSERT_EQ(figures.exitCode, 0) << said(figures);

        // Points per GPX track, and per trip of the figures ("points" before the total).
        std::vector<size_t> trackPoints, tripPoints;
        const std::string gpx = readFile(out / "Wayfolk.gpx");
        for (size_t at = gpx.find("<trk>"); at != std::string::npos; at = gpx.find("<trk>", at + 1))
            trackPoints.push_back(countOf(gpx.substr(at, gpx.find("</trk>", at) - at), "<trkpt "));
        const std::string trips = figures.out.substr(0, figures.out.find("\"total\""));
        for (size_t at = trips.find("\"points\": "); at != std::string::npos; at = trips.find("\"points\": ", at + 1))
            tripPoints.push_back(std::stoul(trips.substr(at + 10)));
        EXPECT_GT(trackPoints.size(), 4u);
        EXPECT_EQ(tripPoints, trackPoints);
    }
}
