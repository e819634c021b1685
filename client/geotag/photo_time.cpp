/*
 * Turns the text forms of time found on the command line and in photo metadata into numbers.
 * parseCameraOffset reads a signed clock correction in milliseconds, and parseUtcOffset reads a
 * "+HH:MM" zone offset in seconds. photoUtcMilliseconds combines the capture date, its fraction
 * and its offset tag into UTC milliseconds. When the offset tag does not parse, it falls back
 * through mktime to the process's local zone.
 */
#include "geotag/photo_time.h"

#include "system/calendar.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

namespace trk7700::client {
namespace {

bool allDigits(const std::string &text)
{
    if (text.empty()) return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

std::optional<int64_t> parseCameraOffset(const std::string &text)
{
    if (text.empty()) return std::nullopt;
    int64_t sign = 1;
    std::string rest = text;
    // One leading sign applies to the whole offset; a sign anywhere else fails the digit check
    // below.
    if (rest[0] == '+' || rest[0] == '-') {
        sign = rest[0] == '-' ? -1 : 1;
        rest.erase(0, 1);
    }
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t colon = rest.find(':', from);
        parts.push_back(rest.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    // Two or three colon-separated fields of 1 to 4 digits each: "-1:02:03" gives -3,723,000 ms,
    // "90:00" gives 5,400,000 ms, and "1:2:3:4" or "1:" gives none.
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    for (const auto &part : parts)
        if (!allDigits(part) || part.size() > 4) return std::nullopt;
    const int64_t seconds = std::stoll(parts[parts.size() - 1]);
    const int64_t minutes = std::stoll(parts[parts.size() - 2]);
    const int64_t hours = parts.size() == 3 ? std::stoll(parts[0]) : 0;
    // Minutes and seconds after hours are clock digits; alone, minutes may run past an hour.
    if (seconds > 59 || (parts.size() == 3 && minutes > 59)) return std::nullopt;
    return sign * ((hours * 60 + minutes) * 60 + seconds) * 1000;
}

std::optional<int64_t> parseUtcOffset(const std::string &text)
{
    unsigned hours = 0, minutes = 0;
    char sign = 0;
    int used = 0;
    // The text must be exactly six characters, all consumed by the pattern, so "+1:00" and
    // "+01:00Z" are rejected; hours up to 14 cover the widest zone offsets in use.
    if (text.size() != 6 || std::sscanf(text.c_str(), "%c%2u:%2u%n", &sign, &hours, &minutes, &used) != 3 ||
        used != 6 || (sign != '+' && sign != '-') || hours > 14 || minutes > 59)
        return std::nullopt;
    // "+05:30" gives (5 * 60 + 30) * 60 = 19,800 seconds.
    const int64_t seconds = (hours * 60 + minutes) * 60;
    return sign == '-' ? -seconds : seconds;
}

std::optional<int64_t> photoUtcMilliseconds(const PhotoMetadata &metadata)
{
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int used = 0;
    const std::string &text = metadata.dateTimeOriginal;
    // The full nineteen-character "YYYY:MM:DD HH:MM:SS" form is required; an all-zero date fails
    // the year check, and second 60 is accepted.
    if (std::sscanf(text.c_str(), "%4d:%2u:%2u %2u:%2u:%2u%n", &year, &month, &day, &hour, &minute, &second, &used) !=
            6 ||
        used != 19 || year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60)
        return std::nullopt;
    int64_t milliseconds = 0;
    const std::string &fraction = metadata.subSecTimeOriginal;
    if (allDigits(fraction)) {
        // The fraction is cut or padded to three digits: "5" gives 500 ms and "1234" gives 123 ms;
        // a fraction that is empty or holds anything but digits counts as zero.
        std::string digits = (fraction + "000").substr(0, 3);
        milliseconds = std::stoll(digits);
    }
    int64_t utcSeconds = 0;
    if (const auto offset = parseUtcOffset(metadata.offsetTimeOriginal)) {
        // With an offset tag the wall time is counted directly and the offset subtracted, so 12:00
        // at "+02:00" gives 10:00 UTC.
        utcSeconds = daysFromCivil(year, month, day) * 86400 + (hour * 60 + minute) * 60 + second - *offset;
    } else {
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = static_cast<int>(month) - 1;
        local.tm_mday = static_cast<int>(day);
        local.tm_hour = static_cast<int>(hour);
        local.tm_min = static_cast<int>(minute);
        local.tm_sec = static_cast<int>(second);
        local.tm_isdst = -1;  // the zone's rule for that day decides
        const std::time_t when = std::mktime(&local);
        // A result of -1 from mktime means the local time could not be converted, and the photo is
        // taken to have no time.
        if (when == static_cast<std::time_t>(-1)) return std::nullopt;
        utcSeconds = static_cast<int64_t>(when);
    }
    return utcSeconds * 1000 + milliseconds;
}

}  // namespace trk7700::client
