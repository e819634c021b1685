/*
 * Draws the progress of a download or a phase on a FILE stream. On a terminal, each call rewrites
 * one line in place with a carriage return and an erase-to-end-of-line escape. Otherwise a line is
 * written only when there is something new to say. drawn_ records whether a line was drawn, so
 * finish clears it before the closing words. The clock that elapsedSeconds reads starts when the
 * report is constructed.
 */
#include "progress.h"

namespace trk7700::cli {

ProgressReport::ProgressReport(std::FILE *out, bool terminal)
    : out_(out), terminal_(terminal), start_(std::chrono::steady_clock::now())
{
}

void ProgressReport::bytes(const trk7700::client::DownloadProgress &seen)
{
    using trk7700::client::kLogImageBytes;
    const double left = seen.secondsLeft;
    const std::string leftText = left >= 0 ? formatDuration(left) : "--:--";
    const std::string elapsed = formatDuration(seen.elapsedSeconds);
    if (terminal_) {
        constexpr int kWidth = 30;
        // The bar's filled width is bytes times 30 divided by kLogImageBytes, so half the image
        // gives 15 '#' followed by 15 '.'; resize pads the rest of the 30 with dots.
        const auto filled = static_cast<size_t>(seen.bytes * kWidth / kLogImageBytes);
        std::string bar(filled, '#');
        bar.resize(kWidth, '.');
        // MB and kB of 10^6 and 1000 bytes, as the window counts them.
        std::fprintf(out_, "\r  [%s] %3d%%  %4.1f/%.1f MB  %6.1f kB/s  elapsed %s  left %s \x1b[K", bar.c_str(),
                     seen.percent, static_cast<double>(seen.bytes) / 1e6, static_cast<double>(kLogImageBytes) / 1e6,
                     seen.bytesPerSecond / 1e3, elapsed.c_str(), leftText.c_str());
        drawn_ = true;
    } else {
        // Plain output prints once per tenth: 37% and 39% both give tenth 3 and print "30%" only
        // once. lastPlainTenth_ starts at -1, so the first call always prints, even at 0%.
        const int tenth = seen.percent / 10;
        if (tenth == lastPlainTenth_) return;
        lastPlainTenth_ = tenth;
        std::fprintf(out_, "  %3d%%  %llu of %llu bytes  %.1f kB/s  elapsed %s  left %s\n", tenth * 10,
                     static_cast<unsigned long long>(seen.bytes), static_cast<unsigned long long>(kLogImageBytes),
                     seen.bytesPerSecond / 1e3, elapsed.c_str(), leftText.c_str());
    }
    std::fflush(out_);
}

double ProgressReport::elapsedSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressReport::phase(const std::string &what)
{
    const double elapsed = elapsedSeconds();
    if (terminal_) {
        std::fprintf(out_, "\r  %s  elapsed %s\x1b[K", what.c_str(), formatDuration(elapsed).c_str());
        drawn_ = true;
    } else if (what != lastPhase_) {
        std::fprintf(out_, "  %s\n", what.c_str());
    }
    lastPhase_ = what;
    std::fflush(out_);
}

void ProgressReport::finish(const std::string &closing)
{
    const double elapsed = elapsedSeconds();
    // Clears the redrawn line only when one was drawn, so a report that never drew leaves the line
    // alone; an empty closing adds nothing more after the clearing.
    if (terminal_ && drawn_) std::fprintf(out_, "\r\x1b[K");
    if (!closing.empty()) std::fprintf(out_, "  %s (%s)\n", closing.c_str(), formatDuration(elapsed).c_str());
    std::fflush(out_);
}

}  // namespace trk7700::cli
