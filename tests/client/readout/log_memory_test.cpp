// The log memory's fill and forecast: how full the ring is and how many
// hours of logging are left, for a time interval, a distance interval (by
// the log's own pace) and a logger whose settings could not be read.
#include "readout/log_memory.h"
#include "track/record_span.h"

#include <gtest/gtest.h>

using namespace trk7700;

namespace {

using Basis = client::MemoryForecast::Basis;

client::SettingsRead byTime(int32_t seconds) { return client::SettingsRead{seconds, -1, 0, 1, 0}; }
client::SettingsRead byDistance(int32_t metres) { return client::SettingsRead{-1, metres, 0, 1, 0}; }

TEST(LogMemory, FillAndForecast)
{
    const struct {
        const char *name;
        size_t used;
        std::optional<client::SettingsRead> settings;
        double recentPace;
        double percent;
        bool nearlyFull;
        Basis basis;
        double secondsPerRecord;
        double hoursLeft;
        bool overwriting;
    } rows[] = {
        {"empty at 5 s", 0, byTime(5), 0, 0.0, false, Basis::timeInterval, 5, 347.0, false},
        {"40 % at 5 s", 99942, byTime(5), 3, 40.0, false, Basis::timeInterval, 5, 208.2, false},
        {"90 % at 1 s", 224871, byTime(1), 0, 90.0, true, Basis::timeInterval, 1, 6.9, false},
        {"by 50 m: the recent pace", 99942, byDistance(50), 12, 40.0, false, Basis::distanceRate, 12, 499.7, false},
        {"settings unread: the recent pace", 99942, std::nullopt, 4, 40.0, false, Basis::recentRate, 4, 166.6, false},
        {"neither settings nor pace", 10, std::nullopt, 0, 0.0, false, Basis::none, 0, 0, false},
        {"by distance without a pace", 10, byDistance(50), 0, 0.0, false, Basis::none, 0, 0, false},
        {"full ring", client::kLogMemoryRecords, byTime(5), 5, 100.0, true, Basis::timeInterval, 5, 0, true},
        {"wrapped ring: the slots erased ahead are no room", client::kLogMemoryRecords - 256, byTime(5), 5, 99.9, true,
         Basis::timeInterval, 5, 0, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const client::MemoryFill fill{row.used};
        EXPECT_NEAR(fill.percent(), row.percent, 0.05);
        EXPECT_EQ(fill.nearlyFull(), row.nearlyFull);
        const client::MemoryForecast forecast = client::forecastMemory(fill, row.settings, row.recentPace);
        EXPECT_EQ(forecast.basis, row.basis);
        EXPECT_DOUBLE_EQ(forecast.secondsPerRecord, row.secondsPerRecord);
        EXPECT_NEAR(forecast.hoursLeft, row.hoursLeft, 0.05);
        EXPECT_EQ(forecast.overwriting, row.overwriting);
        if (row.basis == Basis::distanceRate) {
            EXPECT_EQ(forecast.distanceMetres, 50);
        }
    }
}

// One record as the track text holds it, at a second of 20 November 2026.
client::SentenceRecord recordAt(int hour, int minute, int second)
{
    char time[16];
    std::snprintf(time, sizeof time, "%02d%02d%02d.000", hour, minute, second);
    client::SentenceRecord r;
    r.gga = std::string("$GPGGA,") + time + ",4807.0380,N,01131.0000,E,1,08,00.0,545.0,M,00.0,M,,*00";
    r.rmc = std::string("$GPRMC,") + time + ",A,4807.0380,N,01131.0000,E,000.0,000.0,201126,,,A*00";
    return r;
}

TEST(RecordSpan, CountsSpansAndTheRecentPaceWithoutStops)
{
    client::RecordSpanBuilder builder;
    // Every 4 s for a minute, a stop of an hour, then every 2 s for a minute.
    for (int s = 0; s < 60; s += 4) builder.add(recordAt(9, 0, s));
    for (int s = 0; s < 60; s += 2) builder.add(recordAt(10, 1, s));
    const client::RecordSpan span = builder.span();
    EXPECT_EQ(span.records, 45u);
    ASSERT_TRUE(span.dated());
    EXPECT_EQ(span.newest - span.oldest, 3600 + 60 + 58);
    EXPECT_EQ(builder.recordsAfter(span.oldest + 60), 30u);
    // (14 gaps of 4 s and 29 of 2 s) / 43; the hour's stop does not count.
    EXPECT_NEAR(builder.recentSecondsPerRecord(), (14 * 4 + 29 * 2) / 43.0, 1e-9);
    EXPECT_EQ(client::RecordSpanBuilder().recentSecondsPerRecord(), 0.0);
}

}  // namespace
