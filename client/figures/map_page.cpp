/*
 * Builds a single HTML page that shows a track log on a map and needs nothing beside it: the
 * Leaflet script and style are read from disk and pasted in. The statistics table, the zone
 * offsets, each listed trip's lines, point details and profile, the unlisted trips and the marks
 * become script constants placed ahead of the page's own script. mapPageHtml assembles the text.
 * writeMapPage finds Leaflet's files, then writes the page under its partial name and renames it
 * into place. The track-text overload reads the records first, and writeReadoutMapPage points all
 * of this at a readout's files.
 */
#include "figures/map_page.h"
#include "figures/map_page_photos.h"

#include "settings/speed_units.h"
#include "system/shipped_files.h"
#include "system/calendar.h"
#include "system/file_ops.h"
#include "figures/map_page_script.h"
#include "track/markup_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace trk7700::client {
namespace {

// Trip n's colour: hues a golden angle apart, so that a trip's colour stays
// apart from its neighbours' however many trips there are, lightness in
// three steps, dark enough to stand out on the tiles.
std::string tripColour(size_t tripIndex)
{
    // Hue in sixths of the circle. Trip index 0 gives hue 0 and lightness 0.40, so chroma 0.64, x
    // 0 and m 0.08, which is "#b81414". Index 1 gives hue 2.29 and lightness 0.28, which is
    // "#0e8130".
    const double hue = std::fmod(static_cast<double>(tripIndex) * 137.508, 360.0) / 60.0;
    const double lightnesses[3] = {0.40, 0.28, 0.52}, saturation = 0.8;
    const double lightness = lightnesses[tripIndex % 3];
    const double chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
    // HSL to RGB: chroma is the spread between the strongest and weakest component, x is the
    // middle component, which rises and falls across each sector, and m lifts all three to the
    // lightness.
    const double x = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1)), m = lightness - chroma / 2;
    const double rgb[6][3] = {{chroma, x, 0}, {x, chroma, 0}, {0, chroma, x},
                              {0, x, chroma}, {x, 0, chroma}, {chroma, 0, x}};
    // fmod keeps the hue below 360, so the sector index is 0 to 5.
    const auto &c = rgb[static_cast<int>(hue) % 6];
    // "#rrggbb" and its terminator fill the 8 bytes. Every component stays within 0..1 for these
    // lightnesses, so each prints as two hex digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(std::lround((c[0] + m) * 255)),
                  static_cast<unsigned>(std::lround((c[1] + m) * 255)),
                  static_cast<unsigned>(std::lround((c[2] + m) * 255)));
    return text;
}

// A position a record can have been made at: a fix that is no number, out of
// range, or the receiver's (0, 0) without a fix would pull the view off the
// data towards the whole world.
bool possiblePosition(double latitude, double longitude)
{
    // NaN and infinities fail isfinite before the range checks.
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
           std::fabs(longitude) <= 180 && !(latitude == 0 && longitude == 0);
}

// Seconds the local time zone is ahead of UTC at a moment.
long utcOffsetAt(int64_t utcSeconds)
{
    // Reads the local calendar fields back as though they were UTC. Their distance from the real
    // UTC seconds is the offset: 12:00 UTC shown as 13:00 local gives 3600.
    const std::tm t = localCalendarTime(static_cast<std::time_t>(utcSeconds));
    const int64_t local =
        daysFromCivil(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday)) * 86400 +
        t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
    return static_cast<long>(local - utcSeconds);
}

// Text that goes into a <script> or <style> element: nothing in it may close the element.
std::string inlined(std::string text)
{
    // The search resumes past the three inserted characters, so the same spot is never matched
    // again: "a</b" becomes "a<\/b".
    for (size_t at = 0; (at = text.find("</", at)) != std::string::npos; at += 3) text.replace(at, 2, "<\\/");
    return text;
}

