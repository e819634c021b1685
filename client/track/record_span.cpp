#include "track/record_span.h"

#include <algorithm>

namespace trk7700::client {
namespace {

// The pace is taken over this many of the newest records.
constexpr size_t kRecentRecords = 1000;
// A longer gap is a stop, not the pace of logging.
constexpr int64_t kLongestLoggingGapSeconds = 600;

}  // namespace

void RecordSpanBuilder::add(const SentenceRecord &record)
{
    ++records_;
    if (const int64_t seconds = record.possible() ? record.utcSeconds() : -1; seconds >= 0) times_.push_back(seconds);
}

RecordSpan RecordSpanBuilder::span() const
{
    RecordSpan span;
    span.records = records_;
    if (!times_.empty()) {
        // The ring is ordered oldest first; a record the logger dated wrongly
        // must not move the ends.
        span.oldest = *std::min_element(times_.begin(), times_.end());
        span.newest = *std::max_element(times_.begin(), times_.end());
    }
    return span;
}

size_t RecordSpanBuilder::recordsAfter(int64_t utcSeconds) const
{
    return static_cast<size_t>(std::count_if(times_.begin(), times_.end(), [&](int64_t t) { return t > utcSeconds; }));
}

double RecordSpanBuilder::recentSecondsPerRecord() const
{
    const size_t from = times_.size() > kRecentRecords ? times_.size() - kRecentRecords : 0;
    int64_t logging = 0;
    size_t gaps = 0;
    for (size_t i = from + 1; i < times_.size(); ++i) {
        const int64_t gap = times_[i] - times_[i - 1];
        if (gap <= 0 || gap > kLongestLoggingGapSeconds) continue;
        logging += gap;
        ++gaps;
    }
    return gaps == 0 ? 0.0 : static_cast<double>(logging) / static_cast<double>(gaps);
}

}  // namespace trk7700::client
