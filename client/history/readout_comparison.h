#pragma once
// What a readout holds against the logger's previous readout in the history:
// the records new since then, those of that readout no longer on the logger
// (kept in the history), and a span the ring overwrote before anyone read it.
// Each entry's span (records, oldest, newest) lies beside it in a small file,
// so that no earlier entry needs to be decompressed to compare.
#include "history/readout_history.h"
#include "track/record_span.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace trk7700::client {

struct ReadoutComparison {
    enum class Kind {
        firstReadout,        // the history holds no earlier readout of this logger
        serialUnknown,       // the logger's serial number was not to be had: nothing to compare with
        previousUnreadable,  // the previous entry cannot be read (error says why)
        compared,
    } kind = Kind::firstReadout;
    std::string previousEntry;     // "<serial>/<time>" of the previous readout
    std::time_t previousTime = 0;  // when it was made
    std::string error;             // with previousUnreadable
    RecordSpan previous;           // with compared
    size_t newRecords = 0;         // newer than the previous readout's newest record
    size_t goneFromLogger = 0;     // of the previous readout's records: no longer on the logger, kept in the history
    // The ring was full and this readout's oldest record is newer than the
    // previous one's newest: the records between were overwritten unread.
    bool lost = false;
    int64_t lostAfter = -1;   // UTC seconds: the previous readout's newest record
    int64_t lostBefore = -1;  // UTC seconds: this readout's oldest record
};

// The comparison of two spans; newRecords are those of current later than
// previous.newest (the caller counts them in its records).
ReadoutComparison compareSpans(const RecordSpan &previous, const RecordSpan &current, size_t newRecords,
                               bool memoryFull);

// The time of a readout from its entry's name ("<serial>/2026-11-20T09-23-00Z[-2]").
std::optional<std::time_t> entryTime(const std::string &name);

// The newest entry of a logger, when there is one.
std::optional<HistoryEntry> latestEntryOf(uint32_t serialNumber);

// An entry's span: from the file beside it, or, where that is missing, read
// from the entry itself. False (and error) when neither can be read.
// newSincePrevious, when given, learns the records that were new against
// the readout before (kNotCounted when the file beside the entry does not say).
inline constexpr size_t kNotCounted = static_cast<size_t>(-1);
bool entrySpan(const HistoryEntry &entry, RecordSpan &span, std::string &error, size_t *newSincePrevious = nullptr);

// Writes the span, and the records new against the readout before when they
// were counted, beside the entry; false when it cannot (the span is then read
// from the entry when it is needed).
bool keepEntrySpan(const std::string &name, const RecordSpan &span, size_t newSincePrevious = kNotCounted);

// Removes the entry named "<serial>/<time>" (an entry of the history only,
// never a file given by its path) and the span beside it. The next entry of
// the same logger counted its new records against it: that count is
// forgotten, so the next listing compares with the entry before. False,
// with the reason in error, when there is no such entry or it stays.
bool removeHistoryEntry(const std::string &name, std::string &error);

// Every entry's span and its comparison with the entry before it of the same
// logger, oldest first: what `trk7700 history` shows.
struct HistoryEntrySpan {
    HistoryEntry entry;
    bool readable = false;
    std::string error;  // when not readable
    RecordSpan span;
    ReadoutComparison comparison;  // against the entry before of the same logger
};
std::vector<HistoryEntrySpan> historyWithSpans();

}  // namespace trk7700::client
