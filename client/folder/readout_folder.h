#pragma once
// The names of a readout folder's files, each made here and nowhere else: the
// track text and its staged name, the NMEA file, the mark files, the map page,
// GPSBabel's KML, PLT and GPX with its private folder, the partial names under
// which each is written until it is whole, the library's work files and the
// broken-off part of a failed readout, and the lock of the run at work.
#include <ctime>
#include <string>

namespace trk7700::client {

// day_month-hour_minute_second, the hour without a leading zero: 5 December,
// 09:07:03 gives "05_12-9_07_03".
std::string makeDateStamp(const std::tm &localTime);
std::string makeDateStampNow();

// The files of one readout in folder T. The folder text is used as typed: a
// folder ending in '/' gives a doubled separator, which the system accepts.
struct ReadoutFiles {
    std::string folder;
    std::string stamp;      // the date stamp S, or empty
    std::string trackText;  // T/Wayfolk[S].txt: written by the library, read by the conversion
    std::string nmea;       // T/Wayfolk[S].nmea: the whole log, GPSBabel's input
    std::string kml;        // T/Wayfolk[S].kml
    std::string plt;        // T/Wayfolk[S].plt
    std::string gpx;        // T/Wayfolk[S].gpx
    // T/wayfolk(TAG<K>)[S].nmea for the 3-character mark text K ("--5", "-42"):
    // the mark's first run in the log. A mark that comes back keeps each run,
    // numbered from the second on: T/wayfolk(TAG<K>)[S]-<run>.nmea.
    std::string markFile(const std::string &markText, size_t run = 1) const;
};
ReadoutFiles readoutFiles(const std::string &folder, const std::string &stamp);

// The names in a folder that start with head and end with tail.
struct NamePattern {
    std::string folder;
    std::string head;
    std::string tail;
    // name: a bare file name in folder.
    bool matches(const std::string &name) const;
};

// Every first-run mark file of the readout: head and tail around the mark text.
NamePattern markFiles(const ReadoutFiles &files);
// The partial names of every mark file, numbered or not, of any stamp.
NamePattern markFilePartials(const ReadoutFiles &files);
// True for a mark file's name of this stamp (a mark text of 3 characters,
// numbered or not).
bool isMarkFileName(const std::string &name, const std::string &stamp);

// T/Wayfolk[S].txt.partial: what the library is given as the text file's
// path; the text takes its real name only after the readout (readout_staging.h).
std::string stagedTrackText(const ReadoutFiles &files);

// T/Wayfolk[S].html: the map page beside the readout's other files.
std::string mapPagePath(const ReadoutFiles &files);

// GPSBabel's private folder of a run inside the readout's folder: its name
// starts with this prefix (".Wayfolk[S].gpsbabel-"), the system adds a tail
// that makes it unique. GPSBabel's inputs and its outputs' partial names lie
// in it, under the names below and gpsBabelPartialName of the bare names.
std::string gpsBabelFolderPrefix(const ReadoutFiles &files);
inline constexpr const char *kGpsBabelTracksInput = "tracks.gpx";        // the named tracks and the marks
inline constexpr const char *kGpsBabelPositionsInput = "positions.gpx";  // the same, positions and times alone
// Output files are written under this name beside their real one and renamed
// into place when complete, so that an entry planted under the real name (a
// link, a FIFO) is replaced, never written through or waited on. What an
// interrupted run leaves under it is scratch.
std::string partialName(const std::string &path);
// GPSBabel gives some outputs their format's extension: its partial name keeps
// the extension last ("Wayfolk.partial.plt").
std::string gpsBabelPartialName(const std::string &output);

// T/.Wayfolk.lock: held by the one run that writes into the folder
// (system/folder_lock.h), whatever the date stamp of its files.
std::string folderLockFile(const std::string &folder);

// The files the library works with in the readout's folder: the log memory
// as it arrives, then ordered, then its own temporary files.
inline constexpr const char *kRawLogFileName = "DB.sr";
inline constexpr const char *kSortedLogFileName = "SortDB.sr";
inline constexpr const char *kLibraryWorkFiles[] = {kRawLogFileName, kSortedLogFileName, "Output_tmp.dat",
                                                    "Output_new.tmp"};

// "Wayfolk-broken-off-2026-12-11-18_03_05.sr": the local time the readout
// started, with the year, so that parts of several readouts sort by time; the
// copy from 2 on adds "-2", "-3"... for when that name is taken.
std::string brokenOffPartName(std::time_t readoutStart, int copy = 1);

}  // namespace trk7700::client
