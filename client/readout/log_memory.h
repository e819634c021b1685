#pragma once
// How full the logger's log memory is after a readout, and how long it can
// still log before its ring overwrites the oldest records: facts only, each
// front end words them.
#include "settings/settings_fields.h"
#include "track/record_span.h"

#include <cstddef>
#include <optional>

namespace trk7700::client {

// From here on the window warns.
inline constexpr double kNearlyFullPercent = 90.0;

struct MemoryFill {
    size_t used = 0;  // records of the readout
    size_t capacity = kLogMemoryRecords;
    double percent() const;
    bool full() const { return used + kFullRingFreeSlots >= capacity; }
    bool nearlyFull() const { return full() || percent() >= kNearlyFullPercent; }
};

struct MemoryForecast {
    enum class Basis {
        timeInterval,  // the time interval the logger holds
        distanceRate,  // logs by distance: the log's own recent pace
        recentRate,    // the interval was not to be had: the log's own recent pace
        none,          // neither: too few records to tell a pace
    } basis = Basis::none;
    double secondsPerRecord = 0;  // the pace of the forecast
    int32_t distanceMetres = -1;  // with distanceRate
    double hoursLeft = 0;         // of logging until the ring is full; 0 when it is
    bool overwriting = false;     // full already: each new record takes the oldest one's place
};

// The forecast from the settings read back (none when they could not be
// read) and the log's own recent pace (0 when unknown).
MemoryForecast forecastMemory(const MemoryFill &fill, const std::optional<SettingsRead> &settings,
                              double recentSecondsPerRecord);

}  // namespace trk7700::client
