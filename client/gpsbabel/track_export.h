#pragma once
// What GPSBabel makes of a readout: the track split into trips (a new track
// after a gap) or days (at local midnight), and the marks the user pressed as
// named waypoints in the same GPX or KML file. No widgets here.
#include "folder/readout_folder.h"
#include "gpsbabel/gpsbabel_run.h"
#include "track/track_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trk7700::client {

// One run of marked records, as a waypoint at its first record.
struct MarkWaypoint {
    std::string name;      // "Mark 5"
    double latitude = 0;   // degrees, south negative
    double longitude = 0;  // degrees, west negative
    std::string time;      // ISO 8601 UTC, "2026-12-09T12:34:56Z"
};

// What GPSBabel reads of a readout, written into the run's private folder:
// the records of the NMEA file that can be a position and a time (one
// impossible record, flash that was half written, would cost the whole GPX or
// KML) as one GPX file of named tracks, split as chosen ("Trip 3 (2026-03-04
// 13:07)": the local start), with every value GPSBabel takes from the NMEA
// file on each point and the marks as waypoints: one input however many trips
// there are. GPSBabel's own track filter cannot split into trips and then at
// midnight, and names no track.
struct GpsBabelInput {
    std::string folder;                // the run's private folder, where GPSBabel starts
    std::string tracks;                // the GPX input with every value, a name in the folder; or empty
    std::string positions;             // the same with position, elevation and time alone; or empty
    size_t trackCount = 0;             // tracks in it
    size_t waypointCount = 0;          // waypoints in it
    size_t records = 0;                // possible records
    size_t leftOut = 0;                // records left out as impossible
    std::vector<std::string> scratch;  // files made in the folder
    std::string error;                 // set when a file could not be read or written
    bool ok() const { return error.empty(); }
};
struct GpsBabelInputNeeds {
    bool everyValue = true;               // the input of the GPX file
    bool positions = true;                // the input of the KML and PLT files
    std::vector<MarkWaypoint> waypoints;  // into the GPX inputs
};
// Read from the track text, its dates corrected with rolloverToday (today's
// UTC day; -1 keeps them), as the NMEA file holds it.
GpsBabelInput prepareGpsBabelInput(const ReadoutFiles &files, const TrackSplitting &splitting,
                                   const std::string &folder, const GpsBabelInputNeeds &needs = {},
                                   int64_t rolloverToday = -1);

// "Trip 3 (2026-03-04 13:07)": a track's name by its number and its first
// record's local time. No comma: the PLT file's header takes the first
// track's name as a field of its comma-separated line.
std::string trackName(size_t number, int64_t utcSeconds);

// Every run of equally marked records in the track text becomes one waypoint
// at its first record that can be a position and a time. error is set when
// the text cannot be read. With the week rollover corrected (today's UTC day
// given), dates 1024 weeks early are corrected as in the NMEA files.
std::vector<MarkWaypoint> markWaypoints(const std::string &trackTextPath, std::string &error,
                                        int64_t rolloverToday = -1);

// A GPX 1.1 file of the waypoints alone (the marks of a readout as a file of their own).
bool writeWaypointsGpx(const std::vector<MarkWaypoint> &waypoints, const std::string &path, std::string &error);

// One GPSBabel run of a readout in its private folder: the input (GPX or
// NMEA) into each of the outputs.
GpsBabelRun exportRun(const std::string &folder, const std::string &inputFormat, const std::string &input,
                      const std::vector<ExportTarget> &outputs);

// The runs for the checked formats, reading the GPX inputs: the GPX in a run
// of its own from the input with every value (its writer takes about as long
// as the KML and PLT writers together, so the two runs keep two cores equally
// busy), KML and PLT in the other from the positions alone, the PLT written
// first (the KML writer changes the points it is given). The PLT file holds
// every trip in its one track, each starting with a break.
std::vector<GpsBabelRun> exportRuns(const ReadoutFiles &files, const ExportOptions &options,
                                    const GpsBabelInput &input);

}  // namespace trk7700::client
