#pragma once
// The map page of records as mapPageHtml makes it, with Leaflet from its
// folder, for the page's tests.
#include "figures/map_page.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace trk7700::testing {

// Writes the page at path; false when Leaflet is not installed.
inline bool writePage(const std::vector<client::TrackRecord> &records, const client::TrackSplitting &splitting,
                      const std::filesystem::path &path)
{
    const std::string leaflet = client::leafletFolder();
    if (leaflet.empty()) return false;
    auto whole = [](const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string script =
        std::filesystem::exists(leaflet + "/leaflet.min.js") ? leaflet + "/leaflet.min.js" : leaflet + "/leaflet.js";
    writeFile(path, client::mapPageHtml("Wayfolk", records, splitting, whole(script), whole(leaflet + "/leaflet.css")));
    return true;
}

}  // namespace trk7700::testing
