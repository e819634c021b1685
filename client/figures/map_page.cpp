#include "figures/map_page.h"

#include "settings/speed_units.h"
#include "system/shipped_files.h"
#include "system/file_ops.h"
#include "track/markup_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace trk7700::client {
namespace {

// Colours that stay apart from each other and from the tiles.
const char *const kTripColours[] = {"#d7301f", "#2171b5", "#238b45", "#6a51a3",
                                    "#e6550d", "#c51b8a", "#0b8c8c", "#7f2704"};

// Text that goes into a <script> or <style> element: nothing in it may close the element.
std::string inlined(std::string text)
{
    for (size_t at = 0; (at = text.find("</", at)) != std::string::npos; at += 3) text.replace(at, 2, "<\\/");
    return text;
}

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
    for (const size_t i : listed) rows.push_back(row(std::to_string(i + 1), statistics.trips[i]));
    if (listed.size() < statistics.trips.size())
        rows.push_back(
            row(std::to_string(statistics.trips.size() - listed.size()) + " more", unlistedTrips(statistics, listed)));
    if (!statistics.trips.empty()) rows.push_back(row("Total", statistics.total));
    return rows;
}

std::string statisticsHtml(const TrackStatistics &statistics)
{
    const auto rows = statisticsCells(statistics);
    std::string html = "<table id=\"statistics\">\n";
    for (size_t r = 0; r < rows.size(); ++r) {
        const bool head = r == 0;
        const bool total = !head && r + 1 == rows.size() && rows.size() > 2;
        // A trip's row is named by its number; the row of the trips not listed by "N more".
        const bool trip = !head && !total && rows[r][0].find(' ') == std::string::npos;
        html += total ? "<tr class=\"total\">" : "<tr>";
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const std::string cell = escapeMarkup(rows[r][c], Markup::html);
            if (head)
                html += "<th>" + cell + "</th>";
            else if (c == 0 && trip)
                html += "<td><span class=\"swatch\" style=\"background:" +
                        std::string(kTripColours[(std::stoul(rows[r][0]) - 1) % std::size(kTripColours)]) +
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

const char *const kPageStyle = R"(
html, body { margin: 0; height: 100%; font: 13px/1.35 sans-serif; }
#map { position: absolute; inset: 0; background: #eef0ec; }
#figures { position: absolute; z-index: 1000; left: 10px; bottom: 22px; max-height: 45%; overflow: auto;
  background: rgba(255, 255, 255, 0.93); border-radius: 4px; padding: 6px 8px; box-shadow: 0 1px 4px #0005; }
#figures h1 { font-size: 14px; margin: 0 0 4px; }
#statistics { border-collapse: collapse; }
#statistics th, #statistics td { padding: 1px 7px; text-align: right; white-space: nowrap; }
#statistics th:nth-child(-n+3), #statistics td:nth-child(-n+3) { text-align: left; }
#statistics tr.total td { border-top: 1px solid #888; font-weight: bold; }
#statistics a { color: inherit; }
#figures p { margin: 4px 0 0; max-width: 60em; color: #444; }
#profile { position: absolute; z-index: 1000; right: 10px; top: 10px; background: rgba(255, 255, 255, 0.93);
  border-radius: 4px; padding: 6px 8px; box-shadow: 0 1px 4px #0005; font-size: 12px; }
.swatch { display: inline-block; width: 10px; height: 10px; margin-right: 5px; border-radius: 2px; }
.trk-mark { background: #ffd92f; border: 2px solid #333; border-radius: 50%; text-align: center;
  font: bold 11px/18px sans-serif; color: #111; box-sizing: border-box; }
)";

// Decodes the lines, draws one per trip (its segments apart) and the trips
// not listed in the table as one grey line, a marker per run of marks, the
// chosen trip's profile, and fits the view. Tiles only when the browser is
// online; the lines need none.
const char *const kPageScript = R"(
function decode(text) {
  const points = [];
  let at = 0, lat = 0, lon = 0;
  function next() {
    let shift = 0, value = 0, byte;
    do { byte = text.charCodeAt(at++) - 63; value |= (byte & 0x1f) << shift; shift += 5; } while (byte >= 0x20);
    return value & 1 ? ~(value >> 1) : value >> 1;
  }
  while (at < text.length) { lat += next(); lon += next(); points.push([lat / 1e5, lon / 1e5]); }
  return points;
}
const map = L.map('map', { zoomSnap: 0.25, preferCanvas: rest.length > 0 });
if (navigator.onLine) {
  L.tileLayer('https://tile.openstreetmap.org/{z}/{x}/{y}.png', { maxZoom: 19,
    attribution: '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors' }).addTo(map);
}
let bounds = null;
const tripBounds = {};
function extend(b) { bounds = bounds ? bounds.extend(b) : L.latLngBounds(b.getSouthWest(), b.getNorthEast()); }
trips.forEach(function (trip) {
  const parts = trip.lines.map(decode);
  const points = [].concat.apply([], parts);
  const layer = points.length > 1
    ? L.polyline(parts, { color: trip.colour, weight: 3, opacity: 0.9, className: 'trk-trip' })
    : L.circleMarker(points[0], { color: trip.colour, radius: 4, className: 'trk-trip' });
  layer.bindTooltip('Trip ' + trip.number + ': ' + trip.label).addTo(map);
  const b = L.latLngBounds(points);
  tripBounds[trip.number] = b;
  extend(b);
});
if (rest.length > 0) {
  const parts = rest.map(decode);
  L.polyline(parts, { color: '#777', weight: 2, opacity: 0.7, className: 'trk-rest' }).addTo(map);
  extend(L.latLngBounds([].concat.apply([], parts)));
}
marks.forEach(function (m) {
  const text = 'Mark ' + m.number + ', ' + m.time;
  L.marker([m.lat, m.lon], { title: text, icon: L.divIcon({ className: 'trk-mark', html: m.number,
    iconSize: [22, 22] }) }).bindPopup(text).addTo(map);
  bounds = bounds ? bounds.extend([m.lat, m.lon]) : L.latLngBounds([[m.lat, m.lon]]);
});
// Altitude (blue) and speed (red) along the distance of a trip, as SVG.
function drawProfile(trip) {
  const box = document.getElementById('profile');
  const p = trip ? trip.profile : [];
  if (p.length < 2) { box.style.display = 'none'; return; }
  box.style.display = '';
  const w = 360, h = 110, km = p[p.length - 1][0] || 1;
  function line(k, colour) {
    const values = p.filter(function (q) { return q[k] !== null; });
    if (values.length < 2) return ['', null, null];
    let lo = Infinity, hi = -Infinity;
    values.forEach(function (q) { lo = Math.min(lo, q[k]); hi = Math.max(hi, q[k]); });
    const span = hi - lo || 1;
    const xy = values.map(function (q) {
      return (q[0] / km * w).toFixed(1) + ',' + (h - (q[k] - lo) / span * (h - 10) - 5).toFixed(1); });
    return ['<polyline fill="none" stroke-width="1.5" stroke="' + colour + '" points="' + xy.join(' ') + '"/>', lo, hi];
  }
  const alt = line(1, '#2171b5'), speed = line(2, '#d7301f');
  let legend = 'Trip ' + trip.number + ', ' + km.toFixed(2) + ' km';
  if (alt[1] !== null) legend += '; altitude ' + Math.round(alt[1]) + ' to ' + Math.round(alt[2]) + ' m';
  if (speed[1] !== null) legend += '; speed up to ' + speed[2].toFixed(0) + ' km/h';
  box.innerHTML = '<div>' + legend + '</div><svg width="' + w + '" height="' + h + '">' + alt[0] + speed[0] + '</svg>';
}
// The whole track, or one trip (#trip=N, the links of the table), clear of the table.
function show() {
  const wanted = /^#trip=(\d+)$/.exec(location.hash);
  const chosen = wanted && tripBounds[wanted[1]] ? wanted[1] : null;
  drawProfile(trips.find(function (t) { return String(t.number) === (chosen || String(trips.length ? trips[0].number : '')); }));
  const b = chosen ? tripBounds[chosen] : bounds;
  if (!b) { map.setView([0, 0], 2); return; }
  const table = document.getElementById('figures');
  map.fitBounds(b, { paddingTopLeft: [24, 24], paddingBottomRight: [24, table.offsetHeight + 32], maxZoom: 17 });
}
window.addEventListener('hashchange', show);
show();
document.body.setAttribute('data-drawn', trips.length + restTrips);
)";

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

}  // namespace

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
                        const std::string &leafletStyle)
{
    const TrackStatistics statistics = trackStatistics(records, splitting);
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
            positions.emplace_back(records[i].latitude, records[i].longitude);
        }
        if (!positions.empty()) lines.push_back(jsString(encodePolyline(positions)));
        return lines;
    };
    auto tripEnd = [&](size_t t) { return t + 1 < starts.size() ? starts[t + 1] : records.size(); };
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
        const size_t every = std::max<size_t>(1, (end - first + kProfilePoints - 1) / kProfilePoints);
        std::string profile;
        for (size_t i = first; i < end; i += every) {
            const TrackRecord &r = records[i];
            profile += (profile.empty() ? "[" : ", [") + number(along[i - first] / 1000.0, 3) + ", " +
                       (r.altitudeMetres ? number(*r.altitudeMetres, 0) : "null") + ", " +
                       (r.speedKnots ? number(*r.speedKnots * kKmhPerKnot, 1) : "null") + "]";
        }
        trips += "{number: " + std::to_string(t + 1) + ", colour: '" + kTripColours[t % std::size(kTripColours)] +
                 "', label: " + jsString(label) + ", lines: [" + lines + "], profile: [" + profile + "]},\n";
    }
    trips += "];\n";
    // The trips the table does not list: one grey line of their segments.
    std::string rest = "const rest = [";
    for (size_t t = 0, next = 0; t < starts.size(); ++t) {
        if (next < listed.size() && listed[next] == t) {
            ++next;
            continue;
        }
        for (const auto &line : segmentLines(starts[t], tripEnd(t))) rest += line + ",";
    }
    rest += "];\nconst restTrips = " + std::to_string(starts.size() - listed.size()) + ";\n";
    std::string marks = "const marks = [\n";
    for (size_t i = 0; i < records.size(); ++i) {
        if (!startsMarkRun(records, i)) continue;
        const std::string &mark = records[i].mark;
        const size_t digit = mark.find_first_not_of('-');
        const std::string shown = digit == std::string::npos ? mark : mark.substr(digit);
        TripStatistics at;
        at.start = records[i].utcSeconds;
        const std::string time = tripFigureCells(at)[0] + " " + zone;
        // Drawn as HTML in the marker, and inside a string of the script.
        marks += "{lat: " + number(records[i].latitude, 6) + ", lon: " + number(records[i].longitude, 6) +
                 ", number: " + jsString(escapeMarkup(shown, Markup::html)) + ", time: " + jsString(time) + "},\n";
    }
    marks += "];\n";

    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
                       escapeMarkup(title, Markup::html) + "</title>\n<style>\n" + inlined(leafletStyle) +
                       "\n</style>\n<style>" + kPageStyle + "</style>\n<script>\n" + inlined(leafletScript) +
                       "\n</script>\n</head>\n<body>\n<div id=\"map\"></div>\n<div id=\"profile\"></div>\n"
                       "<div id=\"figures\"><h1>" +
                       escapeMarkup(title, Markup::html) + "</h1>\n" + statisticsHtml(statistics) + kCountingNote +
                       "</div>\n<script>\n" + trips + rest + marks + kPageScript + "</script>\n</body>\n</html>\n";
    return html;
}

