/*
 * Decides, for each photo, whether and where it goes on the track, and writes that position so the
 * photo either changes completely or not at all. photosToPlace expands the given paths into a list
 * of photo files. placePhoto reads one photo whole and checks, in order, its metadata, its time,
 * its track position, any position it already holds, its kind and its write permission, and only
 * then builds the new bytes. writePlaced puts those bytes in a hidden scratch file beside the
 * photo and checks them through readsBackRight. It then copies the photo's permissions and
 * modification time onto that file, syncs it and replaces the photo with it; on failure it removes
 * the scratch file.
 */
#include "geotag/photo_placing.h"

#include "geotag/jpeg_image_data.h"
#include "geotag/photo_time.h"
#include "system/file_ops.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace trk7700::client {
namespace {

// Appended to the hidden name of each scratch file; isPhotoScratchName matches this same text to
// keep such files out of a folder's photos.
constexpr const char *kScratchSuffix = ".geotag-partial";

std::string lowerCase(std::string text)
{
    // Each byte goes through unsigned char first, since std::tolower on a negative char value is
    // undefined.
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool hasJpegName(const std::string &name)
{
    // Only the last extension counts, in any case: "IMG.JPG" and "a.Jpeg" match, while "a.jpg.bak"
    // and a name without a dot do not.
    const std::string extension = lowerCase(fs::path(name).extension().string());
    return extension == ".jpg" || extension == ".jpeg";
}

// The whole file; false with errno in error when it cannot be read.
bool readWhole(const std::string &path, std::string &bytes, int &error)
{
    // errno is cleared so a value left by an earlier call is not reported; when the open fails
    // without setting it, EINVAL is reported.
    errno = 0;
    std::FILE *file = openRegularForReading(path);
    if (file == nullptr) {
        error = errno != 0 ? errno : EINVAL;
        return false;
    }
    bytes.clear();
    // Reads 64 KiB blocks until fread returns zero, which happens both at end of file and on
    // error; ferror then tells the two apart.
    char block[1 << 16];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    const bool failed = std::ferror(file) != 0;
    error = failed ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(file);
    return !failed;
}

// Coordinates count as equal within a millionth of a degree, about a tenth of a metre, so a
// position rounded when written still matches.
bool sameDegrees(double a, double b) { return std::fabs(a - b) < 1e-6; }

// The new file reads back as written: the same bytes, the position there and
// the picture data of the original unchanged.
bool readsBackRight(const std::string &scratch, const std::string &written, const std::string &original,
                    const PhotoPosition &position)
{
    std::string back;
    int error = 0;
    // The bytes on disk must equal the bytes meant to be written, compared in full, before the
    // position in them is looked at.
    if (!readWhole(scratch, back, error) || back != written) return false;
    const auto placed = readPhotoPosition(back);
    if (!placed || !sameDegrees(placed->latitude, position.latitude) ||
        !sameDegrees(placed->longitude, position.longitude))
        return false;
    // An original in which no picture data is found fails the check, so two empty views never
    // count as a match.
    const std::string_view before = jpegImageData(original);
    return !before.empty() && jpegImageData(back) == before;
}

// Writes the new file beside the photo and puts it in the photo's place.
PhotoOutcome writePlaced(const std::string &path, const std::string &original, const std::string &written,
                         const PhotoPosition &position, int &systemError)
{
    const std::string scratch = photoScratchPath(path);
    errno = 0;
    std::FILE *file = createFreshFile(scratch);
    if (file == nullptr) {
        systemError = errno != 0 ? errno : EACCES;
        // EACCES, EPERM and EROFS mean the folder takes no new file; any other errno is a plain
        // write failure. A null file with errno unset counts as EACCES.
        return systemError == EACCES || systemError == EPERM || systemError == EROFS ? PhotoOutcome::folderNotWritable
                                                                                     : PhotoOutcome::writeFailed;
    }
    const bool wrote = std::fwrite(written.data(), 1, written.size(), file) == written.size();
    // errno is taken right after fwrite, before fclose can change it.
    systemError = errno;
    const bool closed = std::fclose(file) == 0;
    // Every failure from here on goes through leave, which removes the scratch file so no partial
    // copy stays beside the photo.
    const auto leave = [&](PhotoOutcome outcome) {
        removeFile(scratch);
        return outcome;
    };
    if (!wrote || !closed) {
        if (systemError == 0) systemError = EIO;
        return leave(PhotoOutcome::writeFailed);
    }
    if (!readsBackRight(scratch, written, original, position)) return leave(PhotoOutcome::checkFailed);
    std::error_code ec;
    // The photo's permissions and modification time are copied onto the scratch file before the
    // rename, so the replaced photo keeps them; an error here becomes writeFailed with the
    // error_code's value.
    const auto permissions = fs::status(path, ec).permissions();
    if (!ec) fs::permissions(scratch, permissions, ec);
    const auto modified = fs::last_write_time(path, ec);
    if (!ec) fs::last_write_time(scratch, modified, ec);
    if (ec) {
        systemError = ec.value();
        return leave(PhotoOutcome::writeFailed);
    }
    std::string error;
    // The new file is synced before the rename, so the photo is not replaced by a file whose bytes
    // are not yet on disk.
    if (!syncToDisk(scratch, error) || !replaceFile(scratch, path, error)) {
        systemError = errno != 0 ? errno : EIO;
        return leave(PhotoOutcome::writeFailed);
    }
    // The rename itself on the disk.
    syncToDisk(path, error);
    // The result of that last sync is ignored: the photo has already been replaced, so the outcome
    // is placed.
    systemError = 0;
    return PhotoOutcome::placed;
}

}  // namespace

// Walks the given paths in order and appends to missing without clearing it. A path that cannot be
// examined or does not exist goes to missing. A folder adds its regular JPEG-named files, scratch
// files left out, sorted within that folder only. Anything else is taken as it is, whatever its
// kind. Example: given {"b.jpg", "dir"} with dir holding "a.jpg" and "Z.JPG", the result is b.jpg,
// dir/Z.JPG, dir/a.jpg, because uppercase sorts before lowercase.
std::vector<std::string> photosToPlace(const std::vector<std::string> &given, std::vector<std::string> &missing)
{
    std::vector<std::string> photos;
    for (const auto &path : given) {
        std::error_code ec;
        const auto status = fs::status(path, ec);
        if (ec || !fs::exists(status)) {
            missing.push_back(path);
        } else if (fs::is_directory(status)) {
            std::vector<std::string> inside;
            for (const auto &name : folderEntryNames(path))
                if (hasJpegName(name) && !isPhotoScratchName(name) && fs::is_regular_file(inFolder(path, name), ec))
                    inside.push_back(inFolder(path, name));
            std::sort(inside.begin(), inside.end());
            photos.insert(photos.end(), inside.begin(), inside.end());
        } else {
            photos.push_back(path);
        }
    }
    return photos;
}

std::string photoScratchPath(const std::string &photo)
{
    const fs::path path(photo);
    // "dir/IMG_1.jpg" gives "dir/.IMG_1.jpg.geotag-partial": hidden and named after its photo, so
    // two photos in one folder get different scratch files.
    return (path.parent_path() / ("." + path.filename().string() + kScratchSuffix)).string();
}

bool isPhotoScratchName(const std::string &name)
{
    const std::string suffix = kScratchSuffix;
    // Needs a leading dot, the suffix at the end and at least one character between them.
    return name.size() > suffix.size() + 1 && name[0] == '.' &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Repeats the first checks of placePhoto so a time can be read without a track; on success outcome
// is left untouched.
std::optional<int64_t> photoTakenAt(const std::string &path, PhotoOutcome &outcome)
{
    std::string bytes;
    int error = 0;
    if (!readWhole(path, bytes, error)) {
        outcome = PhotoOutcome::unreadable;
        return std::nullopt;
    }
    const PhotoMetadata metadata = readPhotoMetadata(bytes);
    if (metadata.reading != PhotoReading::read) {
        outcome = metadata.reading == PhotoReading::noImage ? PhotoOutcome::noImage : PhotoOutcome::damaged;
        return std::nullopt;
    }
    const auto taken = photoUtcMilliseconds(metadata);
    if (!taken) outcome = PhotoOutcome::noTime;
    return taken;
}

// The first check that fails decides the outcome, so a photo outside the track is reported as such
// even when it is also read-only or not JPEG. The position is found before the existing-position
// and kind checks, so alreadyPlaced and notJpeg results still carry it.
PhotoResult placePhoto(const std::string &path, const std::vector<TrackRecord> &records, const GeotagChoices &choices)
{
    PhotoResult result;
    result.path = path;
    std::string bytes;
    if (!readWhole(path, bytes, result.systemError)) {
        result.outcome = PhotoOutcome::unreadable;
        return result;
    }
    const PhotoMetadata metadata = readPhotoMetadata(bytes);
    if (metadata.reading != PhotoReading::read) {
        result.outcome = metadata.reading == PhotoReading::noImage ? PhotoOutcome::noImage : PhotoOutcome::damaged;
        return result;
    }
    // The read-back check compares this picture data, so a JPEG in which it cannot be found is
    // rejected before anything is written.
    if (metadata.jpeg && jpegImageDataOffset(bytes) == kNoJpegImageData) {
        result.outcome = PhotoOutcome::damaged;
        return result;
    }
    const auto taken = photoUtcMilliseconds(metadata);
    if (!taken) {
        result.outcome = PhotoOutcome::noTime;
        return result;
    }
    // An offset of "+37:12" (2,232,000 ms) moves a photo taken at 12:00:00 to 12:37:12 before the
    // track is searched.
    result.utcMilliseconds = *taken + choices.offsetMilliseconds;
    const TrackFix fix = positionAt(records, *result.utcMilliseconds, choices.maxGapSeconds);
    if (fix.placement != TrackPlacement::placed) {
        result.outcome = fix.placement == TrackPlacement::inGap ? PhotoOutcome::inGap : PhotoOutcome::outsideTrack;
        result.gapSeconds = fix.gapSeconds;
        return result;
    }
    result.position = {fix.latitude, fix.longitude, fix.altitudeMetres, *result.utcMilliseconds};
    if (metadata.hasPosition && !choices.overwrite) {
        result.outcome = PhotoOutcome::alreadyPlaced;
        return result;
    }
    if (!metadata.jpeg) {
        result.outcome = PhotoOutcome::notJpeg;
        return result;
    }
    std::error_code ec;
    // Only the owner-write bit is looked at, and only when status succeeds; an error from status
    // lets the photo go on to the write.
    if ((fs::status(path, ec).permissions() & fs::perms::owner_write) == fs::perms::none && !ec) {
        result.outcome = PhotoOutcome::photoReadOnly;
        return result;
    }
    // A dry run stops after every check that needs no writing, so its placed means the photo would
    // be written.
    if (choices.dryRun) {
        result.outcome = PhotoOutcome::placed;
        return result;
    }
    std::string written;
    // New bytes that cannot be built from the photo count as a damaged photo.
    if (!withPhotoPosition(bytes, result.position, written)) {
        result.outcome = PhotoOutcome::damaged;
        return result;
    }
    result.outcome = writePlaced(path, bytes, written, result.position, result.systemError);
    return result;
}

}  // namespace trk7700::client
