#pragma once
// What a readout may leave in its folder while it works, derived from the
// names of readout_folder.h: every partial and scratch name, as exact paths
// and as name patterns. A run that is broken off removes them; the files of
// earlier readouts are never among them.
#include "folder/readout_folder.h"

#include <string>
#include <vector>

namespace trk7700::client {

struct ReadoutScratch {
    std::vector<std::string> paths;     // exact paths
    std::vector<NamePattern> patterns;  // the mark files' partial names, GPSBabel's private folder
    // True when the path (a file in the readout's folder) is among them.
    bool covers(const std::string &path) const;
};

ReadoutScratch readoutScratch(const ReadoutFiles &files);

}  // namespace trk7700::client
