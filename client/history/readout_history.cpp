/*
 * Keeps each readout's track text as a gzip entry at history/<serial>/<UTC time>.txt.gz in the
 * user data folder, and brings it back out. Storing is two steps. compressTrackText writes a
 * hidden partial file directly in the history folder; keepCompressed then moves it to the first
 * free time name in the logger's folder, and discardCompressed deletes it instead. keepInHistory
 * chains the two. listHistory lists entries in name order and historyEntryPath resolves a name to
 * a file. decompressTrackText writes the text through a partial file that replaces the target only
 * after the whole stream has been read.
 */
#include "history/readout_history.h"

#include "folder/readout_folder.h"
#include "system/calendar.h"
#include "system/file_ops.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>
#include <zlib.h>

namespace trk7700::client {
namespace {

namespace fs = std::filesystem;

std::string timeName(std::time_t when)
{
    const std::tm utc = utcCalendarTime(when);
    char text[32];
    // Dashes stand in for colons in the time. For example, 09:23:00 UTC on 2026-11-20 gives
    // "2026-11-20T09-23-00Z", the form entryTime parses.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return text;
}

std::string failure(const std::string &path) { return path + ": " + std::strerror(errno); }

}  // namespace

std::string historyFolder() { return inFolder(userDataFolder(), "history"); }

CompressedTrackText compressTrackText(const std::string &trackTextPath,
                                      const std::function<void(const std::string &)> &beforeWriting)
{
    CompressedTrackText compressed;
    // The parent is made before the history folder, and both are owner-only.
    for (const std::string &level : {userDataFolder(), historyFolder()})
        if (!makeOwnerOnlyFolder(level, compressed.error)) return compressed;
    std::FILE *in = openRegularForReading(trackTextPath);
    if (in == nullptr) {
        compressed.error = failure(trackTextPath);
        return compressed;
    }
    // A scratch name of this writer alone (process and a count within it):
    // another run writing at the same time never removes it. No logger's
    // folder lists it.
    static std::atomic<unsigned> writers{0};
    const std::string partial = inFolder(historyFolder(), "." + std::to_string(currentProcessId()) + "-" +
                                                              std::to_string(++writers) + ".txt.gz.partial");
    // The callback receives the scratch path before the file is created.
    if (beforeWriting) beforeWriting(partial);
    const int fd = createFreshFileDescriptor(partial, FileAccess::ownerOnly);
    // gzip's mode string takes the level as a trailing digit; for example, level 9 gives "wb9".
    const std::string mode = "wb" + std::to_string(kHistoryCompressionLevel);
    gzFile out = fd >= 0 ? gzdopen(fd, mode.c_str()) : nullptr;
    if (out == nullptr) {
        compressed.error = failure(partial);
        // Only a file that was actually created is removed; when creation itself failed there is
        // nothing to delete.
        if (fd >= 0) {
            closeFileDescriptor(fd);
            removeFile(partial);
        }
        std::fclose(in);
        return compressed;
    }
    bool written = true;
    std::vector<char> buffer(256 * 1024);
    for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
        written = gzwrite(out, buffer.data(), static_cast<unsigned>(got)) == static_cast<int>(got) && written;
    written = std::ferror(in) == 0 && written;
    std::fclose(in);
    // gzclose flushes the rest of the compressed data, so its result decides success as much as
    // any gzwrite.
    written = gzclose(out) == Z_OK && written;
    if (!written) {
        compressed.error = "cannot write " + partial + " (is the disk full?)";
        removeFile(partial);
        return compressed;
    }
    // Every failure path above has already removed or never created the partial file. partial is
    // therefore set only for a complete file.
    compressed.partial = partial;
    return compressed;
}

std::string keepCompressed(const CompressedTrackText &compressed, uint32_t serialNumber, std::time_t when,
                           std::string &error)
{
    if (!compressed.ok()) {
        error = compressed.error;
        return {};
    }
    const std::string folder = inFolder(historyFolder(), std::to_string(serialNumber));
    if (!makeOwnerOnlyFolder(folder, error)) {
        discardCompressed(compressed);
        return {};
    }
    // The entry takes the first free name; one already there is never replaced.
    const std::string name = timeName(when);
    // Tries the time name, then "-2", "-3" and so on up to "-999". For example, two readouts in
    // the same second become "...Z" and "...Z-2". A failure other than a name being taken ends the
    // search.
    for (int n = 1; n < 1000; ++n) {
        const std::string entry = n == 1 ? name : name + "-" + std::to_string(n);
        bool taken = false;
        if (placeFileExclusively(compressed.partial, inFolder(folder, entry + ".txt.gz"), taken, error))
            return std::to_string(serialNumber) + "/" + entry;
        if (!taken) break;
    }
    // Reached with error empty only when all 999 names were taken.
    if (error.empty()) error = "no free name for the readout in " + folder;
    discardCompressed(compressed);
    return {};
}

void discardCompressed(const CompressedTrackText &compressed)
{
    // A failed compression has no partial file left to remove.
    if (compressed.ok()) removeFile(compressed.partial);
}

std::string keepInHistory(const std::string &trackTextPath, uint32_t serialNumber, std::time_t when, std::string &error,
                          const std::function<void(const std::string &)> &beforeWriting)
{
    return keepCompressed(compressTrackText(trackTextPath, beforeWriting), serialNumber, when, error);
}

std::vector<HistoryEntry> listHistory()
{
    std::vector<HistoryEntry> entries;
    std::error_code ec;
    // Errors are reported through ec, which makes the iteration empty; a missing history folder
    // therefore yields an empty list.
    for (const auto &logger : fs::directory_iterator(historyFolder(), ec)) {
        if (!logger.is_directory()) continue;
        for (const auto &file : fs::directory_iterator(logger.path(), ec)) {
            const std::string fileName = file.path().filename().string();
            // Only ".txt.gz" files are entries; ".span" files sit beside them and are skipped. The
            // entry name drops the suffix.
            if (fileName.size() <= 7 || fileName.compare(fileName.size() - 7, 7, ".txt.gz") != 0) continue;
            entries.push_back({logger.path().filename().string() + "/" + fileName.substr(0, fileName.size() - 7),
                               file.path().string(), static_cast<uint64_t>(file.file_size(ec))});
        }
    }
    // Sorting by name groups entries by serial and orders each serial's fixed-width time names by
    // time. latestEntryOf and historyWithSpans rely on this order.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return entries;
}

std::string historyEntryPath(const std::string &name)
{
    std::error_code ec;
    // Any name containing "..", even inside a file name, gives an empty path.
    if (name.find("..") != std::string::npos) return {};
    const fs::path inHistory = fs::path(historyFolder()) / (name + ".txt.gz");
    if (fs::is_regular_file(inHistory, ec)) return inHistory.string();
    // Otherwise the name itself is accepted as a path, but only if it ends in ".txt.gz" and is a
    // regular file.
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".txt.gz") == 0 && fs::is_regular_file(name, ec))
        return name;
    return {};
}

