#pragma once
// The photos that hold a position, for the map page: where each was taken
// and when, from its GPS tags (or, without a GPS time, its own time tags).
#include "figures/map_page.h"

#include <string>
#include <vector>

namespace trk7700::client {

// The photos among the given files and folders (photosToPlace) that hold a
// position, in their order; the others are left out.
std::vector<MapPhoto> placedPhotos(const std::vector<std::string> &photosOrFolders);

}  // namespace trk7700::client
