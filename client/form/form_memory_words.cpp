/*
 * Turns the log memory's outcome and the comparison with an earlier readout into the window's
 * German words. Numbers are grouped with dots, decimals use a comma, durations come in minutes,
 * hours or seconds, and moments are given in local time with the zone. memoryWords joins fill and
 * forecast. comparisonWords names new, gone and lost records. memoryWarning chooses the box,
 * putting lost records before a nearly full memory.
 */
#include "form_memory_words.h"

#include "system/calendar.h"

#include <cstdio>
#include <ctime>

namespace trk7700::form {
namespace {

// 99942 as "99.942".
std::string grouped(size_t value)
{
    std::string digits = std::to_string(value);
    // Dots go in from the right every three digits, and the loop stops before the front. For
    // example, 1234567 gets dots at 4 and then 1, giving "1.234.567"; 999 gets none.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ".");
    return digits;
}

// One decimal with a comma: "40,0".
std::string decimal(double value, const char *format)
{
    // snprintf formats the value, and then every point becomes a comma, so 40.04 with "%.1f" gives
    // "40,0".
    char shown[32];
    std::snprintf(shown, sizeof shown, format, value);
    std::string text = shown;
    for (char &c : text)
        if (c == '.') c = ',';
    return text;
}

std::string hours(double value)
{
    // Below one hour the value is shown in whole minutes (0.5 gives "30 min"). Below ten hours it
    // gets one decimal (2.34 gives "2,3 h"), and above that whole hours (208 gives "208 h").
    if (value < 1.0) return decimal(value * 60.0, "%.0f") + " min";
    return decimal(value, value < 10.0 ? "%.1f" : "%.0f") + " h";
}

std::string seconds(double value)
{
    // A decimal appears only for a fraction below ten: 2.5 gives "2,5 s", 5.0 gives "5 s", 12.7
    // gives "13 s".
    return decimal(value, value < 10.0 && value != static_cast<long>(value) ? "%.1f" : "%.0f") + " s";
}

// A moment in the local time zone, the zone named.
std::string localMinute(int64_t utcSeconds)
{
    const std::tm local = client::localCalendarTime(static_cast<std::time_t>(utcSeconds));
    char shown[64];
    // strftime returns 0 when the text does not fit or is empty, and the moment is then shown as
    // "?".
    if (std::strftime(shown, sizeof shown, "%d.%m.%Y %H:%M %Z", &local) == 0) return "?";
    return shown;
}

}  // namespace

std::string groupedNumber(size_t value) { return grouped(value); }
std::string localMinuteWords(int64_t utcSeconds) { return localMinute(utcSeconds); }

std::string memoryWords(const client::LogMemoryOutcome &memory)
{
    using Basis = client::MemoryForecast::Basis;
    std::string words = text(TextId::memoryFill, {decimal(memory.fill.percent(), "%.1f"), grouped(memory.fill.used),
                                                  grouped(memory.fill.capacity)});
    const client::MemoryForecast &forecast = memory.forecast;
    std::string more;
    // An overwriting memory gets no forecast. Otherwise the basis chooses the sentence, and
    // Basis::none adds nothing, so the fill words stand alone.
    if (forecast.overwriting) {
        more = text(TextId::memoryOverwriting);
    } else {
        const std::string left = hours(forecast.hoursLeft), pace = seconds(forecast.secondsPerRecord);
        switch (forecast.basis) {
        case Basis::timeInterval: more = text(TextId::memoryFullAfter, {left, pace}); break;
        case Basis::distanceRate:
            more = text(TextId::memoryFullAfterByDistance, {left, pace, std::to_string(forecast.distanceMetres)});
            break;
        case Basis::recentRate: more = text(TextId::memoryFullAfterAtRecentPace, {left, pace}); break;
        case Basis::none: break;
        }
    }
    return more.empty() ? words : words + ", " + more;
}

std::string comparisonWords(const client::ReadoutComparison &comparison)
{
    using Kind = client::ReadoutComparison::Kind;
    switch (comparison.kind) {
    case Kind::firstReadout: return text(TextId::firstReadoutOfLogger);
    case Kind::serialUnknown: return text(TextId::noComparisonWithoutSerial);
    case Kind::previousUnreadable:
        return text(TextId::previousReadoutUnreadable, {comparison.previousEntry, comparison.error});
    case Kind::compared: break;
    }
    // Reached only for Kind::compared. The gone and lost parts are added only when present, each
    // after a middle dot.
    std::string words =
        text(TextId::newSinceReadout, {grouped(comparison.newRecords), localMinute(comparison.previousTime)});
    if (comparison.goneFromLogger > 0)
        words += " · " + text(TextId::goneFromLogger, {grouped(comparison.goneFromLogger), comparison.previousEntry});
    if (comparison.lost)
        words +=
            " · " + text(TextId::lostSpan, {localMinute(comparison.lostAfter), localMinute(comparison.lostBefore)});
    return words;
}

std::optional<Message> memoryWarning(const std::optional<client::LogMemoryOutcome> &memory,
                                     const client::ReadoutComparison *comparison)
{
    // Lost records take precedence over a nearly full memory; both boxes carry the same advice.
    if (comparison != nullptr && comparison->lost)
        return Message{TextId::recordsLost,
                       {localMinute(comparison->lostAfter), localMinute(comparison->lostBefore)},
                       text(TextId::memoryAdvice)};
    if (memory && memory->fill.nearlyFull())
        return Message{TextId::memoryNearlyFull, {decimal(memory->fill.percent(), "%.1f")}, text(TextId::memoryAdvice)};
    return std::nullopt;
}

}  // namespace trk7700::form
