#pragma once
// Where the logger was at a moment, from the track's records around it, and
// how far a camera's clock is off, from a photo taken as the mark button was
// pressed. Records come from the figures' reader of the track text.
#include "figures/track_statistics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trk7700::client {

// Between two records at most this far apart a photo is placed unless asked otherwise.
inline constexpr int64_t kDefaultMaxGapSeconds = 5 * 60;

enum class TrackPlacement {
    placed,        // between two records (or on one)
    outsideTrack,  // before the first record or after the last
    inGap,         // between two records further apart than the largest gap
};

struct TrackFix {
    TrackPlacement placement = TrackPlacement::outsideTrack;
    double latitude = 0, longitude = 0;
    std::optional<double> altitudeMetres;  // none when a record around it has none
    int64_t gapSeconds = 0;                // for inGap: the time between the records around it
};

// The records in time order (a stable sort: a log is in order already, an
// edited text may not be).
std::vector<TrackRecord> recordsInTimeOrder(std::vector<TrackRecord> records);

// The position at the moment, linear in time between the two records around
// it when they are at most maxGapSeconds apart; on a record, that record's.
// records in time order.
TrackFix positionAt(const std::vector<TrackRecord> &records, int64_t utcMilliseconds, int64_t maxGapSeconds);

// A run of marks (startsMarkRun): where it starts.
struct MarkRun {
    size_t number = 0;  // from 1, in the order of the track
    int64_t utcSeconds = 0;
    std::string mark;  // the mark column's text
};

std::vector<MarkRun> markRuns(const std::vector<TrackRecord> &records);

struct SyncMark {
    enum class Outcome { found, noMarks, ambiguous } outcome = Outcome::noMarks;
    MarkRun used;                    // the run nearest to the photo's time
    std::optional<MarkRun> rival;    // the next nearest, named when ambiguous
    int64_t offsetMilliseconds = 0;  // the run's time minus the photo's
};

// Two runs are too near to tell apart when the second nearest is less than
// twice as far from the photo's time as the nearest plus this.
inline constexpr int64_t kSyncMarkMarginSeconds = 120;

// The camera's offset from the photo taken as the mark was pressed: the
// nearest run of marks' first record time minus the photo's time.
SyncMark syncMarkOffset(const std::vector<TrackRecord> &records, int64_t photoUtcMilliseconds);

}  // namespace trk7700::client
