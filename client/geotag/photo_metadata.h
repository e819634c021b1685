#pragma once
// What a photo's metadata says about when and where it was taken, and the
// position written into it: the one seam over the metadata library
// (photo_metadata_exiv2.cpp with Exiv2; photo_metadata_absent.cpp in a build
// without it). Photos travel as their bytes, so nothing here touches a file.
#include <cstdint>
#include <optional>
#include <string>

namespace trk7700::client {

// False in a build without the metadata library: nothing can be read or placed.
bool photoMetadataAvailable();

enum class PhotoReading {
    read,     // the metadata was read
    noImage,  // the bytes are no image the library knows
    damaged,  // an image whose metadata or picture data is broken
};

struct PhotoMetadata {
    PhotoReading reading = PhotoReading::noImage;
    bool jpeg = false;
    std::string dateTimeOriginal;    // "2026:11:01 12:00:00"; empty without one
    std::string subSecTimeOriginal;  // "25": the fraction's digits; empty without one
    std::string offsetTimeOriginal;  // "+01:00"; empty without one
    bool hasPosition = false;        // a GPS latitude or longitude is there
};

PhotoMetadata readPhotoMetadata(const std::string &bytes);

struct PhotoPosition {
    double latitude = 0;   // degrees, south negative
    double longitude = 0;  // degrees, west negative
    std::optional<double> altitudeMetres;
    int64_t utcMilliseconds = 0;  // the GPS date and time stamp
};

// The photo's bytes with the position written into its GPS tags (version
// 2.3.0.0, latitude, longitude and altitude with their references, time and
// date stamp in UTC, datum "WGS-84"); any GPS tags it held before are
// replaced. False when the library cannot write them.
bool withPhotoPosition(const std::string &bytes, const PhotoPosition &position, std::string &written);

// The position in the photo's GPS tags, as withPhotoPosition wrote it; none
// when latitude or longitude is missing.
std::optional<PhotoPosition> readPhotoPosition(const std::string &bytes);

}  // namespace trk7700::client
