#include "readout/nmea_files.h"

#include "system/file_ops.h"
#include "track/track_records.h"
#include "track/track_text.h"

#include <cstdio>
#include <map>
#include <string_view>

namespace trk7700::client {
namespace {

const std::string kLineEnd = "\r\n";

// The mark text becomes part of a file name. One that holds a character no
// file name can hold (the separator, '/' or NUL; the library never writes such
// a mark) gets no file of its own: its lines go to the whole-log file only.
bool canNameFile(const std::string &markText)
{
    return markText.find_first_of(std::string("/\0", 2) + kFolderSeparator) == std::string::npos;
}

// An output file written under its partial name and renamed into place when
// complete. Whatever stood under either name (a planted link, a FIFO) is
// replaced, never written through or waited on.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;
    ~ReplacingFile() { abandon(); }

    bool open(const std::string &path)
    {
        abandon();
        path_ = path;
        failed_ = false;
        file_ = createFreshFile(partialName(path));
        return file_ != nullptr;
    }
    bool isOpen() const { return file_ != nullptr; }
    void write(std::string_view text)
    {
        // An empty sentence's view may hold no pointer at all: fwrite is not given it.
        if (file_ == nullptr || text.empty()) return;
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
    }
    // Closes the file and gives it its real name; false when anything failed.
    bool commit()
    {
        if (file_ == nullptr) return false;
        const bool written = std::fflush(file_) == 0 && !failed_ && std::ferror(file_) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        const std::string partial = partialName(path_);
        std::string error;
        if (written && closed && replaceFile(partial, path_, error)) return true;
        removeFile(partial);
        return false;
    }
    void abandon()
    {
        if (file_ == nullptr) return;
        std::fclose(file_);
        file_ = nullptr;
        removeFile(partialName(path_));
    }

private:
    std::string path_;
    std::FILE *file_ = nullptr;
    bool failed_ = false;
};

}  // namespace

ConversionOutcome convertTrackText(const ReadoutFiles &files, bool perMark)
{
    return convertTrackText(files, ConversionChoices{perMark, -1, nullptr, {}});
}

ConversionOutcome convertTrackText(const ReadoutFiles &files, const ConversionChoices &choices)
{
    const bool perMark = choices.perMark;
    ConversionOutcome outcome;
    RecordAssembler records([&outcome, &choices](const SentenceRecord &r) {
        if (choices.recordTimes != nullptr) choices.recordTimes->add(r);
        if (!r.possible()) {
            ++outcome.impossibleRecords;
        } else if (const int64_t day = sentenceDay(r.rmc); day >= 0) {
            outcome.newestDay = day;
        }
    });
    TrackTextReader in(files.trackText);
    if (!in.isOpen()) {
        outcome.failure = ConversionOutcome::Failure::trackTextMissing;
        outcome.failedPath = files.trackText;
        return outcome;
    }
    auto fail = [&](ConversionOutcome::Failure failure, const std::string &path) {
        outcome.failure = failure;
        outcome.failedPath = path;
        return outcome;
    };
    ReplacingFile nmea;
    if (!nmea.open(files.nmea)) return fail(ConversionOutcome::Failure::nmeaNotWritable, files.nmea);
    ReplacingFile markFile;
    std::string markPath;
    std::string previousMark = kUnmarked;
    std::map<std::string, size_t> markRuns;
    for (TrackTextLine line; in.nextDataLine(line);) {
        if (choices.eachDataLine) choices.eachDataLine(line);
        // No record line is that long: such a line is no record (convert refuses the text).
        if (line.tooLong) continue;
        const std::string mark(line.mark());
        if (mark != previousMark && perMark) {
            if (markFile.isOpen() && !markFile.commit())
                return fail(ConversionOutcome::Failure::markFileNotWritable, markPath);
            if (mark != kUnmarked && canNameFile(mark)) {
                // Each run of a mark keeps its own file, numbered from the second on.
                markPath = files.markFile(mark, ++markRuns[mark]);
                if (!markFile.open(markPath)) return fail(ConversionOutcome::Failure::markFileNotWritable, markPath);
                outcome.markFiles.push_back(markPath);
            }
        }
        // A line is written as it lies in the reader's buffer: a full log has
        // half a million of them.
        std::string_view sentence = line.sentence();
        if (!sentence.empty()) records.add(sentence);
        std::string corrected;
        if (choices.rolloverToday >= 0) {
            corrected = correctWeekRollover(std::string(sentence), choices.rolloverToday);
            if (corrected != sentence) ++outcome.correctedRecords;
            sentence = corrected;
        }
        nmea.write(sentence);
        nmea.write(kLineEnd);
        ++outcome.sentenceLines;
        if (mark != kUnmarked) ++outcome.markedLines;
        if (markFile.isOpen()) {
            markFile.write(sentence);
            markFile.write(kLineEnd);
        }
        previousMark = mark;
    }
    if (markFile.isOpen() && !markFile.commit()) return fail(ConversionOutcome::Failure::markFileNotWritable, markPath);
    if (!nmea.commit()) return fail(ConversionOutcome::Failure::nmeaNotWritable, files.nmea);
    records.finish();
    return outcome;
}

}  // namespace trk7700::client
