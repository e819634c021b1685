/*
 * Builds each file name of a readout folder from a folder and a date stamp. readoutFiles fixes the
 * paths with fixed extensions, and the mark-file names, staged and partial names, lock and
 * broken-off part are all derived from the same pieces. A name changed here therefore changes
 * everywhere it is made or matched. Mark files share one head and one extension, and
 * isMarkFileName and the NamePattern helpers test names against those.
 */
#include "folder/readout_folder.h"

#include "system/calendar.h"
#include "system/file_ops.h"

#include <cstdio>

namespace trk7700::client {
namespace {

// %02d pads to at least two digits; a larger value prints wider and still fits the 16-character
// buffer.
std::string twoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

const std::string kMarkFileHead = "wayfolk(TAG";
constexpr const char *kMarkFileExtension = ".nmea";
// The length of a mark text in a mark file's name.
constexpr size_t kMarkNameWidth = 3;

}  // namespace

std::string makeDateStamp(const std::tm &t)
{
    // Only the hour goes through std::to_string, so 9 o'clock gives "9" while the other fields are
    // zero-padded; tm_mon counts from 0, hence the +1.
    return twoDigits(t.tm_mday) + "_" + twoDigits(t.tm_mon + 1) + "-" + std::to_string(t.tm_hour) + "_" +
           twoDigits(t.tm_min) + "_" + twoDigits(t.tm_sec);
}

std::string makeDateStampNow() { return makeDateStamp(localCalendarTime(std::time(nullptr))); }

ReadoutFiles readoutFiles(const std::string &folder, const std::string &stamp)
{
    ReadoutFiles f;
    f.folder = folder;
    f.stamp = stamp;
    const std::string base = inFolder(folder, "Wayfolk" + stamp);
    f.trackText = base + ".txt";
    f.nmea = base + ".nmea";
    f.kml = base + ".kml";
    f.plt = base + ".plt";
    f.gpx = base + ".gpx";
    return f;
}

bool NamePattern::matches(const std::string &name) const
{
    // Requiring at least head plus tail characters keeps head and tail from overlapping: with head
    // "ab" and tail "bc", "abc" is refused.
    return name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

NamePattern markFiles(const ReadoutFiles &files)
{
    // The tail ties the pattern to this stamp, so other readouts' mark files do not match, and
    // numbered runs ending in "-<run>.nmea" fall outside it too.
    return {files.folder, kMarkFileHead, ")" + files.stamp + kMarkFileExtension};
}

NamePattern markFilePartials(const ReadoutFiles &files)
{
    // The tail carries no stamp, so the partial names of any readout's mark files match, numbered
    // or not.
    return {files.folder, kMarkFileHead, partialName(kMarkFileExtension)};
}

std::string ReadoutFiles::markFile(const std::string &markText, size_t run) const
{
    // Run 1 (and 0) adds nothing, so the first run keeps the plain name.
    const std::string numbered = run > 1 ? "-" + std::to_string(run) : std::string();
    return inFolder(folder, kMarkFileHead + markText + ")" + stamp + numbered + kMarkFileExtension);
}

bool isMarkFileName(const std::string &name, const std::string &stamp)
{
    const NamePattern names = markFiles(readoutFiles({}, stamp));
    // An unnumbered name must be exactly head, three mark characters and tail long; matches then
    // checks head and tail.
    if (name.size() == names.head.size() + kMarkNameWidth + names.tail.size() && names.matches(name)) return true;
    // Numbered: head, mark, ")" stamp "-" digits ".nmea".
    const std::string before = ")" + stamp + "-";
    // With stamp "05_12-9_07_03", the number starts after the 11-character head, 3 mark characters
    // and the 15-character ")05_12-9_07_03-", at 29.
    const size_t numberAt = names.head.size() + kMarkNameWidth + before.size();
    const size_t extension = std::string(kMarkFileExtension).size();
    // The strict size check demands at least one character between the prefix and ".nmea", which
    // number[0] relies on.
    if (name.size() <= numberAt + extension || name.compare(0, names.head.size(), names.head) != 0 ||
        name.compare(names.head.size() + kMarkNameWidth, before.size(), before) != 0 ||
        name.compare(name.size() - extension, extension, kMarkFileExtension) != 0)
        return false;
    const std::string number = name.substr(numberAt, name.size() - extension - numberAt);
    // Digits only, with a first digit of at least '2', so the first run's "-1" and a leading zero
    // are refused.
    return number.find_first_not_of("0123456789") == std::string::npos && number[0] >= '2';
}

std::string stagedTrackText(const ReadoutFiles &files) { return partialName(files.trackText); }

std::string mapPagePath(const ReadoutFiles &files) { return inFolder(files.folder, "Wayfolk" + files.stamp + ".html"); }

std::string gpsBabelFolderPrefix(const ReadoutFiles &files) { return ".Wayfolk" + files.stamp + ".gpsbabel-"; }

std::string partialName(const std::string &path) { return path + ".partial"; }

std::string gpsBabelPartialName(const std::string &output)
{
    const auto dot = output.rfind('.');
    // Both '/' and kFolderSeparator count as separators, so a dot in a folder name is never taken
    // for the extension.
    const auto slash = output.find_last_of(std::string("/") + kFolderSeparator);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return output + ".partial";
    // "out/Wayfolk.plt" gives "out/Wayfolk.partial.plt"; a name with no dot after its last
    // separator just gets ".partial" appended.
    return output.substr(0, dot) + ".partial" + output.substr(dot);
}

std::string folderLockFile(const std::string &folder) { return inFolder(folder, ".Wayfolk.lock"); }

std::string brokenOffPartName(std::time_t readoutStart, int copy)
{
    const std::tm t = localCalendarTime(readoutStart);
    char name[64];
    std::snprintf(name, sizeof name, "Wayfolk-broken-off-%04d-%02d-%02d-%02d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    // Copy 1 or below adds no suffix.
    return std::string(name) + (copy > 1 ? "-" + std::to_string(copy) : std::string()) + ".sr";
}

}  // namespace trk7700::client
