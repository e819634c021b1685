#pragma once
// The track text as the library writes it: two header lines, then one line
// per sentence behind a 4-character mark column ("---" unmarked, "--5",
// "-42"). The one reader of its lines, bounded whatever the file holds.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace trk7700::client {

// The mark column: three characters of mark text and a blank.
inline constexpr size_t kMarkColumnWidth = 4;
inline constexpr size_t kMarkTextWidth = 3;
inline constexpr const char *kUnmarked = "---";
inline constexpr size_t kTrackTextHeaderLines = 2;

// The longest line a track text holds is far shorter (the library writes
// lines of about 80 bytes): no reader holds more of any line than this.
inline constexpr size_t kMaxTrackLineBytes = 512;

// The lines of a regular file (a link, FIFO or folder under the name is not
// opened), read in blocks. A line comes without its line break and one CR
// before it; one longer than kMaxTrackLineBytes (its CR counted) comes back
// cut there with tooLong set and the rest of it skipped, so memory stays
// bounded whatever the file holds. A last line without a break counts.
class BoundedLineReader {
public:
    explicit BoundedLineReader(const std::string &path);
    BoundedLineReader(const BoundedLineReader &) = delete;
    BoundedLineReader &operator=(const BoundedLineReader &) = delete;
    ~BoundedLineReader();

    bool isOpen() const { return file_ != nullptr; }
    // The errno of a failed open.
    int openError() const { return openError_; }
    // The next line; false at the end of the file (or when it is not open).
    bool next(std::string &line, bool &tooLong);
    // True when reading failed before the end of the file.
    bool readFailed() const;

private:
    bool fill();

    std::FILE *file_ = nullptr;
    int openError_ = 0;
    std::vector<char> block_;
    size_t at_ = 0, end_ = 0;
};

// One line of a track text.
struct TrackTextLine {
    size_t number = 0;  // from 1, the header lines counted
    std::string text;   // the whole line as BoundedLineReader gives it
    bool tooLong = false;

    bool isHeader() const { return number <= kTrackTextHeaderLines; }
    // The mark column's text: its first kMarkTextWidth characters, fewer on a shorter line.
    std::string_view mark() const { return std::string_view(text).substr(0, kMarkTextWidth); }
    // True when a sentence follows the mark column.
    bool hasSentence() const { return text.size() > kMarkColumnWidth; }
    // What follows the mark column; empty on a line no longer than it.
    std::string_view sentence() const
    {
        return hasSentence() ? std::string_view(text).substr(kMarkColumnWidth) : std::string_view();
    }
};

// The track text's lines, numbered; nextDataLine skips the header lines.
class TrackTextReader {
public:
    explicit TrackTextReader(const std::string &path) : lines_(path) {}

    bool isOpen() const { return lines_.isOpen(); }
    int openError() const { return lines_.openError(); }
    bool readFailed() const { return lines_.readFailed(); }

    // The next line, header lines included; false at the end.
    bool nextLine(TrackTextLine &line);
    // The next line after the header lines; false at the end.
    bool nextDataLine(TrackTextLine &line);

private:
    BoundedLineReader lines_;
    size_t number_ = 0;
};

}  // namespace trk7700::client
