/*
 * Turns the size of the raw log file that the library fills during a download into progress.
 * rawLogFile fixes that file's absolute path once, DownloadWatcher::look measures its size, and
 * see() maps the size to a phase, a percent, a mean rate and the time left. The watcher remembers
 * whether the file has ever been seen, so a missing file reads as waiting before it appears and as
 * writing the text after it is gone. formatDuration words a duration for either front end.
 */
#include "readout/readout_progress.h"

#include "system/file_ops.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace trk7700::client {
namespace {

// Below this the rate is mostly the handshake's delay.
constexpr double kShortestMeasure = 0.2;

double meanRate(uint64_t done, double elapsedSeconds)
{
    // Under 0.2 s the rate is 0, which makes estimateSecondsLeft answer -1 rather than a wild
    // figure.
    return elapsedSeconds >= kShortestMeasure ? static_cast<double>(done) / elapsedSeconds : 0.0;
}

}  // namespace

std::string rawLogFile(const ReadoutFiles &files)
{
    // The library's work folder is the text file's path up to its last separator.
    const std::string &text = files.trackText;
    // "a/b/track.txt" gives "a/b/"; without any separator, npos + 1 wraps to 0 and the folder is
    // empty, so the name is resolved against the current directory.
    const std::string folder = text.substr(0, text.rfind(kFolderSeparator) + 1);
    std::error_code error;
    const auto absolute = std::filesystem::absolute(folder + kRawLogFileName, error);
    // When the path cannot be made absolute, the relative one is kept.
    return error ? folder + kRawLogFileName : absolute.string();
}

std::string formatDuration(double seconds)
{
    // The negated test also turns NaN into 0.
    if (!(seconds > 0)) seconds = 0;
    // Rounds to the nearest second: 3725.6 gives 3726, shown as "1:02:06"; 59.5 gives 60, shown as
    // "1:00".
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

double estimateSecondsLeft(uint64_t done, uint64_t total, double elapsedSeconds)
{
    const double rate = meanRate(done, elapsedSeconds);
    if (!(rate > 0)) return -1.0;
    // min() keeps the unsigned subtraction from wrapping when done exceeds total.
    return static_cast<double>(total - std::min(done, total)) / rate;
}

DownloadWatcher::DownloadWatcher(const ReadoutFiles &files) : rawFile_(rawLogFile(files)) {}

DownloadProgress DownloadWatcher::look(double elapsedSeconds)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(rawFile_, error);
    return see(elapsedSeconds, error ? std::nullopt : std::optional<uint64_t>(size));
}

DownloadProgress DownloadWatcher::see(double elapsedSeconds, std::optional<uint64_t> rawFileSize)
{
    DownloadProgress progress;
    progress.elapsedSeconds = elapsedSeconds;
    // A file not seen yet leaves the default phase, waitingForLogger, with no bytes.
    if (!rawFileSize) {
        // Gone after it was there: the library has ordered the records and
        // removed it while it writes the text.
        if (rawFileSeen_) {
            progress.phase = DownloadPhase::writingText;
            progress.bytes = kLogImageBytes;
            progress.percent = 100;
        }
        return progress;
    }
    rawFileSeen_ = true;
    // Clamped so percent never exceeds 100; 1998848 bytes give 50.
    progress.bytes = std::min(*rawFileSize, kLogImageBytes);
    progress.percent = static_cast<int>(progress.bytes * 100 / kLogImageBytes);
    progress.bytesPerSecond = meanRate(progress.bytes, elapsedSeconds);
    progress.secondsLeft = estimateSecondsLeft(progress.bytes, kLogImageBytes, elapsedSeconds);
    // A full file means every byte is in and the library is ordering the records.
    progress.phase = progress.bytes < kLogImageBytes ? DownloadPhase::receiving : DownloadPhase::ordering;
    return progress;
}

}  // namespace trk7700::client
