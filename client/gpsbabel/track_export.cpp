/*
 * Turns a logger's track text into waypoints for its marks and into GPSBabel runs. markWaypoints
 * reads the text one line at a time and passes each sentence to a RecordAssembler, whose callback
 * sees one whole record at a time and makes one waypoint for each run of equal marks.
 * writeWaypointsGpx writes those waypoints alone as a GPX file. exportRuns splits the chosen
 * targets into a GPX group and a group of the rest, and exportRun turns each group into one
 * GPSBabel run with GPX input. trackName builds a track's label from its number and its local
 * start time.
 */
#include "gpsbabel/track_export.h"

#include "gpsbabel/field_numbers.h"

#include "system/calendar.h"
#include "system/file_ops.h"
#include "track/markup_text.h"
#include "track/track_records.h"
#include "track/track_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

namespace trk7700::client {
namespace {

// "Mark 5" for the mark text "--5", "Mark 42" for "-42".
std::string markName(const std::string &markText)
{
    // The leading dashes are skipped, so "--5" gives first = 2 and "Mark 5". A text made only of
    // dashes, or an empty one, gives npos and is kept whole.
    const size_t first = markText.find_first_not_of('-');
    return "Mark " + (first == std::string::npos ? markText : markText.substr(first));
}

}  // namespace

std::string trackName(size_t number, int64_t utcSeconds)
{
    // Local time, so the name shows the user's own clock; tm_year counts from 1900 and tm_mon from
    // 0, so a local 2026-03-04 13:07 has tm_year 126 and tm_mon 2 and gives "Trip 3 (2026-03-04
    // 13:07)".
    const std::tm t = localCalendarTime(static_cast<std::time_t>(utcSeconds));
    char name[64];
    std::snprintf(name, sizeof name, "Trip %zu (%04d-%02d-%02d %02d:%02d)", number, t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min);
    return name;
}

// An empty result is ambiguous: it can mean there are no marks or that the text could not be
// opened. Callers must check whether error was set.
std::vector<MarkWaypoint> markWaypoints(const std::string &trackTextPath, std::string &error, int64_t rolloverToday)
{
    std::vector<MarkWaypoint> waypoints;
    TrackTextReader in(trackTextPath);
    if (!in.isOpen()) {
        error = trackTextPath + ": " + std::strerror(in.openError());
        return waypoints;
    }
    // A run begins where the mark changes; its waypoint is its first record
    // that can be a position and a time.
    std::string previousMark = kUnmarked;
    // Set once the current run has its waypoint. A record that is turned away, such as one with an
    // unreadable position, leaves it false, so a later record of the same run can still serve.
    bool runHasWaypoint = false;
    std::string recordMark;
    // RecordAssembler calls this once for each assembled record. It reads recordMark by reference,
    // which is why the loop below changes recordMark only after finish().
    auto takeRecord = [&](const SentenceRecord &r) {
        const std::string mark = recordMark;
        // startsMarkRun compares this record's mark with the one before it. When it says a new run
        // starts, the run may take a waypoint again.
        if (startsMarkRun(mark, previousMark)) runHasWaypoint = false;
        previousMark = mark;
        // Skipped: unmarked records, runs that already have their waypoint, records that cannot be
        // a position and a time, and records without a GGA sentence.
        if (mark == kUnmarked || runHasWaypoint || !r.possible() || r.gga.empty()) return;
        const SentenceFields fields(r.gga);
        MarkWaypoint w;
        w.name = markName(mark);
        // GGA fields 2 and 3 hold the latitude and its hemisphere, and fields 4 and 5 the
        // longitude and its hemisphere. The last argument is the count of degree digits: 2 for
        // ddmm.mmmm and 3 for dddmm.mmmm.
        w.latitude = positionDegrees(fields[2], fields[3], 2);
        w.longitude = positionDegrees(fields[4], fields[5], 3);
        if (std::isnan(w.latitude) || std::isnan(w.longitude)) return;
        // A negative rolloverToday keeps the RMC date as logged. Otherwise the date is corrected
        // before it is used.
        const std::string rmc = rolloverToday >= 0 ? correctWeekRollover(r.rmc, rolloverToday) : r.rmc;
        const SentenceFields rmcFields(rmc);
        const std::string t(fields[1]);
        const std::string date(rmcFields[9]);
        // RMC field 9 is ddmmyy and GGA field 1 starts with hhmmss. For example, date "090326" and
        // time "123456.00" give "2026-03-09T12:34:56Z". When either is missing, time stays empty
        // and the GPX has no time element.
        if (date.size() == 6 && t.size() >= 6)
            w.time = "20" + date.substr(4, 2) + "-" + date.substr(2, 2) + "-" + date.substr(0, 2) + "T" +
                     t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2) + "Z";
        waypoints.push_back(w);
        runHasWaypoint = true;
    };
    RecordAssembler records(takeRecord);
    for (TrackTextLine line; in.nextDataLine(line);) {
        // Lines that are no record.
        if (line.tooLong || !line.hasSentence()) continue;
        const std::string sentence(line.sentence());
        // A GGA line begins a record: the record before it is complete.
        if (sentence.rfind("$GPGGA,", 0) == 0) {
            // finish() must come first: the record before is handed to takeRecord while recordMark
            // still holds that record's mark. Only then is the mark of the record starting here
            // taken.
            records.finish();
            recordMark = line.mark();
        }
        records.add(sentence);
    }
    // The last record has no GGA after it to close it, so it is flushed here.
    records.finish();
    return waypoints;
}

