// The readout's exports: trips split at gaps and days at local midnight into
// named tracks of one GPSBabel input, every run of marked records as a
// waypoint "Mark N" in the same file, each point as GPSBabel alone keeps it.
// Checked against the generated log's own points and GPSBabel's own GPX.
#include "gpsbabel/gpsbabel_files.h"
#include "gpsbabel/track_export.h"
#include "readout/nmea_files.h"
#include "log/log_image.h"
#include "log/track_text.h"
#include "sim/track_generator.h"
#include "support/log_files.h"
#include "support/crafted_track.h"
#include "support/gpsbabel_stand_in.h"
#include "support/in_utc.h"
#include "support/result_printing.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <mutex>
#include <regex>

using namespace trk7700;
using namespace trk7700::testing;

namespace {

// The track text the library makes of a log image, and the points oldest first.
std::string trackTextOf(const sim::GeneratedLog &log, const std::filesystem::path &folder)
{
    writeFile(folder / "DB.sr", std::string(log.image.begin(), log.image.end()));
    InDirectory in(folder);
    EXPECT_EQ(log::SortLogImage(), 1);
    EXPECT_EQ(log::exportTrackTextTo("Wayfolk.txt"), 1);
    return (folder / "Wayfolk.txt").string();
}

// What GPSBabel alone makes of the readout's NMEA file in format (tracks and
// waypoints) at path, the file the readout's own is held against; false, with
// GPSBabel's words, when it made nothing.
bool gpsBabelAlone(const client::ReadoutFiles &files, const std::string &format, const std::string &path,
                   std::string &why)
{
    std::string error, diagnostics;
    const int status = client::runAndWait(
        client::kGpsBabelProgram, {"-p", "", "-w", "-t", "-i", "nmea", "-f", files.nmea, "-o", format, "-F", path},
        error, diagnostics);
    why = error + diagnostics;
    return status == 0;
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(TrackExport, DurationsAreReadWithTheirUnits)
{
    const std::pair<const char *, long> cases[] = {
        {"90s", 90}, {"30m", 1800}, {"30", 1800}, {"2h", 7200}, {"1d", 86400}, {"45min", 2700},
        {"0m", -1},  {"-5m", -1},   {"m", -1},    {"2x", -1},   {"", -1},      {"99999999d", -1},
    };
    for (const auto &[text, seconds] : cases) EXPECT_EQ(client::parseDuration(text), seconds) << text;
}

TEST(TrackExport, EveryRunOfMarksBecomesOneWaypoint)
{
    TempDir dir;
    const auto log = sim::generateLog(sim::LogShape::marks, 3);
    const std::string text = trackTextOf(log, dir.path());
    std::string error;
    const auto waypoints = client::markWaypoints(text, error);
    ASSERT_TRUE(error.empty()) << error;

    // The runs as the generator made them: where the tag changes to a mark.
    std::vector<const sim::TrackPoint *> firsts;
    int previous = 0xFF;
    for (const auto &p : log.points) {
        if (p.tag != previous && p.tag != 0xFF) firsts.push_back(&p);
        previous = p.tag;
    }
    ASSERT_EQ(waypoints.size(), firsts.size());
    ASSERT_GT(waypoints.size(), 10u);
    for (size_t i = 0; i < waypoints.size(); ++i) {
        EXPECT_EQ(waypoints[i].name, "Mark " + std::to_string(firsts[i]->tag)) << i;
        EXPECT_NEAR(waypoints[i].latitude, firsts[i]->latitude, 1e-4) << i;
        EXPECT_NEAR(waypoints[i].longitude, firsts[i]->longitude, 1e-4) << i;
        char expected[32];
        const std::time_t t = static_cast<std::time_t>(firsts[i]->utcSeconds);
        std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
        EXPECT_EQ(waypoints[i].time, expected) << i;
    }
}

// The track points of a GPX file, each as its text without blanks.
std::vector<std::string> trackPointTexts(const std::string &gpx)
{
    std::vector<std::string> points;
    for (size_t at = gpx.find("<trkpt "); at != std::string::npos; at = gpx.find("<trkpt ", at + 1)) {
        std::string point = gpx.substr(at, gpx.find("</trkpt>", at) + 8 - at);
        point.erase(std::remove_if(point.begin(), point.end(), [](char c) { return c == ' ' || c == '\n'; }),
                    point.end());
        points.push_back(point);
    }
    return points;
}

// The names of a file's tracks, in order.
std::vector<std::string> trackNames(const std::string &text, const std::string &trackTag)
{
    std::vector<std::string> names;
    const std::regex name(trackTag + R"(\s*<name>([^<]*)</name>)");
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) names.push_back((*it)[1]);
    return names;
}

// GPSBabel's GPX of the readout holds on every point what its GPX made alone
// from the NMEA file holds (time, elevation, course, speed, fix...), names no
// point, and names each track by its trip, with the KML beside it in the same
// run or not; the marks come along as waypoints.
TEST(TrackExport, GpxKeepsWhatGpsBabelAloneMakesOfEachPoint)
{
    TempDir dir;
    const auto log = sim::generateLog(sim::LogShape::marks, 7);
    trackTextOf(log, dir.path());
    const auto files = client::readoutFiles(dir.str(), "");
    ASSERT_TRUE(client::convertTrackText(files, false).ok());
    const std::string alone = (dir / "alone.gpx").string();
    std::string why;
    ASSERT_TRUE(gpsBabelAlone(files, "gpx", alone, why)) << why;
    const auto expected = trackPointTexts(readFile(alone));
    ASSERT_EQ(expected.size(), log.points.size());
    ASSERT_NE(expected.front().find("<speed>"), std::string::npos);

    // Trips as the points say: a gap of more than 30 minutes starts a new one.
    const long gap = 1800;
    std::vector<std::string> tripNames{client::trackName(1, log.points.front().utcSeconds)};
    for (size_t i = 1; i < log.points.size(); ++i)
        if (log.points[i].utcSeconds - log.points[i - 1].utcSeconds > gap)
            tripNames.push_back(client::trackName(tripNames.size() + 1, log.points[i].utcSeconds));
    ASSERT_GT(tripNames.size(), 1u);

    client::ExportOptions gpxAlone, withKml, all;
    gpxAlone.gpx = true;
    withKml.gpx = withKml.kml = true;
    all.gpx = all.kml = all.plt = true;
    for (const auto &[what, formats] : {std::pair{"GPX alone", gpxAlone}, {"with KML", withKml}, {"all", all}}) {
        SCOPED_TRACE(what);
        const auto report = client::makeGpsBabelFiles(files, {formats, {gap, false}});
        ASSERT_TRUE(report.allMade()) << report.inputError;
        const std::string gpx = readFile(files.gpx);
        EXPECT_EQ(trackPointTexts(gpx), expected);
        EXPECT_EQ(trackNames(gpx, "<trk>"), tripNames);
        std::string markError;
        EXPECT_EQ(count(gpx, "<wpt "), client::markWaypoints(files.trackText, markError).size());
        if (formats.kml) {
            const std::string kml = readFile(files.kml);
            auto names = trackNames(kml, "<Placemark>");  // the waypoints' and the tracks'
            std::erase_if(names, [](const std::string &name) { return name.rfind("Mark ", 0) == 0; });
            EXPECT_EQ(names, tripNames);
            EXPECT_EQ(count(kml, "<gx:coord>"), log.points.size());
        }
    }
    EXPECT_EQ(client::trackName(3, 1772629620), "Trip 3 (2026-03-04 13:07)");  // in UTC here
}

// A log of 30,000 trips: GPSBabel reads one input, its argument list and the
// run's scratch files stay as few as for one trip.
TEST(TrackExport, ThousandsOfTripsGiveOneInput)
{
    class CountingRunner : public OutputWritingRunner {
    public:
        int run(const std::string &program, const std::vector<std::string> &arguments, std::string &error,
                std::string &diagnostics, const std::function<void(pid_t)> &started, bool *missing,
                const std::string &workFolder) override
        {
            size_t files = 0, tracks = 0;
            for (const auto &entry : std::filesystem::directory_iterator(workFolder)) {
                ++files;
                if (entry.path().filename() == client::kGpsBabelTracksInput)
                    tracks = count(readFile(entry.path()), "<trk>");
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                filesSeen = std::max(filesSeen, files);
                tracksSeen = std::max(tracksSeen, tracks);
            }
            return OutputWritingRunner::run(program, arguments, error, diagnostics, started, missing, workFolder);
        }
        std::mutex mutex;
        size_t filesSeen = 0, tracksSeen = 0;
    } gpsBabel;

    TempDir dir;
    const size_t trips = 30000;
    std::vector<CraftedRecord> records;
    for (size_t i = 0; i < trips; ++i) {
        const int second = static_cast<int>(3 * i);  // 3 s apart: each record a trip of its own
        records.push_back({48.1 + 1e-5 * static_cast<double>(i % 1000), 11.5, 20 + second / 86400, second / 3600 % 24,
                           second / 60 % 60, second % 60, 10});
    }
    ASSERT_FALSE(craftedTrackText(records, dir.path()).empty());
    const auto files = client::readoutFiles(dir.str(), "");
    ASSERT_TRUE(client::convertTrackText(files, false).ok());
    client::ExportOptions all;
    all.gpx = all.kml = all.plt = true;
    client::makeGpsBabelFiles(files, {all, {2, false}}, {}, gpsBabel);

    const auto runs = gpsBabel.runs();
    ASSERT_EQ(runs.size(), 2u);
    for (const auto &arguments : runs) EXPECT_LE(arguments.size(), 20u);
    EXPECT_EQ(gpsBabel.tracksSeen, trips);
    // The tracks' input, the outputs' partial files; nothing per trip.
    EXPECT_LE(gpsBabel.filesSeen, 4u);
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".gpsbabel-"), std::string::npos) << entry.path();
}