bool writeMapPage(const std::string &trackTextPath, const TrackSplitting &splitting, const std::string &leaflet,
                  const std::string &path, std::string &error)
{
    const TrackRecords read = readTrackRecords(trackTextPath, error, splitting.rolloverToday);
    if (!error.empty()) return false;
    return writeMapPage(read.records, splitting, leaflet, path, error);
}

bool writeMapPage(const std::vector<TrackRecord> &records, const TrackSplitting &splitting, const std::string &leaflet,
                  const std::string &path, std::string &error)
{
    if (leaflet.empty()) {
        error = "Leaflet is not installed (the Debian package 'libjs-leaflet')";
        return false;
    }
    std::string script, style;
    std::error_code ec;
    const std::string scriptPath = std::filesystem::is_regular_file(leaflet + "/leaflet.min.js", ec)
                                       ? leaflet + "/leaflet.min.js"
                                       : leaflet + "/leaflet.js";
    if (!readWhole(scriptPath, script, error) || !readWhole(leaflet + "/leaflet.css", style, error)) {
        error = "Leaflet (the Debian package 'libjs-leaflet') cannot be read: " + error;
        return false;
    }
    const std::string title = std::filesystem::path(path).stem().string();
    const std::string html = mapPageHtml(title, records, splitting, script, style);

    const std::string partial = partialName(path);
    std::FILE *out = createFreshFile(partial);
    if (out == nullptr) {
        error = partial + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(html.data(), 1, html.size(), out) == html.size();
    const int writeErrno = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        error = path + ": " + std::strerror(written ? errno : writeErrno);
        removeFile(partial);
        return false;
    }
    if (!replaceFile(partial, path, error)) {
        removeFile(partial);
        return false;
    }
    return true;
}

std::string writeReadoutMapPage(const ReadoutFiles &files, const TrackSplitting &splitting, std::string &error)
{
    const std::string path = mapPagePath(files);
    return writeMapPage(files.trackText, splitting, leafletFolder(), path, error) ? path : std::string();
}

}  // namespace trk7700::client
