#pragma once
// The readout's steps after its track text is in place (readout/readout.h) as
// trk7700 download and trk7700 convert tell them: the NMEA and mark files,
// GPSBabel's KML, PLT and GPX files, split into trips or days as asked and with
// the marks as waypoints in the GPX and KML files, the map page and the table
// of trips; and the options that choose them.
#include "folder/readout_folder.h"
#include "gpsbabel/gpsbabel_run.h"
#include "gpsbabel/track_export.h"
#include "readout/readout.h"
#include "run_context.h"
#include "system/folder_lock.h"

#include <CLI/CLI.hpp>
#include <string>

namespace trk7700::cli {

struct ExportChoices : client::ExportOptions {
    std::string trips;          // --trips GAP: a new track after a gap longer than GAP
    bool map = false;           // --map: the map page Wayfolk.html
    std::string photoFolder;    // --photos FOLDER: its placed photos on the map page
    bool days = false;          // --days: a new track at each local midnight
    std::string timeZone;       // --tz ZONE for --days; the system's zone when empty
    bool weekRollover = false;  // --week-rollover: dates 1024 weeks early are corrected
    const char *verb = "Read";  // "Read 4713 records ... into DIR"
    client::TrackSplitting splitting() const;
    // The readout's options as the command line chooses them; a download adds the history's.
    client::ReadoutOptions readoutOptions() const;
};

// --date, --per-mark, --kml, --plt, --gpx, --map, --trips, --days, --tz, --week-rollover.
void addExportOptions(CLI::App &command, ExportChoices &choices);
// --trips, --days, --tz alone, their help naming what they cut: the files
// and the figures of a readout, or the figures alone.
enum class SplittingUse { filesAndFigures, figuresOnly };
void addSplittingOptions(CLI::App &command, ExportChoices &choices, SplittingUse use);

// The table of trips of the readout's records, after the files.
void showStatistics(RunContext &context, client::Readout &readout, const std::string &afterwards = "");

// Everything a run may leave in the folder while it works (the readout's
// scratch, folder/readout_scratch.h): removed again when a signal ends the
// run. Earlier readouts' files are not among them, nor the run's input
// (input, when given), whatever its name.
void registerScratch(const client::ReadoutFiles &files, const std::string &input = "");

// The folder's lock for the whole run (system/folder_lock.h), taken before
// the port is opened or anything is written. False after telling that another
// run (and which program, where its lock file says) is at work in the folder,
// or that the folder cannot be written; untouched ends those words.
bool lockReadoutFolder(RunContext &context, const std::string &folder, client::FolderLock &lock,
                       const std::string &untouched);

struct ExportResult {
    int exitCode = kExitOk;  // kExitFailed when a file could not be made (told already)
    bool converted = false;  // the NMEA (and mark) files are written: every record is safe
    size_t records = 0;
};

// Runs the readout's steps from the conversion through the map page and tells
// what was made; afterwards is what a signal during them would leave ("The
// track text is complete."). The history, a download's step, comes after.
ExportResult exportReadout(RunContext &context, client::Readout &readout, const ExportChoices &choices,
                           const std::string &afterwards, const std::string &whatIsKept);

}  // namespace trk7700::cli
