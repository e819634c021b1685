#pragma once
// What a readout holds, in figures: the track text's records split into trips
// exactly where the command line's exports split them (a new trip at each
// local midnight with --days, after a gap longer than GAP with --trips), and
// per trip the time, points, segments, distance, moving time, highest speed,
// climb and runs of marks, with the totals. Distance and moving time are
// summed inside segments only and leave out stops. Numbers and their units
// only: the front ends give them words.
#include "track/track_records.h"
#include "track/track_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trk7700::client {

// One record of the track text, from its RMC line.
struct TrackRecord {
    int64_t utcSeconds = 0;
    double latitude = 0;                   // degrees, south negative
    double longitude = 0;                  // degrees, west negative
    std::optional<double> speedKnots;      // what the logger recorded; none when the field is empty
    std::optional<double> altitudeMetres;  // from the record's GGA line; none without one
    std::string mark;                      // the mark column's text: "---" unmarked, "--5", "-42"
};

struct TrackRecords {
    std::vector<TrackRecord> records;
    size_t unreadableLines = 0;  // data lines that are no record (cut or garbled)
};

// The records of a track text from its data lines, given in order by a pass
// that reads the text once for every step: what readTrackRecords reads.
class TrackRecordCollector {
public:
    explicit TrackRecordCollector(int64_t rolloverToday = -1) : rolloverToday_(rolloverToday) {}
    void add(const TrackTextLine &line);
    // Room for this many records at once: a full log's vector then never
    // stands twice in memory while it grows.
    void expect(size_t records) { read_.records.reserve(records); }
    // The records so far; the collector starts again empty.
    TrackRecords take();

private:
    int64_t rolloverToday_;
    TrackRecords read_;
    bool afterGga_ = false, ggaPossible_ = true;
    std::optional<double> ggaMetres_;
};

// The records of a track text (its two header lines skipped); error is set
// when the file cannot be read. A record the logger cannot have made (what
// sentenceIsPossible refuses, a speed above the byte's 255 knots, a number
// that is no finite number) counts as unreadable. With rolloverToday set
// (>= 0), dates 1024 weeks or more before it are moved on as the NMEA file's
// are (correctWeekRollover).
TrackRecords readTrackRecords(const std::string &trackTextPath, std::string &error, int64_t rolloverToday = -1);

// The index of each trip's first record, cut as the KML and GPX files are
// (TrackCutter): with days, a new trip where the local date (the
// process's time zone) changes; with a gap, where the time from one record to
// the next is more than the gap; both together, either. No split: one trip.
std::vector<size_t> tripStarts(const std::vector<TrackRecord> &records, const TrackSplitting &splitting);

// The distance counted from records[first] to each record up to end, as the
// trip's distance counts it (inside segments, stops left out): the profile's
// axis.
std::vector<double> countedDistances(const std::vector<TrackRecord> &records, size_t first, size_t end);

// Whether a run of marks (startsMarkRun) starts at the record.
bool startsMarkRun(const std::vector<TrackRecord> &records, size_t index);

// The logger counts as moving from a record on whose speed is at least this.
inline constexpr double kMovingKnots = 1.0;

// A new segment starts after a pause longer than this: the logger records
// every few seconds (or every few dozen metres) while it moves, so five
// minutes without a record means it was off, parked or had no sky for longer
// than a tunnel; a straight line across such a pause is no track. A tunnel's
// minute or two stays inside the segment.
inline constexpr int64_t kSegmentPauseSeconds = 5 * 60;
// ... or where the step would need more than this speed: the fastest ground
// speed an airliner reaches with a strong jet stream is about 1,200 km/h, so
// a flight's log stays whole while a jump to another place does not.
inline constexpr double kSegmentSpeedKmh = 1300.0;
// A stop: the logger stays within this radius of where it stood for at least
// kStopSeconds. A parked receiver wanders a few metres from fix to fix and
// reports 0 to 1 knot; 15 m holds that wander, and a minute is longer than
// any standstill in moving traffic whose wander would matter.
inline constexpr double kStopRadiusMetres = 15.0;
inline constexpr int64_t kStopSeconds = 60;
// Climb counts once the altitude has moved this far from the last counted
// level: a receiver's altitude wanders a few metres from fix to fix, which a
// flat road must not turn into climb.
inline constexpr double kClimbHysteresisMetres = 10.0;

// Whether the record at index starts a new segment after the record before:
// a pause above kSegmentPauseSeconds, time going backwards, or a step faster
// than kSegmentSpeedKmh.
bool startsSegment(const TrackRecord &before, const TrackRecord &record);

struct TripStatistics {
    int64_t start = 0, end = 0;  // UTC seconds of the first and last record
    size_t points = 0;
    size_t segments = 0;        // startsSegment's pieces
    double distanceMetres = 0;  // along the track inside segments, stops left out
    int64_t durationSeconds = 0;
    // Time from each record to the next inside a segment, outside stops,
    // while the speed it recorded was at least kMovingKnots.
    int64_t movingSeconds = 0;
    std::optional<double> maxSpeedKmh;                  // the highest recorded speed; none without any
    size_t marks = 0;                                   // runs of marks that start in the trip
    double ascentMetres = 0, descentMetres = 0;         // with kClimbHysteresisMetres, inside segments
    std::optional<double> lowestMetres, highestMetres;  // none without any altitude
};

struct TrackStatistics {
    std::vector<TripStatistics> trips;
    // points, segments, distance, duration, moving time, climb and marks
    // summed; the highest speed, the lowest and highest altitude
    TripStatistics total;
};

TrackStatistics trackStatistics(const std::vector<TrackRecord> &records, const TrackSplitting &splitting);

// Adds a trip's figures to a sum of trips (as the total sums them).
void addTrip(TripStatistics &sum, const TripStatistics &trip);

// The tables list at most this many trips, the longest, and sum the rest in
// one row: a log of 188,000 one-second trips stays a table a person reads.
inline constexpr size_t kListedTrips = 100;

// The indices of the trips a table lists, in their order: all of them when
// there are at most limit, else the limit longest by distance.
std::vector<size_t> listedTrips(const TrackStatistics &statistics, size_t limit = kListedTrips);
// The sum of the trips listedTrips leaves out (points 0 when none).
TripStatistics unlistedTrips(const TrackStatistics &statistics, const std::vector<size_t> &listed);

// Reads the track text and computes its figures; false, with the reason in
// error, when it cannot be read.
// With splitting.rolloverToday the dates are corrected as readTrackRecords says.
bool readoutStatistics(const std::string &trackTextPath, const TrackSplitting &splitting, TrackStatistics &statistics,
                       std::string &error);

// "2026-11-20T08:00:00Z"
std::string isoUtc(int64_t utcSeconds);

// One JSON object: {"trips": [...], "total": {...}}, times in UTC; numbers
// are always JSON numbers (null where there is none).
std::string statisticsJson(const TrackStatistics &statistics);

// The name of the process's time zone as the tables name it: TZ when set
// ("Europe/Berlin"), else the system's abbreviation ("CET").
std::string localZoneName();

// A trip's figures as the tables of the terminal and the map page show them,
// in this order: start and end ("2026-11-20 08:00:00", in the process's time
// zone), points, distance ("1.23 km"), duration and moving time ("1:05:03"),
// top speed ("37.0 km/h", "-" without one), runs of marks, segments, ascent
// and descent ("300 m").
std::vector<std::string> tripFigureCells(const TripStatistics &trip);

}  // namespace trk7700::client
