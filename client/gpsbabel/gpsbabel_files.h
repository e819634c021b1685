#pragma once
// GPSBabel's files of a readout, the readout's GPSBabel step: the checked
// formats made from the NMEA file's possible records, split as chosen, with
// the marks as waypoints, each file checked. No words for the user here.
#include "folder/readout_folder.h"
#include "gpsbabel/gpsbabel_run.h"
#include "gpsbabel/track_export.h"
#include "system/program_runner.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace trk7700::client {

// What the user chose for GPSBabel's files.
struct GpsBabelChoices {
    ExportOptions formats;     // KML, PLT, GPX, the date in the names
    TrackSplitting splitting;  // trips and days in the KML and GPX files
    // Today's UTC day to move dates 1024 weeks early on (GPS week rollover), -1 to keep them.
    int64_t rolloverToday = -1;
};

// True when any format GPSBabel makes is checked.
bool anyGpsBabelFormat(const ExportOptions &formats);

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

// What GPSBabel's runs of a readout read, made before them (beside the
// conversion, when a readout can): its private folder with the GPX input in
// it. The folder and all in it go with the last owner of this.
class PreparedGpsBabelInput {
public:
    PreparedGpsBabelInput() = default;
    PreparedGpsBabelInput(PreparedGpsBabelInput &&other) noexcept;
    PreparedGpsBabelInput &operator=(PreparedGpsBabelInput &&other) noexcept;
    PreparedGpsBabelInput(const PreparedGpsBabelInput &) = delete;
    PreparedGpsBabelInput &operator=(const PreparedGpsBabelInput &) = delete;
    ~PreparedGpsBabelInput();

    bool made() const { return !input.folder.empty() || !inputError.empty(); }

    GpsBabelInput input;         // input.folder: the private folder, empty when it could not be made
    std::string inputError;      // the folder or the input could not be made
    std::string waypointsError;  // the marks could not become waypoints
};

// Makes the private folder and GPSBabel's input from the readout's track
// text, its dates corrected as choices say, as the NMEA file holds them.
PreparedGpsBabelInput prepareGpsBabelInput(const ReadoutFiles &files, const GpsBabelChoices &choices);

// GPSBabel reads only the records that can be a position and a time,
// split as chosen, with the marks as waypoints in the KML and GPX files.
// Formats that read the same inputs share one run; the runs go side by side.
// Each output takes its name only when it is whole, so an earlier file of
// that name stays when its run fails. The step's scratch files are gone when
// it returns. The input is made first unless it is given, made already.
GpsBabelReport makeGpsBabelFiles(const ReadoutFiles &files, const GpsBabelChoices &choices,
                                 const ProgramWatch &watch = {}, ProgramRunner &runner = waitingProgramRunner(),
                                 PreparedGpsBabelInput prepared = {});

}  // namespace trk7700::client
