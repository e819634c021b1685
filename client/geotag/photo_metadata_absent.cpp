// A build without a metadata library (the Windows build): photos can be
// neither read nor placed, and the front ends say so before they try.
#include "geotag/photo_metadata.h"

namespace trk7700::client {

bool photoMetadataAvailable() { return false; }

PhotoMetadata readPhotoMetadata(const std::string &) { return {}; }

bool withPhotoPosition(const std::string &, const PhotoPosition &, std::string &) { return false; }

std::optional<PhotoPosition> readPhotoPosition(const std::string &) { return std::nullopt; }

}  // namespace trk7700::client