// The PLT file of the readout, made from the GPX input of named tracks, holds
// every point as GPSBabel's PLT made alone from the NMEA file holds it
// (position, altitude, time), in one track whose trips start with a break;
// its header names the first trip, with no comma to break the header's fields.
TEST(TrackExport, PltKeepsWhatGpsBabelAloneMakesOfEachPoint)
{
    TempDir dir;
    const auto log = sim::generateLog(sim::LogShape::marks, 7);
    trackTextOf(log, dir.path());
    const auto files = client::readoutFiles(dir.str(), "");
    ASSERT_TRUE(client::convertTrackText(files, false).ok());
    const std::string alone = (dir / "alone.plt").string();
    std::string why;
    ASSERT_TRUE(gpsBabelAlone(files, "ozi", alone, why)) << why;
    const long gap = 1800;
    client::ExportOptions all;
    all.gpx = all.kml = all.plt = true;
    const auto report = client::makeGpsBabelFiles(files, {all, {gap, false}});
    ASSERT_TRUE(report.allMade()) << report.inputError;

    auto lines = [](const std::string &text) {
        std::vector<std::string> all;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    };
    // A point: "lat,lon,break,altitude,days,date,time"; the break flag is field 2.
    auto breakFlag = [](const std::string &point) {
        const size_t second = point.find(',', point.find(',') + 1);
        return point.substr(second + 1, point.find(',', second + 1) - second - 1);
    };
    auto withoutBreak = [](const std::string &point) {
        const size_t second = point.find(',', point.find(',') + 1);
        return point.substr(0, second) + point.substr(point.find(',', second + 1));
    };
    const auto expected = lines(readFile(alone)), made = lines(readFile(files.plt));
    ASSERT_EQ(made.size(), expected.size());
    ASSERT_EQ(made.size(), 6 + log.points.size());
    EXPECT_NE(made[4].find("," + client::trackName(1, log.points.front().utcSeconds) + ","), std::string::npos)
        << made[4];
    EXPECT_EQ(std::count(made[4].begin(), made[4].end(), ','), std::count(expected[4].begin(), expected[4].end(), ','));
    size_t breaks = 0;
    for (size_t i = 6; i < made.size(); ++i) {
        EXPECT_EQ(withoutBreak(made[i]), withoutBreak(expected[i])) << "point " << i - 6;
        const size_t p = i - 6;
        const bool tripStarts = p == 0 || log.points[p].utcSeconds - log.points[p - 1].utcSeconds > gap;
        EXPECT_EQ(breakFlag(made[i]), tripStarts ? "1" : "0") << made[i];
        breaks += tripStarts ? 1 : 0;
    }
    EXPECT_GT(breaks, 1u);
}

