#pragma once
// The map page of a readout: one self-contained HTML file with Leaflet inlined
// (script and style), the track as one coloured line per trip, each run of
// marks as a marker with its number and time, and the statistics table, whose
// rows choose a trip to study (highlighted, fitted, its points' time, speed
// and altitude under the pointer). Online it lays the lines over
// OpenStreetMap tiles; offline they show on a plain background. No widgets
// here.
#include "folder/readout_folder.h"
#include "figures/track_statistics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trk7700::client {

// A photo placed on the track, shown on the page as a marker with its name
// and the time it was taken.
struct MapPhoto {
    std::string name;  // the file's name
    int64_t utcSeconds = 0;
    double latitude = 0, longitude = 0;
};

// Where Leaflet's leaflet.js (or leaflet.min.js) and leaflet.css are read from:
// leaflet/ beside the executable (the Windows build ships it there), else
// Debian's /usr/share/javascript/leaflet. Empty when neither holds it.
std::string leafletFolder();

// The polyline encoding of positions at 1e-5 degrees (about a metre): each
// coordinate's change from the point before, in 5-bit groups as printable
// characters. A point that encodes like the one before is left out.
std::string encodePolyline(const std::vector<std::pair<double, double>> &positions);

// The page for the records as text.
// statistics: the figures of these records and this splitting, when computed
// already (they take as long as the rest of the page); computed here when not given.
std::string mapPageHtml(const std::string &title, const std::vector<TrackRecord> &records,
                        const TrackSplitting &splitting, const std::string &leafletScript,
                        const std::string &leafletStyle, const std::vector<MapPhoto> &photos = {},
                        const TrackStatistics *statistics = nullptr);

// Writes the page for the track text at path through a partial name, so that
// a failed run leaves an earlier page as it was. False, with the reason in
// error, when the text, Leaflet or the page cannot be read or written.
bool writeMapPage(const std::string &trackTextPath, const TrackSplitting &splitting, const std::string &leaflet,
                  const std::string &path, std::string &error, const std::vector<MapPhoto> &photos = {});

// The same for records read already (their dates corrected as splitting
// says), with their figures when computed already.
bool writeMapPage(const std::vector<TrackRecord> &records, const TrackSplitting &splitting, const std::string &leaflet,
                  const std::string &path, std::string &error, const std::vector<MapPhoto> &photos = {},
                  const TrackStatistics *statistics = nullptr);

// The window's call: the page of the readout's files beside them, split as
// asked, with Leaflet from leafletFolder(). Returns the page's path, or empty
// with the reason in error.
std::string writeReadoutMapPage(const ReadoutFiles &files, const TrackSplitting &splitting, std::string &error);

}  // namespace trk7700::client
