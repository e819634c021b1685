#pragma once
// Placing photos on the track: which files a run looks at, and for each photo
// its time, its position and the safe write of that position. A photo is
// either placed or left exactly as it was, with the reason as a typed outcome.
#include "geotag/photo_metadata.h"
#include "geotag/track_position.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trk7700::client {

struct GeotagChoices {
    int64_t offsetMilliseconds = 0;  // added to each photo's time
    int64_t maxGapSeconds = kDefaultMaxGapSeconds;
    bool dryRun = false;     // decide, write nothing
    bool overwrite = false;  // replace a position a photo already holds
};

enum class PhotoOutcome {
    placed,             // written (or, in a dry run, would be)
    unreadable,         // the file cannot be read (or is no regular file)
    noImage,            // no image the metadata library knows
    damaged,            // an image whose metadata or picture data is broken
    noTime,             // no DateTimeOriginal
    outsideTrack,       // taken before the first record or after the last
    inGap,              // between two records further apart than the largest gap
    alreadyPlaced,      // holds a position, and no overwrite was asked
    notJpeg,            // an image of another kind: only JPEG photos are written
    photoReadOnly,      // the file itself is marked read-only: its owner keeps it as it is
    folderNotWritable,  // no new file can be made in its folder
    writeFailed,        // making, syncing or renaming the new file failed
    checkFailed,        // the new file did not read back as written
};

struct PhotoResult {
    std::string path;
    PhotoOutcome outcome = PhotoOutcome::unreadable;
    std::optional<int64_t> utcMilliseconds;  // the corrected time, when the photo has one
    PhotoPosition position;                  // for placed
    int64_t gapSeconds = 0;                  // for inGap
    int systemError = 0;                     // errno for unreadable, folderNotWritable, writeFailed
};

// The photos among the given paths: a file as it is, a folder's JPEG files
// (".jpg", ".jpeg", any case; not its subfolders, not this run's scratch
// files), sorted by name. A path that names nothing goes to missing.
std::vector<std::string> photosToPlace(const std::vector<std::string> &given, std::vector<std::string> &missing);

// The scratch name a photo's new file is written under, beside it.
std::string photoScratchPath(const std::string &photo);
// True for a name photoScratchPath makes.
bool isPhotoScratchName(const std::string &name);

// The time the photo was taken, read from its metadata (before any offset).
// None with the reason in outcome when there is none.
std::optional<int64_t> photoTakenAt(const std::string &path, PhotoOutcome &outcome);

// Places one photo: its time plus the offset, its position on the records (in
// time order), then, unless it is a dry run, the new file written under the
// scratch name, read back and compared (the position as written, the picture
// data byte for byte), synced and renamed over the photo with its
// modification time and permissions kept. Whatever fails leaves the photo as
// it was and no scratch file.
PhotoResult placePhoto(const std::string &path, const std::vector<TrackRecord> &records, const GeotagChoices &choices);

}  // namespace trk7700::client