// A readout's runs in its private folder, reading the named tracks with the
// waypoints: the GPX in a run of its own from every value, KML and PLT in the
// other from the positions, the PLT first (the KML writer changes the
// points); the PLT packs every trip.
TEST(TrackExport, RunsForTheCheckedFormats)
{
    using Arguments = std::vector<std::string>;
    const auto files = client::readoutFiles("/w", "");
    client::GpsBabelInput input;
    input.folder = "/w/.Wayfolk.gpsbabel-1";
    input.tracks = client::kGpsBabelTracksInput;
    input.positions = client::kGpsBabelPositionsInput;
    client::ExportOptions all;
    all.kml = all.plt = all.gpx = true;
    client::ExportOptions onlyPlt;
    onlyPlt.plt = true;
    client::ExportOptions onlyKml;
    onlyKml.kml = true;
    client::ExportOptions gpxAndPlt;
    gpxAndPlt.gpx = gpxAndPlt.plt = true;
    const std::string kml = client::gpsBabelOutputFormat("kml");
    const Arguments tracksRun = {"-p", "", "-w", "-t", "-i", "gpx", "-f", "tracks.gpx"};
    const Arguments positionsRun = {"-p", "", "-w", "-t", "-i", "gpx", "-f", "positions.gpx"};
    auto with = [](Arguments run, const Arguments &outputs) {
        run.insert(run.end(), outputs.begin(), outputs.end());
        return run;
    };
    const struct Case {
        const char *what;
        client::ExportOptions options;
        std::vector<Arguments> runs;
    } cases[] = {
        {"all: GPX alone, PLT before KML",
         all,
         {with(tracksRun, {"-o", "gpx", "-F", "/w/Wayfolk.gpx"}),
          with(positionsRun, {"-o", "ozi,pack", "-F", "/w/Wayfolk.plt", "-o", kml, "-F", "/w/Wayfolk.kml"})}},
        {"GPX and PLT",
         gpxAndPlt,
         {with(tracksRun, {"-o", "gpx", "-F", "/w/Wayfolk.gpx"}),
          with(positionsRun, {"-o", "ozi,pack", "-F", "/w/Wayfolk.plt"})}},
        {"PLT alone", onlyPlt, {with(positionsRun, {"-o", "ozi,pack", "-F", "/w/Wayfolk.plt"})}},
        {"KML alone", onlyKml, {with(positionsRun, {"-o", kml, "-F", "/w/Wayfolk.kml"})}},
        {"nothing checked", {}, {}},
    };
    for (const auto &c : cases) {
        const auto runs = client::exportRuns(files, c.options, input);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.what;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].arguments, c.runs[i]) << c.what << ", run " << i;
            EXPECT_EQ(runs[i].folder, input.folder) << c.what;
        }
    }
}

}  // namespace
