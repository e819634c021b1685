/*
 * Reads a regular file in 64 KiB blocks and splits it into lines, keeping at most
 * kMaxTrackLineBytes of each. next() searches the block for a line break and refills it through
 * fill() when it runs out, so a line may span blocks. TrackTextReader numbers the lines so that
 * the first two count as headers whatever they hold.
 */
#include "track/track_text.h"

#include "system/file_ops.h"

#include <cerrno>
#include <cstring>

namespace trk7700::client {
namespace {

// A full log's text is about 36 MB: blocks keep the calls few.
constexpr size_t kBlockBytes = 64 * 1024;

}  // namespace

BoundedLineReader::BoundedLineReader(const std::string &path)
{
    file_ = openRegularForReading(path);
    if (file_ == nullptr) {
        // errno is taken at once, before any other call can change it.
        openError_ = errno;
        return;
    }
    block_.resize(kBlockBytes);
}

BoundedLineReader::~BoundedLineReader()
{
    if (file_ != nullptr) std::fclose(file_);
}

bool BoundedLineReader::fill()
{
    if (file_ == nullptr) return false;
    at_ = 0;
    // A short or zero read means the end or an error; readFailed() tells them apart through
    // ferror.
    end_ = std::fread(block_.data(), 1, block_.size(), file_);
    return end_ > 0;
}

bool BoundedLineReader::next(std::string &line, bool &tooLong)
{
    line.clear();
    tooLong = false;
    bool any = false;
    for (;;) {
        if (at_ == end_ && !fill()) break;
        // Once any byte is read the line counts, so a last line without a break, or an empty one,
        // is returned.
        any = true;
        const char *start = block_.data() + at_;
        const size_t available = end_ - at_;
        const auto *lineBreak = static_cast<const char *>(std::memchr(start, '\n', available));
        const size_t length = lineBreak != nullptr ? static_cast<size_t>(lineBreak - start) : available;
        const size_t room = kMaxTrackLineBytes - line.size();
        if (length > room) tooLong = true;
        line.append(start, length > room ? room : length);
        // The whole length is consumed even when less was kept, skipping the rest of a long line.
        at_ += length;
        if (lineBreak != nullptr) {
            ++at_;
            break;
        }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

bool BoundedLineReader::readFailed() const { return file_ != nullptr && std::ferror(file_) != 0; }

bool TrackTextReader::nextLine(TrackTextLine &line)
{
    if (!lines_.next(line.text, line.tooLong)) return false;
    line.number = ++number_;
    return true;
}

bool TrackTextReader::nextDataLine(TrackTextLine &line)
{
    while (nextLine(line))
        if (!line.isHeader()) return true;
    return false;
}

}  // namespace trk7700::client
