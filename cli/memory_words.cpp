/*
 * Turns raw counts, sizes and times into short text, and builds the lines and table cell that
 * describe the logger's memory fill and forecast, and how a readout compares with the previous one
 * in the history. The local helpers hours and seconds feed only the forecast lines. groupedNumber
 * and localMinute serve both the memory lines and the comparison text.
 */
#include "memory_words.h"

#include "system/calendar.h"

#include <cstdio>
#include <ctime>

namespace trk7700::cli {
namespace {

// Under one hour the value is shown in whole minutes (0.5 gives "30 min", 0.999 gives "60 min").
// Under ten hours it gets one decimal (2.34 gives "2.3 h"). Above that it is rounded to whole
// hours (12.6 gives "13 h").
std::string hours(double value)
{
    char shown[32];
    if (value < 1.0)
        std::snprintf(shown, sizeof shown, "%.0f min", value * 60.0);
    else
        std::snprintf(shown, sizeof shown, value < 10.0 ? "%.1f h" : "%.0f h", value);
    return shown;
}

std::string seconds(double value)
{
    char shown[32];
    // A decimal is shown only for a value below ten that is not whole: 2.5 gives "2.5 s", 5.0
    // gives "5 s" and 12.7 gives "13 s".
    std::snprintf(shown, sizeof shown, value < 10.0 && value != static_cast<long>(value) ? "%.1f s" : "%.0f s", value);
    return shown;
}

}  // namespace

std::string groupedNumber(size_t value)
{
    std::string digits = std::to_string(value);
    // Commas are inserted from the right end backwards, so each insertion leaves the earlier
    // positions valid. For "99942" the size is 5, so at starts at 2, giving "99,942"; the next at
    // is -1 and the loop stops. Three digits or fewer get no comma.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

std::string byteSize(uintmax_t bytes)
{
    char text[32];
    // Decimal units are used, switched by the raw byte count. As a result, 999999 bytes shows as
    // "1000.0 kB" rather than "1.0 MB".
    if (bytes >= 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else if (bytes >= 1000)
        std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
    else
        std::snprintf(text, sizeof text, "%ju %s", bytes, bytes == 1 ? "byte" : "bytes");
    return text;
}

std::string localMinute(int64_t utcSeconds)
{
    const std::tm local = client::localCalendarTime(static_cast<std::time_t>(utcSeconds));
    char shown[64];
    // strftime returns 0 when the text does not fit in the buffer, and "?" is shown instead.
    if (std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M %Z", &local) == 0) return "?";
    return shown;
}

std::vector<std::string> logMemoryLines(const client::LogMemoryOutcome &memory)
{
    using Basis = client::MemoryForecast::Basis;
    std::vector<std::string> lines;
    char fill[128];
    std::snprintf(fill, sizeof fill, "Logger memory: %.1f %% full (%s of %s records)", memory.fill.percent(),
                  groupedNumber(memory.fill.used).c_str(), groupedNumber(memory.fill.capacity).c_str());
    lines.push_back(fill);
    const client::MemoryForecast &forecast = memory.forecast;
    // When the logger is overwriting, only the fill line and this notice are given, with no
    // forecast.
    if (forecast.overwriting) {
        lines.push_back("The memory is full: the logger now overwrites its oldest records as it logs. Reading it "
                        "out and erasing it (trk7700 download --erase) keeps them.");
        return lines;
    }
    const std::string pace = seconds(forecast.secondsPerRecord);
    // Basis::none adds no forecast line, so the result is the fill line alone.
    switch (forecast.basis) {
    case Basis::timeInterval:
        lines.push_back("Full after about " + hours(forecast.hoursLeft) + " more logging at one record every " + pace);
        break;
    case Basis::distanceRate:
        lines.push_back("Full after about " + hours(forecast.hoursLeft) + " more logging at the log's recent pace of " +
                        "one record every " + pace + " (the logger logs every " +
                        std::to_string(forecast.distanceMetres) + " m, so the pace follows the speed)");
        break;
    case Basis::recentRate:
        lines.push_back("Full after about " + hours(forecast.hoursLeft) + " more logging at the log's recent pace of " +
                        "one record every " + pace + " (the logging interval is not known here)");
        break;
    case Basis::none: break;
    }
    return lines;
}

std::vector<std::string> comparisonLines(const client::ReadoutComparison &comparison)
{
    using Kind = client::ReadoutComparison::Kind;
    // Every kind except compared is answered with a single sentence, and only compared goes on to
    // count records.
    switch (comparison.kind) {
    case Kind::firstReadout: return {"The first readout of this logger in the history: nothing to compare with."};
    case Kind::serialUnknown:
        return {"Without the logger's serial number there is no earlier readout to compare with."};
    case Kind::previousUnreadable:
        return {"The previous readout " + comparison.previousEntry + " cannot be read (" + comparison.error +
                "): nothing to compare with."};
    case Kind::compared: break;
    }
    std::vector<std::string> lines;
    const std::string when = localMinute(comparison.previousTime);
    lines.push_back("New since the readout of " + when + ": " + groupedNumber(comparison.newRecords) + " records");
    // This line is added only when some records of the previous readout have left the logger.
    if (comparison.goneFromLogger > 0)
        lines.push_back(groupedNumber(comparison.goneFromLogger) +
                        " records of that readout are no longer on the logger; they are kept in the history as " +
                        comparison.previousEntry + ".");
    if (comparison.lost)
        lines.push_back("Lost: the records logged between " + localMinute(comparison.lostAfter) + " and " +
                        localMinute(comparison.lostBefore) +
                        ": the memory was full and the logger overwrote them before they were read. Read out and "
                        "erase the logger more often, or log at a longer interval.");
    return lines;
}

std::string comparisonCell(const client::ReadoutComparison &comparison)
{
    using Kind = client::ReadoutComparison::Kind;
    switch (comparison.kind) {
    case Kind::firstReadout: return "first readout";
    case Kind::serialUnknown: return "-";
    case Kind::previousUnreadable: return "not comparable";
    case Kind::compared: break;
    }
    // The compact form of comparisonLines, with the count and the lost span but no sentences.
    std::string cell = "new " + groupedNumber(comparison.newRecords);
    if (comparison.lost)
        cell += ", lost " + localMinute(comparison.lostAfter) + " to " + localMinute(comparison.lostBefore);
    return cell;
}

}  // namespace trk7700::cli
