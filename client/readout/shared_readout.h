#pragma once
// One readout for every front end. Once the library's track text is in
// place, the window and the command line take the same steps in this order,
// and so make the same files for the same log and choices:
//   1. convertTrackText (conversion/track_conversion.h): the NMEA file of the
//      whole log and the mark files;
//   2. makeGpsBabelFiles (below): GPSBabel's KML, PLT and GPX files, checked;
//   3. writeReadoutMapPage (stats/map_page.h): the map page;
//   4. keepInHistory (conversion/readout_history.h): a compressed copy of the
//      track text, for readouts of a logger.
// Each step blocks: a front end runs it on a worker and words its outcome.
// No widgets and no words for the user here.
#include "folder/readout_folder.h"
#include "readout/nmea_files.h"
#include "system/program_runner.h"
#include "gpsbabel/gpsbabel_run.h"
#include "gpsbabel/track_export.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace trk7700::client {

// What the user chose for a readout's files.
struct ReadoutChoices {
    ExportOptions formats;     // KML, PLT, GPX, the date in the names, a file per mark
    TrackSplitting splitting;  // trips and days in the KML and GPX files
    // Today's UTC day to move dates 1024 weeks early on (GPS week rollover), -1 to keep them.
    int64_t rolloverToday = -1;
    ConversionChoices conversion() const { return {formats.perMark, rolloverToday}; }
    bool anyGpsBabelFormat() const { return !exportTargets(ReadoutFiles{}, formats).empty(); }
};

// The marks as waypoints, GPSBabel's second input: a scratch file of the step.
std::string waypointsFile(const ReadoutFiles &files);

// "KML, PLT, GPX": the formats of the targets as messages name them.
std::string shownFormats(const std::vector<ExportTarget> &targets);

struct GpsBabelReport {
    size_t records = 0;          // records GPSBabel was given
    size_t leftOut = 0;          // records left out: their values cannot be a position and a time
    std::string inputError;      // GPSBabel's input could not be made: nothing ran
    std::string waypointsError;  // the marks could not become waypoints: the files were made without them
    // One outcome per checked format, in the order KML, PLT, GPX; none when
    // nothing ran (no format checked, no record, or inputError).
    std::vector<GpsBabelOutcome> outcomes;
    bool allMade() const;
    bool cannotStart() const;  // GPSBabel could not be started at all
    std::vector<std::string> made() const;
};

// Processes of GPSBabel as they start and end, and the threads that wait
// for them, for a front end that stops them all when the user ends the
// program (the command line's workers, which a signal parks).
struct ProgramWatch {
    std::function<void(pid_t)> started;
    std::function<void(pid_t)> ended;
    std::function<std::thread(std::function<void()>)> startThread;  // plain threads when not given
};

// Step 2. GPSBabel reads only the records that can be a position and a time,
// split as chosen, with the marks as waypoints in the KML and GPX files.
// Formats that read the same inputs share one run; the runs go side by side.
// Each output takes its name only when it is whole, so an earlier file of
// that name stays when its run fails. The step's scratch files are gone when
// it returns.
GpsBabelReport makeGpsBabelFiles(const ReadoutFiles &files, const ReadoutChoices &choices,
                                 const ProgramWatch &watch = {}, ProgramRunner &runner = waitingProgramRunner());

}  // namespace trk7700::client
