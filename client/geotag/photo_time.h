#pragma once
// When a photo was taken, in UTC: the camera's DateTimeOriginal with its
// fraction of a second, in the zone its offset tag names or else in the
// process's local zone (the command line sets it from --tz), and the camera
// clock's offset that corrects it.
#include "geotag/photo_metadata.h"

#include <cstdint>
#include <optional>
#include <string>

namespace trk7700::client {

// "+37:12", "-1:02:03", "37:12" (minutes and seconds, or hours, minutes and
// seconds; the sign optional): the offset in milliseconds that is added to
// the camera's time. None when the text is no such offset.
std::optional<int64_t> parseCameraOffset(const std::string &text);

// "+01:00" or "-05:30" in seconds east of UTC; none for anything else.
std::optional<int64_t> parseUtcOffset(const std::string &text);

// The moment the camera says the photo was taken, in UTC milliseconds
// (before any camera offset). None without a DateTimeOriginal that is a
// date and time ("0000:00:00 00:00:00", as some cameras write, is none).
// Without an offset tag a local time that a clock change skips or repeats is
// read as the system's calendar reads it.
std::optional<int64_t> photoUtcMilliseconds(const PhotoMetadata &metadata);

}  // namespace trk7700::client
