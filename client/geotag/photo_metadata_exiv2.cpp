// The photo metadata seam with Exiv2, on the photo's bytes in memory: the
// file is never opened here, so a failure cannot leave a half-written photo.
#include "geotag/photo_metadata.h"

#include "system/calendar.h"

#include <cmath>
#include <cstdio>
#include <exiv2/exiv2.hpp>
#include <mutex>

namespace trk7700::client {
namespace {

// Exiv2 tells its warnings on standard error; the outcome here says enough.
void muteLibrary()
{
    // The static flag makes the level be set once even when several threads read photos at the
    // same time; every public function below calls this first.
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

// The datum's text with trailing NULs and blanks removed, or an empty string when the key is
// absent.
std::string textOf(const Exiv2::ExifData &exif, const char *key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end()) return {};
    std::string text = found->toString();
    // Cameras pad their text with blanks and NULs.
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    return text;
}

// Seconds in 1/10000 s: a photo's position to about 3 mm.
constexpr int64_t kSecondParts = 10000;

// Degrees as three rationals: whole degrees, whole minutes, seconds.
std::string degreesRationals(double degrees)
{
    // Rounding happens once on the whole count, so seconds that round up carry into minutes and
    // degrees instead of reaching 60. For example, 48.5 gives 1,746,000,000 parts, i.e. "48/1 30/1
    // 0/10000". The sign is dropped here; the reference tag carries it.
    const int64_t parts = std::llround(std::fabs(degrees) * 3600 * kSecondParts);
    const int64_t whole = parts / (3600 * kSecondParts);
    const int64_t minutes = parts % (3600 * kSecondParts) / (60 * kSecondParts);
    const int64_t seconds = parts % (60 * kSecondParts);
    char text[80];
    std::snprintf(text, sizeof text, "%lld/1 %lld/1 %lld/%lld", static_cast<long long>(whole),
                  static_cast<long long>(minutes), static_cast<long long>(seconds),
                  static_cast<long long>(kSecondParts));
    return text;
}

double rationalValue(const Exiv2::Exifdatum &datum, long index)
{
    const Exiv2::Rational r = datum.toRational(index);
    // A zero denominator reads as 0 instead of dividing by zero.
    return r.second == 0 ? 0.0 : static_cast<double>(r.first) / r.second;
}

// Sums degrees + minutes/60 + seconds/3600 and negates the result when the reference text starts
// with the given letter ('S' or 'W'). Returns none when the tag is missing or has fewer than three
// values.
std::optional<double> degreesOf(const Exiv2::ExifData &exif, const char *key, const char *referenceKey, char negative)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end() || found->count() < 3) return std::nullopt;
    const double degrees = rationalValue(*found, 0) + rationalValue(*found, 1) / 60 + rationalValue(*found, 2) / 3600;
    const std::string reference = textOf(exif, referenceKey);
    return !reference.empty() && reference[0] == negative ? -degrees : degrees;
}

}  // namespace

bool photoMetadataAvailable() { return true; }

PhotoMetadata readPhotoMetadata(const std::string &bytes)
{
    muteLibrary();
    PhotoMetadata metadata;
    Exiv2::Image::AutoPtr image;
    try {
        image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.data()),
                                          static_cast<long>(bytes.size()));
    } catch (const Exiv2::AnyError &) {
        // A failed open leaves reading at noImage, so callers can tell an unknown image from a
        // damaged one.
        return metadata;
    }
    if (image.get() == nullptr) return metadata;
    metadata.jpeg = image->mimeType() == "image/jpeg";
    try {
        // A failure here is reported as damaged, with jpeg already set from the opened image.
        image->readMetadata();
    } catch (const Exiv2::AnyError &) {
        metadata.reading = PhotoReading::damaged;
        return metadata;
    }
    const Exiv2::ExifData &exif = image->exifData();
    metadata.reading = PhotoReading::read;
    metadata.dateTimeOriginal = textOf(exif, "Exif.Photo.DateTimeOriginal");
    metadata.subSecTimeOriginal = textOf(exif, "Exif.Photo.SubSecTimeOriginal");
    metadata.offsetTimeOriginal = textOf(exif, "Exif.Photo.OffsetTimeOriginal");
    // Either coordinate alone counts as a position here, while readPhotoPosition needs both.
    metadata.hasPosition = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")) != exif.end() ||
                           exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude")) != exif.end();
    return metadata;
}

