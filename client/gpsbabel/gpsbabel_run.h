#pragma once
// GPSBabel as the readout runs it: the one table of the formats it makes
// (KML, PLT, GPX), the argument list of a run, and the checked run whose
// outputs take their real names only when whole.
#include "folder/readout_folder.h"
#include "system/program_runner.h"

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace trk7700::client {

struct ExportOptions {
    bool kml = false;         // "Google Earth"
    bool plt = false;         // "Ozi Explorer"
    bool gpx = false;         // "GPX"
    bool dateInName = false;  // "Datum an Dateinamen anhängen"
    bool perMark = false;     // "Je Markierung extra Datei"
};

// A file that GPSBabel makes from the whole-log NMEA file.
struct ExportTarget {
    std::string format;  // GPSBabel's name of the format: "kml", "ozi", "gpx"
    std::string output;
    bool operator==(const ExportTarget &) const = default;
};

// One GPSBabel run: the program's argument list (no shell), which ends with
// "-o FORMAT -F OUTPUT" for each of its outputs, in their order. One run
// reads its input once for all its outputs. GPSBabel starts in the run's
// private folder: its input and its outputs' partial names are names there.
struct GpsBabelRun {
    std::string folder;
    std::vector<ExportTarget> outputs;
    std::vector<std::string> arguments;  // without the program name
};
// The Debian package that holds GPSBabel.
inline constexpr const char *kGpsBabelPackage = "gpsbabel";

// The formats GPSBabel makes of a readout, in the order they are made and
// told: the one table of how each is named, chosen and run.
struct ExportFormat {
    const char *gpsBabelFormat;       // "kml", "ozi", "gpx"
    const char *gpsBabelOptions;      // after the format's name behind -o, with its comma; or ""
    const char *shownName;            // "KML": how messages and the window name it
    const char *flag;                 // the command line's switch: "--kml"
    const char *help;                 // the switch's help
    bool ExportOptions::*chosen;      // where a front end says that it wants the format
    std::string ReadoutFiles::*file;  // the readout's file of the format
};
extern const ExportFormat kExportFormats[3];
// The table's entry of GPSBabel's format name; nullptr for none.
const ExportFormat *exportFormat(const std::string &gpsBabelFormat);

// What a run reads and what it does with it: one input file, whatever the
// size of the log (an argument list of its own per trip would outgrow what the
// system can start).
struct GpsBabelInputs {
    std::string format;                // "nmea", "gpx"
    std::string file;                  // a name in the run's folder, or an absolute path
    std::vector<std::string> filters;  // "-x ..." filters, applied in order
};
// GPSBabel's output format with its options: a KML holds each track as one
// timed line in metres, without a placemark per point (a full log's would be
// far too big for any viewer); waypoints stay placemarks.
std::string gpsBabelOutputFormat(const std::string &format);

// GPSBabel's argument list for a run in folder: the one place it is made.
GpsBabelRun gpsBabelRun(const std::string &folder, const GpsBabelInputs &input,
                        const std::vector<ExportTarget> &outputs);

// The checked formats, in the table's order (KML, PLT, GPX).
std::vector<ExportTarget> exportTargets(const ReadoutFiles &files, const ExportOptions &options);

// True when GPSBabel's output is whole: GPX and KML end with their closing
// tag (a GPX of points holds track points), a PLT file holds one whole line per point (GPSBabel exits 0 even when
// the disk filled up under it).
bool gpsBabelOutputComplete(const std::string &format, const std::string &path, size_t expectedPoints);

struct GpsBabelOutcome {
    ExportTarget target;  // the output this outcome is of
    enum class Kind { made, cannotStart, failed, cut } kind = Kind::failed;
    int status = 0;           // GPSBabel's exit status, -1 when it did not run or was killed
    std::string error;        // why it could not run
    std::string diagnostics;  // what it printed on standard error
};

// Runs GPSBabel in the run's private folder and waits: it writes each
// output's partial name there, which takes the real name only when GPSBabel
// succeeded, that file is whole and the folder is still the private one. One
// outcome per output of the run, in its order.
std::vector<GpsBabelOutcome> runGpsBabelChecked(const GpsBabelRun &run, size_t expectedPoints,
                                                const std::function<void(pid_t)> &started = {},
                                                ProgramRunner &runner = waitingProgramRunner());

}  // namespace trk7700::client
