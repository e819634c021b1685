#include "gpsbabel/field_numbers.h"
#include "gpsbabel/track_export.h"

#include "system/calendar.h"
#include "system/file_ops.h"
#include "track/markup_text.h"
#include "track/track_records.h"
#include "track/track_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace trk7700::client {
namespace {

// A file of GPSBabel's input, made fresh in the private folder and written
// through a large buffer: a full log's GPX input is some 50 MB.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    ~InputFile()
    {
        if (file_ != nullptr) std::fclose(file_);
    }

    bool open(const std::string &folder, const std::string &name, GpsBabelInput &input)
    {
        path_ = inFolder(folder, name);
        file_ = createFreshFile(path_);
        if (file_ == nullptr) {
            input.error = "cannot write " + path_ + ": " + std::strerror(errno);
            return false;
        }
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
        input.scratch.push_back(path_);
        return true;
    }
    bool isOpen() const { return file_ != nullptr; }
    void write(std::string_view text)
    {
        if (file_ != nullptr && !text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
            failed_ = true;
    }
    void close(GpsBabelInput &input)
    {
        if (file_ == nullptr) return;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if ((failed_ || !closed) && input.error.empty()) input.error = "cannot write " + path_ + ": is the disk full?";
    }

private:
    std::FILE *file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

// A number with a fixed count of decimals, as printf's "%.Nf" prints it:
// to_chars gives the same digits without a format string or a locale, several
// times faster, and a full log prints two million numbers.
void appendFixed(std::string &out, double value, int decimals)
{
    char text[400];  // room for any double in fixed notation
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (error == std::errc()) out.append(text, end);
}

// A number of at least width digits, zeros in front, as "%0Nd".
void appendDigits(std::string &out, int value, int width)
{
    char text[16];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc()) return;
    if (end - text < width) out.append(static_cast<size_t>(width - (end - text)), '0');
    out.append(text, end);
}

// One record as a GPX track point with what GPSBabel takes of its GGA and
// RMC sentences: position, elevation, time, course, speed, geoid height, fix,
// satellites and HDOP, printed as GPSBabel prints them, so that its GPX of
// this input holds what its GPX of the NMEA file holds. Appended to out;
// false (nothing appended) when the record has no position. positionEnd: the
// length of out after the position, elevation and time, all that the KML and
// PLT writers take.
bool appendTrackPoint(const SentenceRecord &r, int64_t utcSeconds, std::string &out, size_t &positionEnd)
{
    const SentenceFields gga(r.gga), rmc(r.rmc);
    // GGA: time 1, position 2-5, fix quality 6, satellites 7, HDOP 8,
    // altitude 9, geoid height 11. RMC: time 1, position 3-6, knots 7, course 8.
    const bool fromGga = !r.gga.empty();
    const double latitude = fromGga ? positionDegrees(gga[2], gga[3], 2) : positionDegrees(rmc[3], rmc[4], 2);
    const double longitude = fromGga ? positionDegrees(gga[4], gga[5], 3) : positionDegrees(rmc[5], rmc[6], 3);
    if (std::isnan(latitude) || std::isnan(longitude)) return false;
    out += "<trkpt lat=\"";
    appendFixed(out, latitude, 9);
    out += "\" lon=\"";
    appendFixed(out, longitude, 9);
    out += "\">";
    double value = 0;
    if (fromGga && leadingNumber(gga[9], value)) {
        out += "<ele>";
        appendFixed(out, value, 3);
        out += "</ele>";
    }
    if (utcSeconds >= 0) {
        const std::tm t = utcCalendarTime(static_cast<std::time_t>(utcSeconds));
        out += "<time>";
        appendDigits(out, t.tm_year + 1900, 4);
        out += '-';
        appendDigits(out, t.tm_mon + 1, 2);
        out += '-';
        appendDigits(out, t.tm_mday, 2);
        out += 'T';
        appendDigits(out, t.tm_hour, 2);
        out += ':';
        appendDigits(out, t.tm_min, 2);
        out += ':';
        appendDigits(out, t.tm_sec, 2);
        // Parts of a second as the sentence gives them.
        const std::string_view clock = fromGga ? gga[1] : rmc[1];
        const size_t dot = clock.find('.');
        const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : clock.substr(dot);
        if (fraction.find_first_not_of(".0") != std::string_view::npos) out += fraction;
        out += "Z</time>";
    }
    positionEnd = out.size();
    // GPSBabel keeps course and speed in single precision.
    if (leadingNumber(rmc[8], value)) {
        out += "<course>";
        appendFixed(out, static_cast<double>(static_cast<float>(value)), 6);
        out += "</course>";
    }
    if (leadingNumber(rmc[7], value)) {
        out += "<speed>";
        appendFixed(out, static_cast<double>(static_cast<float>(value * 1852.0 / 3600.0)), 6);
        out += "</speed>";
    }
    if (fromGga) {
        if (leadingNumber(gga[11], value)) {
            out += "<geoidheight>";
            appendFixed(out, value, 1);
            out += "</geoidheight>";
        }
        const std::string_view quality = gga[6];
        if (quality == "1")
            out += "<fix>3d</fix>";
        else if (quality == "2")
            out += "<fix>dgps</fix>";
        else if (quality == "3")
            out += "<fix>pps</fix>";
        if (leadingNumber(gga[7], value)) out += "<sat>" + std::to_string(std::lround(value)) + "</sat>";
        if (leadingNumber(gga[8], value) && value > 0) {
            out += "<hdop>";
            appendFixed(out, value, 6);
            out += "</hdop>";
        }
    }
    out += "</trkpt>\n";
    return true;
}

void appendWaypoint(const MarkWaypoint &w, std::string &out)
{
    out += "<wpt lat=\"";
    appendFixed(out, w.latitude, 9);
    out += "\" lon=\"";
    appendFixed(out, w.longitude, 9);
    out += "\">";
    if (!w.time.empty()) out += "<time>" + w.time + "</time>";
    out += "<name>" + escapeMarkup(w.name, Markup::xml) + "</name></wpt>\n";
}

// Every record of the track text as the NMEA file holds it (the lines the
// conversion writes, dates corrected as it corrects them), in order; false
// (input.error set) when the text cannot be read to its end.
template <typename OnRecord>
bool eachRecord(const std::string &trackTextPath, int64_t rolloverToday, GpsBabelInput &input, OnRecord onRecord)
{
    TrackTextReader in(trackTextPath);
    if (!in.isOpen()) {
        input.error = "cannot read " + trackTextPath + ": " + std::strerror(in.openError());
        return false;
    }
    RecordAssembler records([&onRecord](const SentenceRecord &r) { onRecord(r); });
    for (TrackTextLine line; in.nextDataLine(line);) {
        // No record line is that long: the conversion skips it too.
        if (line.tooLong || !line.hasSentence()) continue;
        if (rolloverToday >= 0)
            records.add(correctWeekRollover(std::string(line.sentence()), rolloverToday));
        else
            records.add(line.sentence());
    }
    if (in.readFailed()) {
        // A cut input would make outputs that look whole.
        input.error = "cannot read " + trackTextPath + " to its end";
        return false;
    }
    records.finish();
    return true;
}

}  // namespace

