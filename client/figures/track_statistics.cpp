/*
 * Reads the track text's NMEA lines into timed records and sums them per trip.
 * TrackRecordCollector joins each GGA line with the RMC line after it: altitude from the GGA, and
 * time, position and speed from the RMC. It counts the lines it cannot use. trackStatistics cuts
 * the records into trips with tripStarts and each trip into segments with startsSegment. It skips
 * steps inside stops and adds up distance, moving time, climb, marks and top speed, folding each
 * trip into the total with addTrip. The remaining functions format these figures as JSON with UTC
 * times or as table cells with local times, and choose which trips a limited table lists.
 */
#include "figures/track_statistics.h"

#include "figures/geodesic.h"
#include "settings/speed_units.h"
#include "system/calendar.h"
#include "track/track_records.h"
#include "track/track_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trk7700::client {
namespace {

bool digitsOnly(std::string_view text, size_t from, size_t count)
{
    // Too short a text is refused before any character is read.
    if (text.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Does no checking of its own, so callers run digitsOnly over the same span first. For example,
// "094512" from 0, count 2, gives 9.
int number(std::string_view text, size_t from, size_t count)
{
    int value = 0;
    for (size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// The whole field as a number; false when it is none (or not all of it is).
bool wholeNumber(std::string_view field, double &value)
{
    // strtod needs a terminated string, so the field is copied. A field of 48 or more characters
    // is refused rather than cut.
    char text[48];
    if (field.empty() || field.size() >= sizeof text) return false;
    field.copy(text, field.size());
    text[field.size()] = '\0';
    char *end = nullptr;
    value = std::strtod(text, &end);
    // "7.00" gives 7 and true. "7x" stops at the x and gives false. strtod also reads forms such
    // as "inf", which is why callers test isfinite.
    return end != text && *end == '\0';
}

// "4807.0380" with "N" in degrees; false when malformed.
bool degrees(std::string_view value, std::string_view hemisphere, double &result)
{
    if (value.empty() || (hemisphere != "N" && hemisphere != "S" && hemisphere != "E" && hemisphere != "W"))
        return false;
    double whole = 0;
    if (!wholeNumber(value, whole) || !std::isfinite(whole) || whole < 0) return false;
    // The field is degrees times 100 plus minutes. For example, "4807.0380" gives d = 48 and
    // minutes 7.038, so 48 + 7.038/60 = 48.1173.
    const double d = std::floor(whole / 100.0);
    result = d + (whole - d * 100.0) / 60.0;
    if (hemisphere == "S" || hemisphere == "W") result = -result;
    return true;
}

// The record of an RMC line: "$GPRMC,094512.000,A,2503.1234,N,12134.5678,E,7.00,0.00,051226,,*04".
bool parseRmc(std::string_view sentence, TrackRecord &record)
{
    // RMC fields: 1 is hhmmss time, 3 to 6 are latitude and longitude with hemispheres, 7 is speed
    // in knots, and 9 is the ddmmyy date.
    const SentenceFields f(sentence);
    if (f.size() < 10 || f[0] != "$GPRMC") return false;
    const std::string_view time = f[1], date = f[9];
    // Only the first six characters of the time must be digits, so a fraction such as ".000" is
    // ignored. The date must be exactly six digits.
    if (!digitsOnly(time, 0, 6) || !digitsOnly(date, 0, 6) || date.size() != 6) return false;
    const int hour = number(time, 0, 2), minute = number(time, 2, 2), second = number(time, 4, 2);
    const int day = number(date, 0, 2), month = number(date, 2, 2), year = 2000 + number(date, 4, 2);
    // A second of 60 is accepted for a leap second.
    if (hour > 23 || minute > 59 || second > 60 || day < 1 || day > 31 || month < 1 || month > 12) return false;
    if (!degrees(f[3], f[4], record.latitude) || !degrees(f[5], f[6], record.longitude)) return false;
    if (std::fabs(record.latitude) > 90 || std::fabs(record.longitude) > 180) return false;
    // For "051226" and "094512", the day is 2026-12-05 and the time of day is 9·3600 + 45·60 + 12
    // = 34512 seconds.
    record.utcSeconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                        hour * 3600 + minute * 60 + second;
    record.speedKnots.reset();
    // An empty speed field leaves the record without a speed; it does not refuse the record.
    if (!f[7].empty()) {
        double knots = 0;
        // The logger stores the speed in a byte of knots: more, or no number, is no record of it.
        if (!wholeNumber(f[7], knots) || !std::isfinite(knots) || knots < 0 || knots > 255) return false;
        record.speedKnots = knots;
    }
    return true;
}

// The value as the pattern prints it, however long: no number is cut.
std::string format(const char *pattern, double value)
{
    // A null buffer makes snprintf return only the length needed. The second call writes that
    // length plus the terminator, and pop_back removes the terminator.
    const int length = std::snprintf(nullptr, 0, pattern, value);
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, value);
    text.pop_back();
    return text;
}

// The altitude of a GGA line (field 9); false when it holds none.
bool ggaAltitude(std::string_view sentence, double &metres)
{
    // Field 9 of a GGA line is the altitude in metres.
    const SentenceFields f(sentence);
    // "00000" is how the track text says that the record holds no altitude.
    if (f.size() < 10 || f[9].empty() || f[9] == "00000") return false;
    // The logger stores the altitude in a signed 16-bit word of metres.
    return wholeNumber(f[9], metres) && std::isfinite(metres) && std::fabs(metres) <= 32768;
}

// The JSON number of a value: null when it is none or not finite, never cut.
std::string jsonNumber(std::optional<double> value)
{
    // For example, 1234.56 gives "1234.6" and an empty value gives null.
    return value && std::isfinite(*value) ? format("%.1f", *value) : "null";
}

// Steps that lie within a stop: from the first record of a stretch that
// stays within kStopRadiusMetres of it for at least kStopSeconds to the last.
std::vector<bool> stoppedSteps(const std::vector<TrackRecord> &records, size_t first, size_t end)
{
    // Entry i − first is the step from record i to record i + 1. A stretch grows while each next
    // record stays within the radius of its anchor, not of the record before, and ends at the
    // first record outside it.
    std::vector<bool> stopped(end - first, false);
    for (size_t anchor = first; anchor < end;) {
        size_t last = anchor;
        while (last + 1 < end &&
               distanceMetres(records[anchor].latitude, records[anchor].longitude, records[last + 1].latitude,
                              records[last + 1].longitude) <= kStopRadiusMetres)
            ++last;
        // The stretch counts only when it spans at least kStopSeconds. Its last record then
        // anchors the next search, so two stops can meet at one record. Otherwise, the search
        // moves one record on.
        if (last > anchor && records[last].utcSeconds - records[anchor].utcSeconds >= kStopSeconds) {
            for (size_t i = anchor; i < last; ++i) stopped[i - first] = true;
            anchor = last;
        } else {
            ++anchor;
        }
    }
    return stopped;
}

// Ascent and descent along a segment's altitudes with hysteresis.
class ClimbCounter {
public:
    // Lowest and highest take every altitude. Ascent and descent grow only when the altitude has
    // moved at least the hysteresis from the last level, and then by the whole move. This way,
    // jitter smaller than the hysteresis never adds climb, while a slow climb still counts in
    // full.
    void add(double metres, TripStatistics &trip)
    {
        trip.lowestMetres = std::min(trip.lowestMetres.value_or(metres), metres);
        trip.highestMetres = std::max(trip.highestMetres.value_or(metres), metres);
        if (!hasLevel_) {
            level_ = metres;
            hasLevel_ = true;
        } else if (metres - level_ >= kClimbHysteresisMetres) {
            trip.ascentMetres += metres - level_;
            level_ = metres;
        } else if (level_ - metres >= kClimbHysteresisMetres) {
            trip.descentMetres += level_ - metres;
            level_ = metres;
        }
    }
    // The next altitude starts a fresh level, so a jump between segments adds no climb.
    void newSegment() { hasLevel_ = false; }

private:
    bool hasLevel_ = false;
    double level_ = 0;
};

// "1:05:03"
std::string hoursMinutesSeconds(int64_t seconds)
{
    // Hours are not wrapped at 24. For example, 3903 seconds gives "1:05:03".
    char text[40];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

// "2026-11-20 09:00:00", in the process's time zone
std::string readableLocal(int64_t utcSeconds)
{
    const std::tm local = localCalendarTime(static_cast<std::time_t>(utcSeconds));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace

void TrackRecordCollector::add(const TrackTextLine &line)
{
    // An empty line neither makes a record nor breaks a GGA/RMC pair.
    if (line.text.empty()) return;
    // A GGA line and the RMC line after it are one record, as the files pair
    // them: the GGA holds its altitude, and a GGA the files refuse makes the
    // whole record no record. The RMC line alone carries the date and the speed.
    if (line.sentence().substr(0, 7) == "$GPGGA,") {
        const std::string_view gga = line.sentence();
        double metres = 0;
        // The next line is taken as this GGA's RMC. A second GGA before it replaces this one's
        // altitude and verdict.
        afterGga_ = true;
        ggaPossible_ = sentenceIsPossible(gga);
        ggaMetres_.reset();
        // A GGA without an altitude still pairs; the record simply has no altitude.
        if (ggaAltitude(gga, metres)) ggaMetres_ = metres;
        return;
    }
    const bool paired = afterGga_;
    // The pairing is used up by whatever line comes next. If that line is not a usable RMC, it is
    // counted as unreadable.
    afterGga_ = false;
    // A line cut at the bound is judged by what was read of it: its fields
    // end at the checksum, well within the bound.
    TrackRecord record;
    std::string rmc(line.sentence());
    // A negative rolloverToday_ turns off the week-rollover correction.
    if (rolloverToday_ >= 0) rmc = correctWeekRollover(rmc, rolloverToday_);
    if (line.hasSentence() && (!paired || ggaPossible_) && sentenceIsPossible(rmc) && parseRmc(rmc, record)) {
        // A paired record takes the GGA's altitude, which may be empty. An RMC that came alone has
        // none.
        if (paired) record.altitudeMetres = ggaMetres_;
        record.mark = line.mark();
        read_.records.push_back(std::move(record));
    } else {
        // Only non-GGA lines are counted here; a refused GGA shows up as the refusal of the RMC
        // after it.
        ++read_.unreadableLines;
    }
}

TrackRecords TrackRecordCollector::take()
{
    // Moving the records out and resetting the pairing state lets the same collector start on
    // another text.
    TrackRecords taken = std::move(read_);
    read_ = {};
    afterGga_ = false;
    ggaPossible_ = true;
    ggaMetres_.reset();
    return taken;
}

TrackRecords readTrackRecords(const std::string &trackTextPath, std::string &error, int64_t rolloverToday)
{
    TrackTextReader in(trackTextPath);
    if (!in.isOpen()) {
        // If the file cannot be opened, the result is no records, with strerror's reason after the
        // path.
        error = trackTextPath + ": " + std::strerror(in.openError());
        return {};
    }
    TrackRecordCollector records(rolloverToday);
    for (TrackTextLine line; in.nextDataLine(line);) records.add(line);
    // After a failed read, the records read so far are still returned, with the error set.
    if (in.readFailed()) error = trackTextPath + ": " + std::strerror(errno);
    return records.take();
}

std::vector<size_t> tripStarts(const std::vector<TrackRecord> &records, const TrackSplitting &splitting)
{
    std::vector<size_t> starts;
    TrackCutter cutter(splitting.tripGapSeconds, splitting.days);
    for (size_t i = 0; i < records.size(); ++i)
        if (cutter.startsNewTrack(records[i].utcSeconds) || i == 0) starts.push_back(i);
    return starts;
}

bool startsSegment(const TrackRecord &before, const TrackRecord &record)
{
    const int64_t step = record.utcSeconds - before.utcSeconds;
    // A clock that went back, or a pause over kSegmentPauseSeconds, always starts a new segment.
    if (step < 0 || step > kSegmentPauseSeconds) return true;
    const double metres = distanceMetres(before.latitude, before.longitude, record.latitude, record.longitude);
    // Records of the same second: as if a second apart.
    return metres / 1000.0 > kSegmentSpeedKmh * static_cast<double>(std::max<int64_t>(step, 1)) / 3600.0;
}

// Returns one entry per record: the metres counted up to that record. A segment's first record
// repeats the total before it, and stopped steps add nothing. For example, segments [A,B] and
// [C,D] give 0, AB, AB, AB + CD.
std::vector<double> countedDistances(const std::vector<TrackRecord> &records, size_t first, size_t end)
{
    std::vector<double> along;
    along.reserve(end - first);
    for (size_t segmentStart = first; segmentStart < end;) {
        size_t segmentEnd = segmentStart + 1;
        while (segmentEnd < end && !startsSegment(records[segmentEnd - 1], records[segmentEnd])) ++segmentEnd;
        const auto stopped = stoppedSteps(records, segmentStart, segmentEnd);
        along.push_back(along.empty() ? 0.0 : along.back());
        for (size_t i = segmentStart + 1; i < segmentEnd; ++i) {
            const TrackRecord &a = records[i - 1], &b = records[i];
            along.push_back(along.back() + (stopped[i - 1 - segmentStart]
                                                ? 0.0
                                                : distanceMetres(a.latitude, a.longitude, b.latitude, b.longitude)));
        }
        segmentStart = segmentEnd;
    }
    return along;
}

bool startsMarkRun(const std::vector<TrackRecord> &records, size_t index)
{
    // The first record is compared with kUnmarked, so a mark on it starts a run.
    return startsMarkRun(records[index].mark, index == 0 ? kUnmarked : records[index - 1].mark);
}

TrackStatistics trackStatistics(const std::vector<TrackRecord> &records, const TrackSplitting &splitting)
{
    TrackStatistics statistics;
    const auto starts = tripStarts(records, splitting);
    TripStatistics &total = statistics.total;
    for (size_t t = 0; t < starts.size(); ++t) {
        const size_t first = starts[t], end = t + 1 < starts.size() ? starts[t + 1] : records.size();
        TripStatistics trip;
        trip.start = records[first].utcSeconds;
        trip.end = records[end - 1].utcSeconds;
        // Each trip holds at least one record, since starts are distinct indices below
        // records.size().
        trip.points = end - first;
        // A clock that stepped back inside the trip gives no negative duration.
        trip.durationSeconds = std::max<int64_t>(0, trip.end - trip.start);
        ClimbCounter climb;
        for (size_t segmentStart = first; segmentStart < end;) {
            size_t segmentEnd = segmentStart + 1;
            while (segmentEnd < end && !startsSegment(records[segmentEnd - 1], records[segmentEnd])) ++segmentEnd;
            ++trip.segments;
            climb.newSegment();
            const auto stopped = stoppedSteps(records, segmentStart, segmentEnd);
            for (size_t i = segmentStart; i < segmentEnd; ++i) {
                const TrackRecord &r = records[i];
                // The top speed takes every record with a speed, even records inside stops or at a
                // segment's end.
                if (r.speedKnots)
                    trip.maxSpeedKmh = std::max(trip.maxSpeedKmh.value_or(0.0), *r.speedKnots * kKmhPerKnot);
                if (startsMarkRun(records, i)) ++trip.marks;
                if (r.altitudeMetres) climb.add(*r.altitudeMetres, trip);
                // A segment's last record has no step within the segment. Steps inside a stop add
                // neither distance nor moving time.
                if (i + 1 == segmentEnd || stopped[i - segmentStart]) continue;
                const TrackRecord &next = records[i + 1];
                trip.distanceMetres += distanceMetres(r.latitude, r.longitude, next.latitude, next.longitude);
                // The step's time counts as moving when the speed at its start reaches
                // kMovingKnots.
                if (r.speedKnots && *r.speedKnots >= kMovingKnots) trip.movingSeconds += next.utcSeconds - r.utcSeconds;
            }
            segmentStart = segmentEnd;
        }
        addTrip(total, trip);
        statistics.trips.push_back(trip);
    }
    // The total spans the first to the last record in file order, in place of the earliest and
    // latest that addTrip kept. Without records, the total stays all zero.
    if (!records.empty()) {
        total.start = records.front().utcSeconds;
        total.end = records.back().utcSeconds;
    }
    return statistics;
}

void addTrip(TripStatistics &sum, const TripStatistics &trip)
{
    // points == 0 serves as "nothing added yet", so the first trip sets start and end outright.
    sum.start = sum.points == 0 ? trip.start : std::min(sum.start, trip.start);
    sum.end = sum.points == 0 ? trip.end : std::max(sum.end, trip.end);
    sum.points += trip.points;
    sum.segments += trip.segments;
    sum.distanceMetres += trip.distanceMetres;
    sum.durationSeconds += trip.durationSeconds;
    sum.movingSeconds += trip.movingSeconds;
    sum.marks += trip.marks;
    sum.ascentMetres += trip.ascentMetres;
    sum.descentMetres += trip.descentMetres;
    // Optional figures merge only when the trip has them, so a total without any altitude stays
    // without one.
    if (trip.maxSpeedKmh) sum.maxSpeedKmh = std::max(sum.maxSpeedKmh.value_or(0.0), *trip.maxSpeedKmh);
    if (trip.lowestMetres)
        sum.lowestMetres = std::min(sum.lowestMetres.value_or(*trip.lowestMetres), *trip.lowestMetres);
    if (trip.highestMetres)
        sum.highestMetres = std::max(sum.highestMetres.value_or(*trip.highestMetres), *trip.highestMetres);
}

std::vector<size_t> listedTrips(const TrackStatistics &statistics, size_t limit)
{
    std::vector<size_t> listed(statistics.trips.size());
    for (size_t i = 0; i < listed.size(); ++i) listed[i] = i;
    // The longest trips by distance are kept and then put back in time order. For example,
    // distances 3, 9, 1, 9, 4 with limit 2 keep indices 1 and 3, and the stable sort keeps the
    // earlier trip on ties.
    if (listed.size() <= limit) return listed;
    std::stable_sort(listed.begin(), listed.end(), [&](size_t a, size_t b) {
        return statistics.trips[a].distanceMetres > statistics.trips[b].distanceMetres;
    });
    listed.resize(limit);
    std::sort(listed.begin(), listed.end());
    return listed;
}

TripStatistics unlistedTrips(const TrackStatistics &statistics, const std::vector<size_t> &listed)
{
    TripStatistics rest;
    size_t next = 0;
    // Walks the trips with one cursor into listed, so listed must be ascending, as listedTrips
    // returns it.
    for (size_t i = 0; i < statistics.trips.size(); ++i) {
        if (next < listed.size() && listed[next] == i)
            ++next;
        else
            addTrip(rest, statistics.trips[i]);
    }
    return rest;
}

bool readoutStatistics(const std::string &trackTextPath, const TrackSplitting &splitting, TrackStatistics &statistics,
                       std::string &error)
{
    const TrackRecords read = readTrackRecords(trackTextPath, error, splitting.rolloverToday);
    // Any text already in error counts as a failure, so error must be empty on entry. A read
    // failure also returns false, even if some records were read.
    if (!error.empty()) return false;
    statistics = trackStatistics(read.records, splitting);
    return true;
}

std::string isoUtc(int64_t utcSeconds)
{
    const std::tm utc = utcCalendarTime(static_cast<std::time_t>(utcSeconds));
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

namespace {

// Segments and climb, the fields after the marks.
std::string climbJson(const TripStatistics &t)
{
    // jsonNumber gives one decimal and null for a missing lowest or highest.
    return ", \"segments\": " + std::to_string(t.segments) + ", \"ascent_m\": " + jsonNumber(t.ascentMetres) +
           ", \"descent_m\": " + jsonNumber(t.descentMetres) + ", \"lowest_m\": " + jsonNumber(t.lowestMetres) +
           ", \"highest_m\": " + jsonNumber(t.highestMetres);
}

}  // namespace

std::string statisticsJson(const TrackStatistics &statistics)
{
    std::string json = "{\"trips\": [";
    for (size_t i = 0; i < statistics.trips.size(); ++i) {
        const TripStatistics &t = statistics.trips[i];
        // Each trip gives its UTC start and end with its figures. The total below gives the trip
        // count in place of times.
        json +=
            std::string(i == 0 ? "" : ", ") + "{\"start\": \"" + isoUtc(t.start) + "\", \"end\": \"" + isoUtc(t.end) +
            "\", \"points\": " + std::to_string(t.points) + ", \"distance_m\": " + jsonNumber(t.distanceMetres) +
            ", \"duration_s\": " + std::to_string(t.durationSeconds) +
            ", \"moving_s\": " + std::to_string(t.movingSeconds) + ", \"max_speed_kmh\": " + jsonNumber(t.maxSpeedKmh) +
            ", \"marks\": " + std::to_string(t.marks) + climbJson(t) + "}";
    }
    const TripStatistics &total = statistics.total;
    json += "], \"total\": {\"trips\": " + std::to_string(statistics.trips.size()) +
            ", \"points\": " + std::to_string(total.points) + ", \"distance_m\": " + jsonNumber(total.distanceMetres) +
            ", \"duration_s\": " + std::to_string(total.durationSeconds) +
            ", \"moving_s\": " + std::to_string(total.movingSeconds) +
            ", \"max_speed_kmh\": " + jsonNumber(total.maxSpeedKmh) + ", \"marks\": " + std::to_string(total.marks) +
            climbJson(total) + "}}";
    return json;
}

std::string localZoneName()
{
    const char *zone = std::getenv("TZ");
    // A leading colon in TZ is dropped. Otherwise, strftime's %Z is used, and "local time" when
    // that yields nothing.
    if (zone != nullptr && *zone != '\0') return *zone == ':' ? zone + 1 : zone;
    const std::tm now = localCalendarTime(std::time(nullptr));
    char text[64];
    return std::strftime(text, sizeof text, "%Z", &now) > 0 ? text : "local time";
}

std::vector<std::string> tripFigureCells(const TripStatistics &trip)
{
    // Eleven cells in table order. Start and end are in the process's local time. A missing top
    // speed shows as "-".
    return {readableLocal(trip.start),
            readableLocal(trip.end),
            std::to_string(trip.points),
            format("%.2f km", trip.distanceMetres / 1000.0),
            hoursMinutesSeconds(trip.durationSeconds),
            hoursMinutesSeconds(trip.movingSeconds),
            trip.maxSpeedKmh ? format("%.1f km/h", *trip.maxSpeedKmh) : "-",
            std::to_string(trip.marks),
            std::to_string(trip.segments),
            format("%.0f m", trip.ascentMetres),
            format("%.0f m", trip.descentMetres)};
}

}  // namespace trk7700::client
