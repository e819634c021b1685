#pragma once
// The map page's layer of placed photos: their data and the few lines of
// script that draw each as a marker with its name and time.
#include "figures/map_page.h"

#include <string>
#include <vector>

namespace trk7700::client {

// Script for the end of the page's script (after its map is made): the
// photos as data and their markers; empty without photos. Times are shown in
// the process's time zone, as the page's other times are.
std::string mapPhotosScript(const std::vector<MapPhoto> &photos);

}  // namespace trk7700::client