bool writeWaypointsGpx(const std::vector<MarkWaypoint> &waypoints, const std::string &path, std::string &error)
{
    // A scratch file of the run, made the one safe way: never through a link.
    std::FILE *file = createFreshFile(path);
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // The whole document is built in memory and written with one fwrite. A short write then shows
    // up as a simple size mismatch.
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"trk7700\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    char position[80];
    for (const MarkWaypoint &w : waypoints) {
        std::snprintf(position, sizeof position, "lat=\"%.7f\" lon=\"%.7f\"", w.latitude, w.longitude);
        out << "  <wpt " << position << ">";
        if (!w.time.empty()) out << "<time>" << w.time << "</time>";
        // Only the name is passed through XML escaping. The time text is written as it was built.
        out << "<name>" << escapeMarkup(w.name, Markup::xml) << "</name></wpt>\n";
    }
    out << "</gpx>\n";
    const std::string text = out.str();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is called even when fwrite fell short. On either failure the file is removed, so no
    // half-written GPX is left behind.
    if (std::fclose(file) != 0 || !written) {
        error = path + ": " + std::strerror(errno);
        removeFile(path);
        return false;
    }
    return true;
}

GpsBabelRun exportRun(const std::string &folder, const std::string &inputFormat, const std::string &input,
                      const std::vector<ExportTarget> &outputs)
{
    return gpsBabelRun(folder, {inputFormat, input, {}}, outputs);
}

std::vector<GpsBabelRun> exportRuns(const ReadoutFiles &files, const ExportOptions &options, const GpsBabelInput &input)
{
    std::vector<ExportTarget> gpx, others;
    // Targets with format "gpx" go into their own group; every other format goes into others.
    for (const auto &target : exportTargets(files, options)) (target.format == "gpx" ? gpx : others).push_back(target);
    // Moves KML targets to the end and keeps the order of the rest. For example, [kml, plt]
    // becomes [plt, kml], so the PLT is written before the KML writer changes the points.
    std::stable_partition(others.begin(), others.end(), [](const ExportTarget &t) { return t.format != "kml"; });
    std::vector<GpsBabelRun> runs;
    if (!gpx.empty()) runs.push_back(exportRun(input.folder, "gpx", input.tracks, gpx));
    // The non-GPX targets read the positions-only input when one exists and fall back to the full
    // tracks file otherwise. An empty group adds no run, so the result holds zero, one or two
    // runs.
    if (!others.empty())
        runs.push_back(
            exportRun(input.folder, "gpx", input.positions.empty() ? input.tracks : input.positions, others));
    return runs;
}

}  // namespace trk7700::client
