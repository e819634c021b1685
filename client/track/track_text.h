#pragma once
// The track text as the library writes it: two header lines, then one line
// per sentence behind a 4-character mark column ("---" unmarked, "--5",
// "-42"). How its lines are read, bounded whatever the file holds.
#include <cstddef>
#include <cstdio>
#include <string>

namespace trk7700::client {

// The mark column: three characters of mark text and a blank.
inline constexpr size_t kMarkColumnWidth = 4;
inline constexpr size_t kMarkTextWidth = 3;
inline constexpr const char *kUnmarked = "---";

// The longest line a track text holds is far shorter (the library writes
// lines of about 80 bytes): no reader holds more of any line than this.
inline constexpr size_t kMaxTrackLineBytes = 512;

// One line of the file without its line break and CR; false at the end. A
// line longer than kMaxTrackLineBytes comes back cut there with tooLong set
// (the rest of it is skipped), so memory stays bounded whatever the file holds.
bool readBoundedLine(std::FILE *file, std::string &line, bool &tooLong);

}  // namespace trk7700::client
