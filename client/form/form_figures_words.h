#pragma once
// The figures of a readout in the window's German: the status line's
// "3 Fahrten, 600 Punkte, 12,3 km".
#include "figures/track_statistics.h"
#include "folder/readout_folder.h"

#include <string>

namespace trk7700::form {

std::string figuresSummaryWords(const client::TrackStatistics &statistics);

// The summary of the readout's track text, split as asked; empty with the
// reason in error when the text cannot be read.
std::string readoutSummaryWords(const client::ReadoutFiles &files, const client::TrackSplitting &splitting,
                                std::string &error);

}  // namespace trk7700::form
