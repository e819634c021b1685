#pragma once
// The log memory's fill and forecast, and what a readout holds against the
// logger's previous readout in the history, in the command line's words.
#include "history/readout_comparison.h"
#include "readout/readout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trk7700::cli {

// 99942 as "99,942".
std::string groupedNumber(size_t value);
// A size in the units of the window too, a kB 1000 bytes and an MB 10^6:
// "800 bytes", "312.4 kB", "4.5 MB".
std::string byteSize(uintmax_t bytes);
// A moment in the local time zone, the zone named: "2026-11-20 09:23 CET".
std::string localMinute(int64_t utcSeconds);

// "Logger memory: 40.0 % full (99,942 of 249,856 records)" and the forecast.
std::vector<std::string> logMemoryLines(const client::LogMemoryOutcome &memory);
// New, no longer on the logger, lost; or why there is nothing to compare with.
std::vector<std::string> comparisonLines(const client::ReadoutComparison &comparison);
// The history's columns of one entry: "new 800", "lost 2026-...".
std::string comparisonCell(const client::ReadoutComparison &comparison);

}  // namespace trk7700::cli
