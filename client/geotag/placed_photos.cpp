/*
 * Collects the photos that already hold a position, for the map page. Each file photosToPlace
 * finds is read whole. A file that cannot be opened or holds no position is skipped; each other
 * file gives its file name, its time in whole UTC seconds and its coordinates.
 */
#include "geotag/placed_photos.h"

#include "geotag/photo_placing.h"
#include "geotag/photo_time.h"
#include "system/file_ops.h"

#include <cstdio>
#include <filesystem>

namespace trk7700::client {

std::vector<MapPhoto> placedPhotos(const std::vector<std::string> &photosOrFolders)
{
    std::vector<std::string> missing;
    std::vector<MapPhoto> placed;
    for (const auto &path : photosToPlace(photosOrFolders, missing)) {
        std::FILE *file = openRegularForReading(path);
        if (file == nullptr) continue;
        std::string bytes;
        char block[1 << 16];
        size_t got = 0;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
        std::fclose(file);
        const auto position = readPhotoPosition(bytes);
        if (!position) continue;
        int64_t milliseconds = position->utcMilliseconds;
        // A GPS time of zero is treated as absent: the photo's own capture time is used instead,
        // or zero when that is missing too.
        if (milliseconds == 0) milliseconds = photoUtcMilliseconds(readPhotoMetadata(bytes)).value_or(0);
        // Rounds down rather than toward zero, so -1,500 ms gives -2 seconds, not -1.
        const int64_t seconds = milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000;
        placed.push_back(
            {std::filesystem::path(path).filename().string(), seconds, position->latitude, position->longitude});
    }
    return placed;
}

}  // namespace trk7700::client