bool restoreFromHistory(const std::string &name, const std::string &trackTextPath, std::string &error)
{
    const std::string path = historyEntryPath(name);
    if (path.empty()) {
        error = "no history entry " + name + " (see trk7700 history)";
        return false;
    }
    return decompressTrackText(path, trackTextPath, error);
}

bool decompressTrackText(const std::string &compressedPath, const std::string &trackTextPath, std::string &error)
{
    // Opened as a regular file only: a FIFO given as the entry never blocks.
    const int fd = openRegularForReadingDescriptor(compressedPath);
    gzFile in = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
    if (in == nullptr && fd >= 0) closeFileDescriptor(fd);
    const std::string partial = partialName(trackTextPath);
    // The partial file is created only once the input has opened. The target text is touched only
    // by the final replace.
    FILE *out = in != nullptr ? createFreshFile(partial) : nullptr;
    if (in == nullptr || out == nullptr) {
        error = failure(in == nullptr ? compressedPath : partial);
        if (in != nullptr) gzclose(in);
        return false;
    }
    bool ok = true;
    uint64_t total = 0;
    char buffer[65536];
    int got = 0;
    // Ends on end of stream (0), a read error (negative), the size cap, or a failed fwrite.
    while (ok && (got = gzread(in, buffer, sizeof buffer)) > 0) {
        total += static_cast<uint64_t>(got);
        if (total > kMaxTrackTextBytes) {
            error = compressedPath + " holds more than a full log's track text; it is not a readout of the logger";
            ok = false;
            break;
        }
        ok = std::fwrite(buffer, 1, static_cast<size_t>(got), out) == static_cast<size_t>(got);
    }
    // A stream cut short or damaged ends with an error, never with a part of
    // the text taken for the whole.
    int zlibError = Z_OK;
    const char *zlibMessage = gzerror(in, &zlibError);
    // zlib reports Z_BUF_ERROR when the input ends in the middle of the stream; that case gets its
    // own wording.
    if (ok && (got < 0 || zlibError != Z_OK)) {
        error = compressedPath + " is cut short or damaged (" +
                (zlibError == Z_BUF_ERROR ? std::string("the compressed stream ends too early") : zlibMessage) +
                "); nothing was converted";
        ok = false;
    }
    // gzclose's result is checked as well, and it can report damage the reads did not.
    const int closed = gzclose(in);
    if (ok && closed != Z_OK) {
        error = compressedPath + " is cut short or damaged (the compressed stream does not end whole); nothing was "
                                 "converted";
        ok = false;
    }
    // fclose is always called, and a failed final flush makes the copy unusable.
    const bool written = std::fclose(out) == 0;
    std::string replaceError;
    // The target is replaced only when every step succeeded; on failure the existing track text
    // stays as it was.
    if (ok && (!written || !replaceFile(partial, trackTextPath, replaceError)))
        error = "cannot restore " + compressedPath + " into " + trackTextPath, ok = false;
    // The partial file is removed on any failure, so no incomplete text is left beside the target.
    if (!ok) removeFile(partial);
    return ok;
}

}  // namespace trk7700::client
