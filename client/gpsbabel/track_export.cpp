#include "gpsbabel/track_export.h"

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

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> fields;
    std::stringstream in(text);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

// "4807.0380" with "N" as degrees; NAN when malformed.
double degrees(const std::string &value, const std::string &hemisphere, int degreeDigits)
{
    if (value.size() < static_cast<size_t>(degreeDigits) + 2) return NAN;
    char *end = nullptr;
    const double whole = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || *end != '\0') return NAN;
    const double d = std::floor(whole / 100.0);
    const double result = d + (whole - d * 100.0) / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -result : result;
}

// "Mark 5" for the mark text "--5", "Mark 42" for "-42".
std::string markName(const std::string &markText)
{
    const size_t first = markText.find_first_not_of('-');
    return "Mark " + (first == std::string::npos ? markText : markText.substr(first));
}

// A file of GPSBabel's input, made fresh in the private folder.
class InputFile {
public:
    bool open(const std::string &folder, const std::string &name, GpsBabelInput &input)
    {
        path_ = inFolder(folder, name);
        file_ = createFreshFile(path_);
        if (file_ == nullptr) {
            input.error = "cannot write " + path_ + ": " + std::strerror(errno);
            return false;
        }
        input.scratch.push_back(path_);
        return true;
    }
    bool isOpen() const { return file_ != nullptr; }
    void write(const std::string &text)
    {
        if (file_ != nullptr && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
    }
    void close(GpsBabelInput &input)
    {
        if (file_ == nullptr) return;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if ((failed_ || !closed) && input.error.empty()) input.error = "cannot write " + path_ + ": is the disk full?";
    }
    ~InputFile()
    {
        if (file_ != nullptr) std::fclose(file_);
    }

private:
    std::FILE *file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

std::string field(const std::vector<std::string> &fields, size_t at) { return at < fields.size() ? fields[at] : ""; }

// A number field as GPSBabel reads it (strtod); false when empty.
bool number(const std::string &text, double &value)
{
    if (text.empty()) return false;
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

std::string formatted(const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// One record as a GPX track point with what GPSBabel takes of its GGA and
// RMC sentences: position, elevation, time, course, speed, geoid height, fix,
// satellites and HDOP, printed as GPSBabel prints them, so that its GPX of
// this input holds what its GPX of the NMEA file holds.
std::string trackPoint(const SentenceRecord &r)
{
    const auto gga = split(r.gga, ',');
    const auto rmc = split(r.rmc, ',');
    // GGA: time 1, position 2-5, fix quality 6, satellites 7, HDOP 8,
    // altitude 9, geoid height 11. RMC: time 1, position 3-6, knots 7, course 8.
    const bool fromGga = !r.gga.empty();
    const double latitude =
        fromGga ? degrees(field(gga, 2), field(gga, 3), 2) : degrees(field(rmc, 3), field(rmc, 4), 2);
    const double longitude =
        fromGga ? degrees(field(gga, 4), field(gga, 5), 3) : degrees(field(rmc, 5), field(rmc, 6), 3);
    if (std::isnan(latitude) || std::isnan(longitude)) return {};
    std::string point =
        "<trkpt lat=\"" + formatted("%.9f", latitude) + "\" lon=\"" + formatted("%.9f", longitude) + "\">";
    double value = 0;
    if (fromGga && number(field(gga, 9), value)) point += "<ele>" + formatted("%.3f", value) + "</ele>";
    if (const int64_t seconds = r.utcSeconds(); seconds >= 0) {
        const std::tm t = utcCalendarTime(static_cast<std::time_t>(seconds));
        char time[48];
        std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
        // Parts of a second as the sentence gives them.
        const std::string clock = field(fromGga ? gga : rmc, 1);
        const size_t dot = clock.find('.');
        const std::string fraction = dot == std::string::npos ? "" : clock.substr(dot);
        const bool whole = fraction.find_first_not_of(".0") == std::string::npos;
        point += "<time>" + std::string(time) + (whole ? "" : fraction) + "Z</time>";
    }
    // GPSBabel keeps course and speed in single precision.
    if (number(field(rmc, 8), value)) point += "<course>" + formatted("%.6f", static_cast<float>(value)) + "</course>";
    if (number(field(rmc, 7), value))
        point += "<speed>" + formatted("%.6f", static_cast<float>(value * 1852.0 / 3600.0)) + "</speed>";
    if (fromGga) {
        if (number(field(gga, 11), value)) point += "<geoidheight>" + formatted("%.1f", value) + "</geoidheight>";
        const std::string quality = field(gga, 6);
        if (quality == "1")
            point += "<fix>3d</fix>";
        else if (quality == "2")
            point += "<fix>dgps</fix>";
        else if (quality == "3")
            point += "<fix>pps</fix>";
        if (number(field(gga, 7), value)) point += "<sat>" + std::to_string(std::lround(value)) + "</sat>";
        if (number(field(gga, 8), value) && value > 0) point += "<hdop>" + formatted("%.6f", value) + "</hdop>";
    }
    return point + "</trkpt>\n";
}

std::string waypoint(const MarkWaypoint &w)
{
    std::string text =
        "<wpt lat=\"" + formatted("%.9f", w.latitude) + "\" lon=\"" + formatted("%.9f", w.longitude) + "\">";
    if (!w.time.empty()) text += "<time>" + w.time + "</time>";
    return text + "<name>" + escapeMarkup(w.name, Markup::xml) + "</name></wpt>\n";
}

}  // namespace

std::string trackName(size_t number, int64_t utcSeconds)
{
    const std::tm t = localCalendarTime(static_cast<std::time_t>(utcSeconds));
    char name[64];
    std::snprintf(name, sizeof name, "Trip %zu, %04d-%02d-%02d %02d:%02d", number, t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min);
    return name;
}

GpsBabelInput prepareGpsBabelInput(const ReadoutFiles &files, const TrackSplitting &splitting,
                                   const std::string &folder, const GpsBabelInputNeeds &needs)
{
    GpsBabelInput input;
    input.folder = folder;
    std::error_code ec;
    // GPSBabel starts in the private folder: a path outside it must not be relative.
    input.whole = std::filesystem::absolute(files.nmea, ec).string();
    auto eachRecord = [&](const std::function<void(const SentenceRecord &)> &onRecord) {
        // The NMEA file holds the track text's sentences without the mark
        // column: each line is shorter than the bound.
        BoundedLineReader in(files.nmea);
        if (!in.isOpen()) {
            input.error = "cannot read " + files.nmea + ": " + std::strerror(in.openError());
            return;
        }
        RecordAssembler records(onRecord);
        bool tooLong = false;
        for (std::string line; in.next(line, tooLong);)
            if (!line.empty()) records.add(line);
        records.finish();
    };
    eachRecord([&](const SentenceRecord &r) {
        if (r.possible())
            ++input.records;
        else
            ++input.leftOut;
    });
    if (!input.ok()) return input;

    InputFile whole, tracks;
    if (needs.whole && input.leftOut > 0) {
        input.whole = kGpsBabelWholeInput;
        if (!whole.open(folder, kGpsBabelWholeInput, input)) return input;
    }
    if (needs.tracks) {
        input.tracks = kGpsBabelTracksInput;
        if (!tracks.open(folder, kGpsBabelTracksInput, input)) return input;
        tracks.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.0\" creator=\"trk7700\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n");
        for (const MarkWaypoint &w : needs.waypoints) tracks.write(waypoint(w));
        input.waypointCount = needs.waypoints.size();
    }
    TrackCutter cutter(splitting.tripGapSeconds, splitting.days);
    eachRecord([&](const SentenceRecord &r) {
        if (!input.ok() || !r.possible()) return;
        if (whole.isOpen()) {
            if (!r.gga.empty()) whole.write(r.gga + "\r\n");
            if (!r.rmc.empty()) whole.write(r.rmc + "\r\n");
        }
        if (!tracks.isOpen()) return;
        const std::string point = trackPoint(r);
        if (point.empty()) return;
        const bool first = input.trackCount == 0;
        if (cutter.startsNewTrack(r.utcSeconds()) || first) {
            tracks.write(std::string(first ? "" : "</trkseg></trk>\n") + "<trk><name>" +
                         escapeMarkup(trackName(input.trackCount + 1, r.utcSeconds()), Markup::xml) +
                         "</name><trkseg>\n");
            ++input.trackCount;
        }
        tracks.write(point);
    });
    if (tracks.isOpen()) tracks.write(std::string(input.trackCount > 0 ? "</trkseg></trk>\n" : "") + "</gpx>\n");
    whole.close(input);
    tracks.close(input);
    return input;
}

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
    bool runHasWaypoint = false;
    std::string recordMark;
    auto takeRecord = [&](const SentenceRecord &r) {
        const std::string mark = recordMark;
        if (startsMarkRun(mark, previousMark)) runHasWaypoint = false;
        previousMark = mark;
        if (mark == kUnmarked || runHasWaypoint || !r.possible() || r.gga.empty()) return;
        const auto fields = split(r.gga, ',');
        MarkWaypoint w;
        w.name = markName(mark);
        w.latitude = degrees(fields[2], fields[3], 2);
        w.longitude = degrees(fields[4], fields[5], 3);
        if (std::isnan(w.latitude) || std::isnan(w.longitude)) return;
        const std::string rmc = rolloverToday >= 0 ? correctWeekRollover(r.rmc, rolloverToday) : r.rmc;
        const auto rmcFields = split(rmc, ',');
        const std::string &t = fields[1];
        const std::string date = rmcFields.size() > 9 ? rmcFields[9] : "";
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
            records.finish();
            recordMark = line.mark();
        }
        records.add(sentence);
    }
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
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"trk7700\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    char position[80];
    for (const MarkWaypoint &w : waypoints) {
        std::snprintf(position, sizeof position, "lat=\"%.7f\" lon=\"%.7f\"", w.latitude, w.longitude);
        out << "  <wpt " << position << ">";
        if (!w.time.empty()) out << "<time>" << w.time << "</time>";
        out << "<name>" << escapeMarkup(w.name, Markup::xml) << "</name></wpt>\n";
    }
    out << "</gpx>\n";
    const std::string text = out.str();
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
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
    std::vector<ExportTarget> oneTrack, tracks;
    for (const auto &target : exportTargets(files, options)) {
        const ExportFormat *format = exportFormat(target.format);
        (format != nullptr && format->oneTrack ? oneTrack : tracks).push_back(target);
    }
    // GPSBabel's KML writer changes the points it is given (their course,
    // speed and a name for each): a GPX written after it in the same run
    // keeps those, so the GPX is written first.
    std::stable_partition(tracks.begin(), tracks.end(), [](const ExportTarget &t) { return t.format == "gpx"; });
    std::vector<GpsBabelRun> runs;
    if (!tracks.empty()) runs.push_back(exportRun(input.folder, "gpx", input.tracks, tracks));
    if (!oneTrack.empty()) runs.push_back(exportRun(input.folder, "nmea", input.whole, oneTrack));
    return runs;
}

}  // namespace trk7700::client
