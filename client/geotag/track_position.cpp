/*
 * Finds positions on a track for given moments and estimates a camera's clock error from mark
 * runs. positionAt binary-searches records already put in order by recordsInTimeOrder and
 * interpolates between the pair around the moment. syncMarkOffset ranks the runs from markRuns by
 * distance to a photo's time and takes the nearest one for the offset, flagging a close runner-up.
 */
#include "geotag/track_position.h"

#include <algorithm>
#include <cstdlib>

namespace trk7700::client {

std::vector<TrackRecord> recordsInTimeOrder(std::vector<TrackRecord> records)
{
    // Stable, so records with the same second keep their order from the log.
    std::stable_sort(records.begin(), records.end(),
                     [](const TrackRecord &a, const TrackRecord &b) { return a.utcSeconds < b.utcSeconds; });
    return records;
}

TrackFix positionAt(const std::vector<TrackRecord> &records, int64_t utcMilliseconds, int64_t maxGapSeconds)
{
    TrackFix fix;
    if (records.empty()) return fix;
    // The first record later than the moment.
    const auto after = std::upper_bound(records.begin(), records.end(), utcMilliseconds,
                                        [](int64_t when, const TrackRecord &r) { return when < r.utcSeconds * 1000; });
    if (after == records.begin()) return fix;
    const TrackRecord &before = *(after - 1);
    // A moment exactly on the preceding record takes that record's position; this is the only way
    // a moment at the last record is placed.
    if (before.utcSeconds * 1000 == utcMilliseconds) {
        fix.placement = TrackPlacement::placed;
        fix.latitude = before.latitude;
        fix.longitude = before.longitude;
        fix.altitudeMetres = before.altitudeMetres;
        return fix;
    }
    if (after == records.end()) return fix;
    // A gap exactly maxGapSeconds long is still interpolated; here it is at least one second,
    // since the moment lies strictly between the two records.
    const int64_t gap = after->utcSeconds - before.utcSeconds;
    if (gap > maxGapSeconds) {
        fix.placement = TrackPlacement::inGap;
        fix.gapSeconds = gap;
        return fix;
    }
    // share is the fraction of the way from before to after: records at 100 s and 110 s and a
    // moment of 103,500 ms give 0.35.
    const double share = static_cast<double>(utcMilliseconds - before.utcSeconds * 1000) / (gap * 1000.0);
    fix.placement = TrackPlacement::placed;
    fix.latitude = before.latitude + (after->latitude - before.latitude) * share;
    // Across the date line the shorter way round.
    double step = after->longitude - before.longitude;
    // From 179.5 to -179.5 the raw step of -359 becomes +1, so halfway gives 180.0; a sum past
    // ±180 is wrapped back into range below.
    if (step > 180) step -= 360;
    if (step < -180) step += 360;
    fix.longitude = before.longitude + step * share;
    if (fix.longitude > 180) fix.longitude -= 360;
    if (fix.longitude < -180) fix.longitude += 360;
    // Altitude is interpolated only when both records have one; otherwise the fix has none.
    if (before.altitudeMetres && after->altitudeMetres)
        fix.altitudeMetres = *before.altitudeMetres + (*after->altitudeMetres - *before.altitudeMetres) * share;
    return fix;
}

std::vector<MarkRun> markRuns(const std::vector<TrackRecord> &records)
{
    std::vector<MarkRun> runs;
    for (size_t i = 0; i < records.size(); ++i)
        if (startsMarkRun(records, i)) runs.push_back({runs.size() + 1, records[i].utcSeconds, records[i].mark});
    return runs;
}

SyncMark syncMarkOffset(const std::vector<TrackRecord> &records, int64_t photoUtcMilliseconds)
{
    SyncMark sync;
    const auto runs = markRuns(records);
    if (runs.empty()) return sync;
    const auto distance = [&](const MarkRun &run) { return std::llabs(run.utcSeconds * 1000 - photoUtcMilliseconds); };
    std::vector<MarkRun> byDistance = runs;
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [&](const MarkRun &a, const MarkRun &b) { return distance(a) < distance(b); });
    sync.outcome = SyncMark::Outcome::found;
    sync.used = byDistance[0];
    sync.offsetMilliseconds = sync.used.utcSeconds * 1000 - photoUtcMilliseconds;
    if (byDistance.size() > 1) {
        sync.rival = byDistance[1];
        // Nearest 60 s away and next 230 s away: 230,000 < 2 * 60,000 + 120,000, so ambiguous; at
        // 250 s it stays found. Either way the offset and rival are filled in.
        if (distance(byDistance[1]) < 2 * distance(byDistance[0]) + kSyncMarkMarginSeconds * 1000)
            sync.outcome = SyncMark::Outcome::ambiguous;
    }
    return sync;
}

}  // namespace trk7700::client
