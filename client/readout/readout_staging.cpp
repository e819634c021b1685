#include "readout/readout_staging.h"

#include "system/file_ops.h"
#include "track/track_text.h"

namespace trk7700::client {
bool trackTextHasRecords(const std::string &path)
{
    // Regular files only: a FIFO planted under the name must not block.
    TrackTextReader reader(path);
    for (TrackTextLine line; reader.nextDataLine(line);)
        if (line.text.find_first_not_of('\r') != std::string::npos) return true;
    return false;
}

bool earlierReadoutPresent(const ReadoutFiles &files)
{
    for (const std::string *path : {&files.trackText, &files.nmea, &files.kml, &files.plt, &files.gpx})
        if (entryExists(*path)) return true;
    for (const std::string &name : folderEntryNames(files.folder))
        if (isMarkFileName(name, files.stamp)) return true;
    return false;
}

StagedTextOutcome placeStagedTrackText(const ReadoutFiles &files, std::string &error)
{
    const std::string staged = stagedTrackText(files);
    if (!trackTextHasRecords(staged) && earlierReadoutPresent(files)) {
        removeFile(staged);
        return StagedTextOutcome::emptyKeptEarlier;
    }
    // A planted link under the real name is replaced itself, never the file it points to.
    return replaceFile(staged, files.trackText, error) ? StagedTextOutcome::placed : StagedTextOutcome::cannotPlace;
}

void discardStagedTrackText(const ReadoutFiles &files) { removeFile(stagedTrackText(files)); }

}  // namespace trk7700::client
