#pragma once
// The readout's NMEA files made from the library's track text: the whole-log
// NMEA file and one file per run of marked records, each written whole or
// not at all.
#include "folder/readout_folder.h"
#include "track/record_span.h"
#include "track/track_text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace trk7700::client {

struct ConversionOutcome {
    enum class Failure { none, trackTextMissing, nmeaNotWritable, markFileNotWritable } failure = Failure::none;
    std::string failedPath;              // the file concerned, when failure is set
    size_t sentenceLines = 0;            // data lines written to the whole-log NMEA file
    size_t markedLines = 0;              // of them, lines with a mark
    std::vector<std::string> markFiles;  // mark files created, in order, one for each run of a mark
    size_t impossibleRecords = 0;        // records whose values cannot be a position and a time
    int64_t newestDay = -1;              // UTC day (since 1970) of the newest possible record, as the logger dated it
    size_t correctedRecords = 0;         // records whose date was moved on by 1024 weeks
    bool ok() const { return failure == Failure::none; }
};

// Reads the track text, skips its two header lines, writes every data line
// without its 4-character mark column to the whole-log NMEA file and, with
// perMark, each run of equally marked lines to a file of its own (a mark that
// comes back later gets a numbered file beside the earlier run's). Lines end
// in CR LF.
ConversionOutcome convertTrackText(const ReadoutFiles &files, bool perMark);

struct ConversionChoices {
    bool perMark = false;
    // Today's UTC day (since 1970) to correct the GPS week rollover: records
    // dated at least 1024 weeks before it are moved on by 1024 weeks in the
    // NMEA and mark files. -1 keeps the dates as the logger gave them.
    int64_t rolloverToday = -1;
    // Learns every record, as the logger dated it, when given.
    RecordSpanBuilder *recordTimes = nullptr;
    // Learns every data line as read, when given: the later steps take the
    // records from this one pass over the text.
    std::function<void(const TrackTextLine &)> eachDataLine;
};
ConversionOutcome convertTrackText(const ReadoutFiles &files, const ConversionChoices &choices);

}  // namespace trk7700::client
