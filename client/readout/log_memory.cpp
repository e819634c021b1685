/*
 * Measures how full the log memory is and forecasts the hours until the ring overwrites, pacing by
 * the logger's time interval or else the log's recent pace.
 */
#include "readout/log_memory.h"

namespace trk7700::client {

double MemoryFill::percent() const
{
    return capacity == 0 ? 0.0 : 100.0 * static_cast<double>(used) / static_cast<double>(capacity);
}

MemoryForecast forecastMemory(const MemoryFill &fill, const std::optional<SettingsRead> &settings,
                              double recentSecondsPerRecord)
{
    MemoryForecast forecast;
    forecast.overwriting = fill.full();
    // The held time interval comes first; otherwise the recent pace is used, and with neither the
    // basis stays none and hoursLeft stays 0.
    if (settings && logsByTime(*settings) && settings->timeInterval > 0) {
        forecast.basis = MemoryForecast::Basis::timeInterval;
        forecast.secondsPerRecord = settings->timeInterval;
    } else if (recentSecondsPerRecord > 0) {
        forecast.basis = settings ? MemoryForecast::Basis::distanceRate : MemoryForecast::Basis::recentRate;
        if (settings) forecast.distanceMetres = settings->distanceInterval;
        forecast.secondsPerRecord = recentSecondsPerRecord;
    }
    if (!forecast.overwriting && forecast.basis != MemoryForecast::Basis::none) {
        // Guards against used exceeding capacity; e.g. 1000 free records at 5 s give about 1.39
        // hours.
        const size_t free = fill.capacity > fill.used ? fill.capacity - fill.used : 0;
        forecast.hoursLeft = static_cast<double>(free) * forecast.secondsPerRecord / 3600.0;
    }
    return forecast;
}

}  // namespace trk7700::client
