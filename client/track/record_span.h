#pragma once
// The records of a log in time: how many there are, the oldest and newest
// record's time, how many are newer than a moment, and the pace at which the
// logger wrote the newest of them.
#include "track/track_records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trk7700::client {

// The log memory holds 249,856 records of 16 bytes.
inline constexpr size_t kLogMemoryRecords = 249856;
// The logger erases ahead of where it writes, so a ring that wrapped never
// shows every slot used: fewer free slots than these count as full.
inline constexpr size_t kFullRingFreeSlots = kLogMemoryRecords / 100;
inline bool ringIsFull(size_t records) { return records + kFullRingFreeSlots >= kLogMemoryRecords; }

struct RecordSpan {
    size_t records = 0;   // one per used slot of the log memory
    int64_t oldest = -1;  // UTC seconds of the oldest dated record; -1 without one
    int64_t newest = -1;  // UTC seconds of the newest dated record; -1 without one
    bool dated() const { return oldest >= 0 && newest >= 0; }
};

// Takes the records in log order (oldest first).
class RecordSpanBuilder {
public:
    void add(const SentenceRecord &record);
    RecordSpan span() const;
    // Dated records later than utcSeconds.
    size_t recordsAfter(int64_t utcSeconds) const;
    // Seconds between two records while the logger logged, over its newest
    // records: gaps longer than a stop (the logger off or standing) are not
    // counted. 0 when there are too few records to tell.
    double recentSecondsPerRecord() const;

private:
    size_t records_ = 0;
    std::vector<int64_t> times_;  // of the dated records, in log order
};

}  // namespace trk7700::client
