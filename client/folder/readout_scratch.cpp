#include "folder/readout_scratch.h"

#include "system/file_ops.h"

#include <algorithm>

namespace trk7700::client {

bool ReadoutScratch::covers(const std::string &path) const
{
    if (std::find(paths.begin(), paths.end(), path) != paths.end()) return true;
    return std::any_of(patterns.begin(), patterns.end(), [&](const NamePattern &pattern) {
        return path.size() > pattern.folder.size() &&
               inFolder(pattern.folder, "") == path.substr(0, pattern.folder.size() + 1) &&
               pattern.matches(path.substr(pattern.folder.size() + 1));
    });
}

ReadoutScratch readoutScratch(const ReadoutFiles &files)
{
    ReadoutScratch scratch;
    scratch.paths.push_back(partialName(mapPagePath(files)));
    for (const char *name : kLibraryWorkFiles) scratch.paths.push_back(inFolder(files.folder, name));
    scratch.paths.push_back(stagedTrackText(files));
    // convert's input from the history is decompressed beside the staged text first.
    scratch.paths.push_back(partialName(stagedTrackText(files)));
    scratch.paths.push_back(partialName(files.nmea));

    scratch.patterns.push_back(markFilePartials(files));
    // GPSBabel's private folder, with everything in it.
    scratch.patterns.push_back({files.folder, gpsBabelFolderPrefix(files), ""});
    // The run's lock, last: a broken-off run lets the next one in only once
    // its other scratch is gone.
    const std::string lock = folderLockFile(files.folder);
    scratch.patterns.push_back({files.folder, lock.substr(inFolder(files.folder, "").size()), ""});
    return scratch;
}

}  // namespace trk7700::client
