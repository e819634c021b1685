#pragma once
// The names of a readout folder's files: the track text, the NMEA file, the
// mark files, GPSBabel's KML, PLT and GPX, and the partial names under which
// each is written until it is whole. No other place makes these names.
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
    // T/wayfolk(TAG<K>)[S].nmea for the 3-character mark text K ("--5", "-42").
    std::string markFile(const std::string &markText) const;
};
ReadoutFiles readoutFiles(const std::string &folder, const std::string &stamp);

// Output files are written under this name beside their real one and renamed
// into place when complete, so that an entry planted under the real name (a
// link, a FIFO) is replaced, never written through or waited on. What an
// interrupted run leaves under it is scratch.
std::string partialName(const std::string &path);
// GPSBabel gives some outputs their format's extension: its partial name keeps
// the extension last ("Wayfolk.partial.plt").
std::string gpsBabelPartialName(const std::string &output);

}  // namespace trk7700::client