// Reads the file byte for byte. On a failed open, errno supplies the reason.
bool readWhole(const std::string &path, std::string &text, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// One number in the encoded polyline format. Shifting left puts the sign in the lowest bit, with
// negatives inverted. The bits then go out in 5-bit groups, lowest first, each with 63 added and
// 0x20 set on all but the last. So 0 gives "?", -1 gives "@" and 17 gives "a@".
void appendEncoded(std::string &out, long value)
{
    unsigned long v = value < 0 ? ~(static_cast<unsigned long>(value) << 1) : static_cast<unsigned long>(value) << 1;
    while (v >= 0x20) {
        out += static_cast<char>((0x20 | (v & 0x1f)) + 63);
        v >>= 5;
    }
    out += static_cast<char>(v + 63);
}

// The page's table: a header row, a row per trip and the total row.
std::vector<std::vector<std::string>> statisticsCells(const TrackStatistics &statistics)
{
    // The zone's name heads both time columns, so every time in the table is local.
    const std::string zone = client::localZoneName();
    std::vector<std::vector<std::string>> rows = {{"Trip", "Start (" + zone + ")", "End (" + zone + ")", "Points",
                                                   "Distance", "Duration", "Moving", "Top speed", "Marks", "Segments",
                                                   "Ascent", "Descent"}};
    auto row = [](const std::string &name, const TripStatistics &trip) {
        std::vector<std::string> cells = {name};
        const auto figures = tripFigureCells(trip);
        cells.insert(cells.end(), figures.begin(), figures.end());
        return cells;
    };
    // The longest trips, and the rest summed in one row.
    const auto listed = listedTrips(statistics);
    // Rows are named by 1-based trip numbers, which statisticsHtml parses back into indices.
    for (const size_t i : listed) rows.push_back(row(std::to_string(i + 1), statistics.trips[i]));
    // The "N more" row appears only when the table leaves trips out.
    if (listed.size() < statistics.trips.size())
        rows.push_back(
            row(std::to_string(statistics.trips.size() - listed.size()) + " more", unlistedTrips(statistics, listed)));
    // The total row appears only when there are trips, so an empty log gives the header alone.
    if (!statistics.trips.empty()) rows.push_back(row("Total", statistics.total));
    return rows;
}

std::string statisticsHtml(const TrackStatistics &statistics)
{
    const auto rows = statisticsCells(statistics);
    std::string html = "<table id=\"statistics\">\n";
    for (size_t r = 0; r < rows.size(); ++r) {
        const bool head = r == 0;
        // The total is the last row, and it exists only with trips present: a header plus at least
        // one further row.
        const bool total = !head && r + 1 == rows.size() && rows.size() > 2;
        // A trip's row is named by its number; the row of the trips not listed by "N more".
        const bool trip = !head && !total && rows[r][0].find(' ') == std::string::npos;
        html += total ? "<tr class=\"total\">" : "<tr>";
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string cell = escapeMarkup(rows[r][c], Markup::html);
            if (head)
                html += "<th>" + cell + "</th>";
            else if (c == 0 && trip)
                html += "<td><span class=\"swatch\" style=\"background:" + tripColour(std::stoul(rows[r][0]) - 1) +
                        "\"></span><a href=\"#trip=" + cell + "\">" + cell + "</a></td>";
            else if (c == 0 && total)
                html += "<td><a href=\"#\">" + cell + "</a></td>";
            else
                html += "<td>" + cell + "</td>";
        }
        html += "</tr>\n";
    }
    return html + "</table>\n";
}

