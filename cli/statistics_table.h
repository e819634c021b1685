#pragma once
// The figures of a track as the terminal shows them: a table with a header
// row, a row per trip and the total row.
#include "figures/track_statistics.h"

#include <string>

namespace trk7700::cli {

std::string statisticsTable(const client::TrackStatistics &statistics);

}  // namespace trk7700::cli
