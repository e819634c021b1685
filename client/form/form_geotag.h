#pragma once
// The window's "Fotos verorten …": the photos of a folder placed on the track
// text of the readout folder, the camera's offset typed in or taken from a
// photo of a mark; first as a dry run whose table the user reads, then for
// real, through the same code as trk7700 geotag. The table in German.
#include <cstddef>
#include <string>
#include <vector>

namespace trk7700::form {

struct GeotagRequest {
    std::string readoutFolder;  // its track text (Wayfolk.txt) is the track
    std::string photoFolder;
    std::string offset;     // "+37:12"; empty: none
    std::string markPhoto;  // a photo taken as the mark button was pressed; empty: none
    bool overwrite = false;
};

struct GeotagRow {
    std::string photo;   // the file's name
    std::string time;    // the corrected local time, "-" without one
    std::string result;  // the position, or why the photo stays unchanged
    bool placed = false;
};

struct GeotagOutcome {
    std::string problem;     // why no photo was looked at; empty when the run went through
    std::string offsetNote;  // the mark and the offset found from the photo of a mark
    std::vector<GeotagRow> rows;
    size_t placed = 0;
};

// False in a build without the photos' metadata library (Windows): the
// views then tell kGeotagLinuxOnly instead.
bool geotagAvailable();
extern const char *const kGeotagLinuxOnly;

// One run over the folder's photos; with dryRun nothing is written.
GeotagOutcome runGeotag(const GeotagRequest &request, bool dryRun);

}  // namespace trk7700::form