// Fixed-point text with the given decimals, as the script constants expect.
std::string number(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A JavaScript string literal of text that holds nothing the script or the
// element around it could take for its own: quotes, backslashes, line ends,
// control characters and '<', '>', '&' as escapes.
std::string jsString(const std::string &text)
{
    std::string out = "'";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        char escape[8];
        if (c == '\\' || c == '\'' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '&') {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c == 0xe2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
            // U+2028 and U+2029 end a line in older scripts.
            out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
            // Skips the two continuation bytes that were just replaced.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

// Points of a trip's profile at most: enough for a small chart, few bytes.
constexpr size_t kProfilePoints = 300;

const char *const kCountingNote =
    "<p>Distance and moving time are summed inside segments: a pause of more than five minutes, time going "
    "backwards or a jump faster than 1,300 km/h starts a new one, and the way between two segments counts for "
    "neither. While the logger stays within 15 m for a minute or more it stands: no distance, no moving time. "
    "Moving time runs from each record that recorded 1 knot or more. Climb counts changes of altitude of 10 m "
    "or more.</p>\n";

// A trip's points for the details under the pointer, five numbers each in
// the polyline's characters: the change of latitude and longitude (1e-5
// degrees) and of time (seconds, from the trip's first record), the speed
// (0.1 km/h, plus one; 0 without one), the change of altitude (metres, from
// the last point with one; kNoAltitudeCode without one).
std::string pointDetails(const std::vector<TrackRecord> &records, size_t first, size_t end)
{
    // The first kept point is encoded against zero, so its position comes out absolute. Its time
    // is measured from the trip's first record, even when that record is skipped.
    std::string out;
    long lastLat = 0, lastLon = 0, lastAltitude = 0;
    int64_t lastTime = records[first].utcSeconds;
    for (size_t i = first; i < end; ++i) {
        const TrackRecord &r = records[i];
        // A skipped record leaves the last values alone, so the next point's changes span back to
        // the last kept point.
        if (!possiblePosition(r.latitude, r.longitude)) continue;
        const long lat = std::lround(r.latitude * 1e5), lon = std::lround(r.longitude * 1e5);
        appendEncoded(out, lat - lastLat);
        appendEncoded(out, lon - lastLon);
        appendEncoded(out, static_cast<long>(r.utcSeconds - lastTime));
        // Adding one keeps a speed of 0 (encoded as 1) apart from no speed (0).
        appendEncoded(out, r.speedKnots ? std::lround(*r.speedKnots * kKmhPerKnot * 10) + 1 : 0);
        if (r.altitudeMetres) {
            const long altitude = std::lround(*r.altitudeMetres);
            appendEncoded(out, altitude - lastAltitude);
            lastAltitude = altitude;
        } else {
            // lastAltitude is left as it was, so the next altitude's change is taken from the last
            // point that had one.
            appendEncoded(out, kNoAltitudeCode);
        }
        lastLat = lat;
        lastLon = lon;
        lastTime = r.utcSeconds;
    }
    return out;
}

}  // namespace

// The folder beside the executable is checked before the system path. The style is required, plus
// either script. A filesystem error counts as absent, and an empty result makes writeMapPage
// report Leaflet as not installed.
std::string leafletFolder()
{
    std::error_code ec;
    std::vector<std::string> places;
    const std::string beside = executableFolder();
    if (!beside.empty()) places.push_back(beside + "/leaflet");
    places.emplace_back("/usr/share/javascript/leaflet");
    for (const auto &place : places)
        if (std::filesystem::is_regular_file(place + "/leaflet.css", ec) &&
            (std::filesystem::is_regular_file(place + "/leaflet.min.js", ec) ||
             std::filesystem::is_regular_file(place + "/leaflet.js", ec)))
            return place;
    return {};
}

// Positions are rounded to 1e-5 degrees. A point that rounds to the same place as the one before
// is dropped, and empty input gives an empty string.
std::string encodePolyline(const std::vector<std::pair<double, double>> &positions)
{
    std::string out;
    long lastLat = 0, lastLon = 0;
    bool first = true;
    for (const auto &[latitude, longitude] : positions) {
        const long lat = std::lround(latitude * 1e5), lon = std::lround(longitude * 1e5);
        if (!first && lat == lastLat && lon == lastLon) continue;
        appendEncoded(out, lat - lastLat);
        appendEncoded(out, lon - lastLon);
        lastLat = lat;
        lastLon = lon;
        first = false;
    }
    return out;
}

std::string mapPageHtml(const std::string &title, const std::vector<TrackRecord> &records,
                        const TrackSplitting &splitting, const std::string &leafletScript,
                        const std::string &leafletStyle, const std::vector<MapPhoto> &photos,
                        const TrackStatistics *computed)
{
    // The caller's statistics are used when given; otherwise they are computed here from the
    // records and the splitting.
    const TrackStatistics statistics = computed != nullptr ? *computed : trackStatistics(records, splitting);
    const auto starts = tripStarts(records, splitting);
    const auto listed = listedTrips(statistics);
    const std::string zone = localZoneName();
    // Each segment's line apart, so that no line crosses a pause or a jump.
    auto segmentLines = [&](size_t first, size_t end) {
        std::vector<std::string> lines;
        std::vector<std::pair<double, double>> positions;
        for (size_t i = first; i < end; ++i) {
            if (i > first && startsSegment(records[i - 1], records[i])) {
                lines.push_back(jsString(encodePolyline(positions)));
                positions.clear();
            }
            if (possiblePosition(records[i].latitude, records[i].longitude))
                positions.emplace_back(records[i].latitude, records[i].longitude);
        }
        if (!positions.empty()) lines.push_back(jsString(encodePolyline(positions)));
        return lines;
    };
    // One past the trip's last record: the next trip's start, or the end of the records.
    auto tripEnd = [&](size_t t) { return t + 1 < starts.size() ? starts[t + 1] : records.size(); };
    // Where the local time zone's offset changes within the listed trips, for
    // the points' times: checked at each trip's ends, record by record only
    // in a trip whose ends differ.
    std::vector<std::pair<int64_t, long>> offsets;
    for (const size_t t : listed) {
        const size_t first = starts[t], end = tripEnd(t);
        offsets.emplace_back(records[first].utcSeconds, utcOffsetAt(records[first].utcSeconds));
        // Matching offsets at both ends of a trip are taken to mean no change within it, which
        // saves converting every record.
        if (utcOffsetAt(records[end - 1].utcSeconds) == offsets.back().second) continue;
        for (size_t i = first + 1; i < end; ++i)
            if (const long offset = utcOffsetAt(records[i].utcSeconds); offset != offsets.back().second)
                offsets.emplace_back(records[i].utcSeconds, offset);
    }
    // Sorted by time, so that the merge below compares neighbours in time across all trips.
    std::sort(offsets.begin(), offsets.end());
    std::string zoneOffsets = "const zone = " + jsString(zone) + ";\nconst offsets = [";
    // Only changes are kept: offsets of 3600, 3600 and 7200 give two entries.
    for (size_t i = 0; i < offsets.size(); ++i)
        if (i == 0 || offsets[i].second != offsets[i - 1].second)
            zoneOffsets += "[" + std::to_string(offsets[i].first) + ", " + std::to_string(offsets[i].second) + "],";
    zoneOffsets += "];\nconst noAltitude = " + std::to_string(kNoAltitudeCode) + ";\n";
    std::string trips = "const trips = [\n";
    for (const size_t t : listed) {
        const size_t first = starts[t], end = tripEnd(t);
        const TripStatistics &s = statistics.trips[t];
        const std::string label = tripFigureCells(s)[0] + " " + zone + ", " + std::to_string(s.points) + " points, " +
                                  number(s.distanceMetres / 1000.0, 2) + " km";
        std::string lines;
        for (const auto &line : segmentLines(first, end)) lines += (lines.empty() ? "" : ", ") + line;
        // At most kProfilePoints along the trip: enough for a small chart, few bytes.
        const auto along = countedDistances(records, first, end);
        // The step rounds up: 750 records give every 3 and 250 profile points.
        const size_t every = std::max<size_t>(1, (end - first + kProfilePoints - 1) / kProfilePoints);
        std::string profile;
        for (size_t i = first; i < end; i += every) {
            const TrackRecord &r = records[i];
            // The distance index is relative to the trip's first record. A missing altitude or
            // speed becomes null.
            profile += (profile.empty() ? "[" : ", [") + number(along[i - first] / 1000.0, 3) + ", " +
                       (r.altitudeMetres ? number(*r.altitudeMetres, 0) : "null") + ", " +
                       (r.speedKnots ? number(*r.speedKnots * kKmhPerKnot, 1) : "null") + "]";
        }
        // The number is 1-based and the colour matches the trip's swatch in the table.
        trips += "{number: " + std::to_string(t + 1) + ", colour: '" + tripColour(t) + "', label: " + jsString(label) +
                 ", start: " + std::to_string(records[first].utcSeconds) + ", lines: [" + lines +
                 "], points: " + jsString(pointDetails(records, first, end)) + ", profile: [" + profile + "]},\n";
    }
    trips += "];\n";
    // The trips the table does not list: one grey line of their segments.
    std::string rest = "const rest = [";
    // next only advances when listed[next] equals t, so this skipping relies on listed being in
    // ascending trip order.
    for (size_t t = 0, next = 0; t < starts.size(); ++t) {
        if (next < listed.size() && listed[next] == t) {
            ++next;
            continue;
        }
        for (const auto &line : segmentLines(starts[t], tripEnd(t))) rest += line + ",";
    }
    rest += "];\nconst restTrips = " + std::to_string(starts.size() - listed.size()) + ";\n";
    std::string marks = "const marks = [\n";
    // starts ascends, so the trip index moves forward together with i.
    for (size_t i = 0, trip = 0; i < records.size(); ++i) {
        while (trip + 1 < starts.size() && starts[trip + 1] <= i) ++trip;
        // One marker per run of equal marks, and only at a position a record can have.
        if (!startsMarkRun(records, i) || !possiblePosition(records[i].latitude, records[i].longitude)) continue;
        const std::string &mark = records[i].mark;
        // Leading dashes are stripped, so "--5" is shown as "5". A mark made only of dashes is
        // kept whole.
        const size_t digit = mark.find_first_not_of('-');
        const std::string shown = digit == std::string::npos ? mark : mark.substr(digit);
        // A TripStatistics with only its start set formats a single time the same way as the
        // table's start column.
        TripStatistics at;
        at.start = records[i].utcSeconds;
        const std::string time = tripFigureCells(at)[0] + " " + zone;
        // Drawn as HTML in the marker, and inside a string of the script.
        marks += "{lat: " + number(records[i].latitude, 6) + ", lon: " + number(records[i].longitude, 6) +
                 ", number: " + jsString(escapeMarkup(shown, Markup::html)) + ", time: " + jsString(time) +
                 ", trip: " + std::to_string(trip + 1) + "},\n";
    }
    marks += "];\n";

    // Leaflet's style, the page style and Leaflet's script go in the head. The data constants come
    // before kMapPageScript and the photo script, which read them.
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
                       escapeMarkup(title, Markup::html) + "</title>\n<style>\n" + inlined(leafletStyle) +
                       "\n</style>\n<style>" + kMapPageStyle + "</style>\n<script>\n" + inlined(leafletScript) +
                       "\n</script>\n</head>\n<body>\n<div id=\"map\"></div>\n<div id=\"profile\"></div>\n"
                       "<div id=\"details\" style=\"display: none\"></div>\n<div id=\"figures\"><header><h1>" +
                       escapeMarkup(title, Markup::html) +
                       "</h1><button id=\"fold\" type=\"button\" aria-expanded=\"true\">Hide table</button>"
                       "</header>\n" +
                       statisticsHtml(statistics) + kCountingNote + "</div>\n<script>\n" + zoneOffsets + trips + rest +
                       marks + kMapPageScript + mapPhotosScript(photos) + "</script>\n</body>\n</html>\n";
    return html;
}

bool writeMapPage(const std::string &trackTextPath, const TrackSplitting &splitting, const std::string &leaflet,
                  const std::string &path, std::string &error, const std::vector<MapPhoto> &photos)
{
    // A non-empty error marks failure. The rollover day is applied while the records are read.
    const TrackRecords read = readTrackRecords(trackTextPath, error, splitting.rolloverToday);
    if (!error.empty()) return false;
    return writeMapPage(read.records, splitting, leaflet, path, error, photos);
}

bool writeMapPage(const std::vector<TrackRecord> &records, const TrackSplitting &splitting, const std::string &leaflet,
                  const std::string &path, std::string &error, const std::vector<MapPhoto> &photos,
                  const TrackStatistics *statistics)
{
    if (leaflet.empty()) {
        error = "Leaflet is not installed (the Debian package 'libjs-leaflet')";
        return false;
    }
    std::string script, style;
    std::error_code ec;
    // The minified script is preferred when present.
    const std::string scriptPath = std::filesystem::is_regular_file(leaflet + "/leaflet.min.js", ec)
                                       ? leaflet + "/leaflet.min.js"
                                       : leaflet + "/leaflet.js";
    if (!readWhole(scriptPath, script, error) || !readWhole(leaflet + "/leaflet.css", style, error)) {
        error = "Leaflet (the Debian package 'libjs-leaflet') cannot be read: " + error;
        return false;
    }
    // The page's title is the output name without folder or extension: ".../Wayfolk.html" gives
    // "Wayfolk".
    const std::string title = std::filesystem::path(path).stem().string();
    const std::string html = mapPageHtml(title, records, splitting, script, style, photos, statistics);

    const std::string partial = partialName(path);
    // The page goes to the partial name and replaces the real path only once it is fully written
    // and closed.
    std::FILE *out = createFreshFile(partial);
    if (out == nullptr) {
        error = partial + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(html.data(), 1, html.size(), out) == html.size();
    // errno is saved before fclose can overwrite it. The message then uses fclose's errno only
    // when the write itself succeeded.
    const int writeErrno = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        error = path + ": " + std::strerror(written ? errno : writeErrno);
        removeFile(partial);
        return false;
    }
    // replaceFile sets the error. The partial file is removed so no scratch is left behind.
    if (!replaceFile(partial, path, error)) {
        removeFile(partial);
        return false;
    }
    return true;
}

std::string writeReadoutMapPage(const ReadoutFiles &files, const TrackSplitting &splitting, std::string &error)
{
    const std::string path = mapPagePath(files);
    // The Leaflet folder is looked up anew on each call. The result is the page's path on success
    // and empty on failure.
    return writeMapPage(files.trackText, splitting, leafletFolder(), path, error) ? path : std::string();
}

}  // namespace trk7700::client