bool withPhotoPosition(const std::string &bytes, const PhotoPosition &position, std::string &written)
{
    muteLibrary();
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.data()),
                                               static_cast<long>(bytes.size()));
        if (image.get() == nullptr) return false;
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        // Taking the iterator that erase returns keeps the loop valid. Removing the whole GPSInfo
        // group means no older GPS tag survives beside the new position.
        for (auto at = exif.begin(); at != exif.end();) {
            if (at->groupName() == "GPSInfo")
                at = exif.erase(at);
            else
                ++at;
        }
        exif["Exif.GPSInfo.GPSVersionID"].setValue("2 3 0 0");
        exif["Exif.GPSInfo.GPSLatitudeRef"].setValue(position.latitude < 0 ? "S" : "N");
        exif["Exif.GPSInfo.GPSLatitude"].setValue(degreesRationals(position.latitude));
        exif["Exif.GPSInfo.GPSLongitudeRef"].setValue(position.longitude < 0 ? "W" : "E");
        exif["Exif.GPSInfo.GPSLongitude"].setValue(degreesRationals(position.longitude));
        if (position.altitudeMetres) {
            const double altitude = *position.altitudeMetres;
            exif["Exif.GPSInfo.GPSAltitudeRef"].setValue(altitude < 0 ? "1" : "0");
            // Stored in millimetres as a rational. For example, -12.3456 m gives the reference "1"
            // and "12346/1000".
            exif["Exif.GPSInfo.GPSAltitude"].setValue(std::to_string(std::llround(std::fabs(altitude) * 1000)) +
                                                      "/1000");
        }
        const int64_t milliseconds = position.utcMilliseconds;
        // Floor division, so times before day 0 fall on the right day. For example, -1 ms gives
        // day -1 and ofDay 86,399,999, which is 23:59:59.999.
        const int64_t day = milliseconds >= 0 ? milliseconds / 86400000 : (milliseconds - 86399999) / 86400000;
        const int64_t ofDay = milliseconds - day * 86400000;
        const CivilDate date = civilFromDays(day);
        char stamp[64];
        // Hours and minutes over 1, then the milliseconds of the minute over 1000. For example,
        // ofDay 45,296,789 gives "12/1 34/1 56789/1000".
        std::snprintf(stamp, sizeof stamp, "%lld/1 %lld/1 %lld/1000", static_cast<long long>(ofDay / 3600000),
                      static_cast<long long>(ofDay / 60000 % 60), static_cast<long long>(ofDay % 60000));
        exif["Exif.GPSInfo.GPSTimeStamp"].setValue(stamp);
        std::snprintf(stamp, sizeof stamp, "%04d:%02u:%02u", date.year, date.month, date.day);
        exif["Exif.GPSInfo.GPSDateStamp"].setValue(stamp);
        exif["Exif.GPSInfo.GPSMapDatum"].setValue("WGS-84");
        // The metadata is written into the image's in-memory io, which is then reopened and read
        // back whole from the start to give the new bytes.
        image->writeMetadata();
        Exiv2::BasicIo &io = image->io();
        if (io.open() != 0) return false;
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
        io.close();
        // written is assigned only here, so any earlier failure leaves the caller's string as it
        // was.
        written.assign(reinterpret_cast<const char *>(buffer.pData_), static_cast<size_t>(buffer.size_));
        // An empty result counts as a failure.
        return !written.empty();
    } catch (const Exiv2::AnyError &) {
        return false;
    }
}

std::optional<PhotoPosition> readPhotoPosition(const std::string &bytes)
{
    muteLibrary();
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.data()),
                                               static_cast<long>(bytes.size()));
        if (image.get() == nullptr) return std::nullopt;
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        const auto latitude = degreesOf(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S');
        const auto longitude = degreesOf(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W');
        // Both coordinates are needed; one alone gives no position.
        if (!latitude || !longitude) return std::nullopt;
        PhotoPosition position;
        position.latitude = *latitude;
        position.longitude = *longitude;
        const auto altitude = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitude"));
        if (altitude != exif.end() && altitude->count() >= 1) {
            const std::string reference = textOf(exif, "Exif.GPSInfo.GPSAltitudeRef");
            const double metres = rationalValue(*altitude, 0);
            // Only the first rational is read, and the reference "1" marks a height below sea
            // level.
            position.altitudeMetres = reference == "1" ? -metres : metres;
        }
        const auto time = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSTimeStamp"));
        const std::string date = textOf(exif, "Exif.GPSInfo.GPSDateStamp");
        int year = 0;
        unsigned month = 0, day = 0;
        // The time is set only when the time stamp has three values and the date parses as three
        // numbers; otherwise utcMilliseconds stays 0. The formula reverses the one in
        // withPhotoPosition, with fractional seconds rounded to whole milliseconds.
        if (time != exif.end() && time->count() >= 3 && std::sscanf(date.c_str(), "%d:%u:%u", &year, &month, &day) == 3)
            position.utcMilliseconds =
                daysFromCivil(year, month, day) * 86400000 +
                std::llround((rationalValue(*time, 0) * 3600 + rationalValue(*time, 1) * 60 + rationalValue(*time, 2)) *
                             1000);
        return position;
    } catch (const Exiv2::AnyError &) {
        return std::nullopt;
    }
}

}  // namespace trk7700::client