GpsBabelInput prepareGpsBabelInput(const ReadoutFiles &files, const TrackSplitting &splitting,
                                   const std::string &folder, const GpsBabelInputNeeds &needs, int64_t rolloverToday)
{
    GpsBabelInput input;
    input.folder = folder;
    // One pass counts the records and writes the inputs of named tracks: every
    // value for the GPX, the positions alone for KML and PLT (a third less for
    // GPSBabel to parse).
    InputFile tracks, positions;
    if (needs.everyValue) {
        input.tracks = kGpsBabelTracksInput;
        if (!tracks.open(folder, kGpsBabelTracksInput, input)) return input;
    }
    if (needs.positions) {
        input.positions = kGpsBabelPositionsInput;
        if (!positions.open(folder, kGpsBabelPositionsInput, input)) return input;
    }
    auto write = [&](std::string_view text) {
        tracks.write(text);
        positions.write(text);
    };
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<gpx version=\"1.0\" creator=\"trk7700\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n";
    for (const MarkWaypoint &w : needs.waypoints) appendWaypoint(w, text);
    input.waypointCount = needs.waypoints.size();
    write(text);
    TrackCutter cutter(splitting.tripGapSeconds, splitting.days);
    std::string point;
    const bool read = eachRecord(files.trackText, rolloverToday, input, [&](const SentenceRecord &r) {
        if (!r.possible()) {
            ++input.leftOut;
            return;
        }
        ++input.records;
        const int64_t seconds = r.utcSeconds();
        point.clear();
        size_t positionEnd = 0;
        if (!appendTrackPoint(r, seconds, point, positionEnd)) return;
        // The cutter learns every record with a position, the first included.
        const bool first = input.trackCount == 0;
        if (cutter.startsNewTrack(seconds) || first) {
            write(std::string(first ? "" : "</trkseg></trk>\n") + "<trk><name>" +
                  escapeMarkup(trackName(input.trackCount + 1, seconds), Markup::xml) + "</name><trkseg>\n");
            ++input.trackCount;
        }
        tracks.write(point);
        if (positions.isOpen()) {
            positions.write(std::string_view(point).substr(0, positionEnd));
            positions.write("</trkpt>\n");
        }
    });
    if (!read) return input;
    write(std::string(input.trackCount > 0 ? "</trkseg></trk>\n" : "") + "</gpx>\n");
    tracks.close(input);
    positions.close(input);
    return input;
}

}  // namespace trk7700::client
