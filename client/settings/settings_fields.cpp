/*
 * Converts logger settings between the values the library reads and stores and the texts of the
 * settings page and command line. readField checks a typed digit string against a field's range;
 * settingsPageFor fills the page from values read, and settingsToStore parses the page back into
 * store arguments. changedSettings merges a change into the settings read, and settingsAfterStore
 * predicts what the logger reads back after a store. leadingNumber parses the number at the front
 * of a text with std::from_chars, and decimalMagnitude decides whether a number beyond a double's
 * range is huge or tiny.
 */
#include "settings/settings_fields.h"

#include "settings/speed_units.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace trk7700::client {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t digitsFrom(std::string_view text, size_t at)
{
    size_t end = at;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end - at;
}

// Decimal places of the first significant digit of an unsigned number text
// ("123.4e5" gives 8, "0.004" gives -2): which side of 1 a value lies on that
// does not fit a double.
long long decimalMagnitude(std::string_view number)
{
    // The whole part ends at the point or, without one, at the exponent: in "12e3" it is "12".
    const size_t point = std::min(number.find('.'), number.find_first_of("eE"));
    const size_t exponentAt = number.find_first_of("eE");
    long long exponent = 0;
    if (exponentAt != std::string_view::npos) {
        size_t at = exponentAt + 1;
        // The one caller keeps an exponent only when digits follow the marker, so a digit or sign
        // is there to read.
        const bool negative = number[at] == '-';
        if (number[at] == '+' || number[at] == '-') ++at;
        // Far beyond any double; more digits change nothing.
        for (; at < number.size() && exponent < 1000000; ++at) exponent = exponent * 10 + (number[at] - '0');
        if (negative) exponent = -exponent;
    }
    const std::string_view mantissa = number.substr(0, exponentAt);
    const size_t first = mantissa.find_first_of("123456789");
    // A mantissa of zeros gets the smallest value, so it counts as below 1.
    if (first == std::string_view::npos) return std::numeric_limits<long long>::min();  // zero
    const size_t wholeDigits = std::min(point, mantissa.size());
    // "0.5e-400" has its first digit right after the point: -(2 - 1 - 1) - 400 gives -400, a value
    // below 1; a result above 0 means 1 or more.
    return first < wholeDigits ? static_cast<long long>(wholeDigits - first) + exponent
                               : -static_cast<long long>(first - wholeDigits - 1) + exponent;
}

// The sign-extended 32-bit argument of a 16-bit interval.
uint32_t intervalArgument(int16_t value) { return static_cast<uint32_t>(int32_t{value}); }

}  // namespace

long shownMinSpeedKmh(uint8_t knots) { return knots == 0 ? 0 : knotsToShownKmh(knots); }

std::optional<uint8_t> minSpeedKnotsFor(double kmh)
{
    // NaN has no knots value.
    if (std::isnan(kmh)) return std::nullopt;
    // kmhToSentKnots would make 0 km/h a speed of 1 knot.
    if (kmh <= 0) return uint8_t{0};
    return kmhToSentKnotsByte(kmh);
}

FieldRange rangeOf(SettingsField field)
{
    switch (field) {
    case SettingsField::timeInterval: return kTimeIntervalSeconds;
    case SettingsField::distanceInterval: return kDistanceIntervalMetres;
    case SettingsField::minSpeed: return kMinSpeedKmh;
    }
    // Reached only by a value outside the enum.
    return kMinSpeedKmh;
}

FieldEntry readField(SettingsField field, std::string_view text)
{
    using Refusal = FieldEntry::Refusal;
    const auto allDigits = [](std::string_view digits) {
        return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    };
    FieldEntry entry{field};
    const FieldRange range = rangeOf(field);
    // "-5" is refused as negative rather than as not a number; "-" alone and "-5a" are not
    // numbers.
    if (text.size() > 1 && text[0] == '-' && allDigits(text.substr(1))) {
        entry.refusal = Refusal::negative;
        return entry;
    }
    // Empty text, spaces, signs and points are all refused here.
    if (!allDigits(text)) {
        entry.refusal = Refusal::notANumber;
        return entry;
    }
    unsigned long value = 0;
    for (const char digit : text) {
        const auto next = static_cast<unsigned long>(digit - '0');
        // Checked before multiplying, so an overlong digit string is refused as above the range
        // rather than wrapping.
        if (value > (std::numeric_limits<unsigned long>::max() - next) / 10) {
            entry.refusal = Refusal::aboveRange;
            return entry;
        }
        value = value * 10 + next;
    }
    // Both limits are inclusive; value is set only for an accepted entry.
    if (value > range.most)
        entry.refusal = Refusal::aboveRange;
    else if (value < range.fewest)
        entry.refusal = Refusal::belowRange;
    else
        entry.value = value;
    return entry;
}

SettingsToStore changedSettings(const SettingsRead &current, const SettingsChange &change)
{
    SettingsToStore store;
    // -1 read back becomes 0xFFFFFFFF, which the library takes as not set too.
    if (logsByTime(current))
        store.timeInterval = static_cast<uint32_t>(current.timeInterval);
    else
        store.distanceInterval = static_cast<uint32_t>(current.distanceInterval);
    // A time change wins when both are given, and the other interval is zeroed so only one mode is
    // sent.
    if (change.timeSeconds) {
        store.timeInterval = *change.timeSeconds;
        store.distanceInterval = 0;
    } else if (change.distanceMetres) {
        store.timeInterval = 0;
        store.distanceInterval = *change.distanceMetres;
    }
    store.minSpeedKnots = current.minSpeedKnots;
    if (change.minSpeedKmh)
        store.minSpeedKnots =
            minSpeedKnotsFor(static_cast<double>(*change.minSpeedKmh)).value_or(std::numeric_limits<uint8_t>::max());
    // Tag and vibration keep what was read unless the change names them.
    store.tag = tagByte(change.tag.value_or(tagOn(current)));
    store.vibration = vibrationByte(change.vibration.value_or(vibrationOn(current)));
    return store;
}

SettingsPageShown settingsPageFor(const SettingsRead &read)
{
    SettingsPageShown shown;
    shown.byTime = logsByTime(read);
    // The other interval's field keeps its text.
    if (shown.byTime) shown.timeText = std::to_string(read.timeInterval);
    // -1 means the distance interval is not set; its field then stays empty.
    if (read.distanceInterval != -1) shown.distanceText = std::to_string(read.distanceInterval);
    shown.minSpeedText = std::to_string(shownMinSpeedKmh(read.minSpeedKnots));
    // Kept so that settingsToStore can send the exact knots back.
    if (read.minSpeedKnots != 0) shown.minSpeedKnotsRead = std::to_string(read.minSpeedKnots);
    shown.vibration = vibrationOn(read);
    shown.tag = tagOn(read);
    return shown;
}

PageStore settingsToStore(const SettingsPage &page)
{
    using Refused = PageStore::Refused;
    PageStore store;
    // Returns a copy carrying the refusal; fields are checked time, distance, then minimum speed,
    // and the first refused one ends the page.
    const auto refuse = [&store](Refused entry) {
        store.refused = entry;
        return store;
    };
    if (page.byTime) {
        // "12.5" rounds to 12 and "40000" is refused; text with no number reads as 0, and "-3" is
        // sign-extended to 0xFFFFFFFD.
        const auto seconds = roundedTo16Bits(leadingNumber(page.timeText));
        if (!seconds) return refuse(Refused::timeInterval);
        store.settings.timeInterval = intervalArgument(*seconds);
    }
    if (page.byDistance) {
        const auto metres = roundedTo16Bits(leadingNumber(page.distanceText));
        if (!metres) return refuse(Refused::distanceInterval);
        store.settings.distanceInterval = intervalArgument(*metres);
    }
    store.settings.vibration = vibrationByte(page.vibration);
    store.settings.tag = tagByte(page.tag);

    const double kmh = leadingNumber(page.minSpeedText);
    // Zero, negative or no number leaves minSpeedKnots as SettingsToStore starts it.
    if (kmh > 0) {
        const double readKnots = leadingNumber(page.minSpeedKnotsRead);
        if (readKnots > 0) {
            // The knots read from the logger, unchanged by the round trip through km/h.
            const double knots = std::nearbyint(readKnots);
            // The negated test also refuses infinity.
            if (!(knots <= std::numeric_limits<uint8_t>::max())) return refuse(Refused::minSpeedKnotsRead);
            store.settings.minSpeedKnots = static_cast<uint8_t>(knots);
        } else {
            const auto knots = minSpeedKnotsFor(kmh);
            if (!knots) return refuse(Refused::minSpeedKmh);
            store.settings.minSpeedKnots = *knots;
        }
    }
    return store;
}

double leadingNumber(std::string_view text)
{
    size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string_view::npos) return 0.0;
    bool negative = false;
    // std::from_chars takes no leading '+', so the sign is read here and applied at the end.
    if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
    const size_t start = at;
    const size_t whole = digitsFrom(text, at);
    at += whole;
    size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = digitsFrom(text, at + 1);
        // "5." is a number, "." alone is none.
        if (whole > 0 || fraction > 0) at += 1 + fraction;
    }
    // "abc" and "-." give 0.
    if (whole == 0 && fraction == 0) return 0.0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponentAt = at + 1;
        if (exponentAt < text.size() && (text[exponentAt] == '+' || text[exponentAt] == '-')) ++exponentAt;
        const size_t exponentDigits = digitsFrom(text, exponentAt);
        // In "5e" or "5e+" the exponent is dropped and "5" alone is parsed.
        if (exponentDigits > 0) at = exponentAt + exponentDigits;
    }
    const std::string_view number = text.substr(start, at - start);
    double value = 0.0;
    const std::errc error = std::from_chars(number.data(), number.data() + number.size(), value).ec;
    // "1e400" has magnitude 401 and becomes infinity, negated for "-1e400"; "1e-400" has magnitude
    // -399 and becomes 0.
    if (error == std::errc::result_out_of_range) {
        // Too small a number is plain 0, without a sign.
        if (decimalMagnitude(number) <= 0) return 0.0;
        value = std::numeric_limits<double>::infinity();
    } else if (error != std::errc{}) {
        return 0.0;
    }
    return negative ? -value : value;
}

std::optional<int16_t> roundedTo16Bits(double value)
{
    // 2.5 gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);  // the default rounding takes halves to even
    // The negated test also refuses NaN and infinities; the range is -32768 to 32767.
    if (!(rounded >= std::numeric_limits<int16_t>::min() && rounded <= std::numeric_limits<int16_t>::max()))
        return std::nullopt;
    return static_cast<int16_t>(rounded);
}

SettingsRead settingsAfterStore(const SettingsToStore &stored, const std::optional<SettingsRead> &before)
{
    // Fields the store does not set keep their earlier values, or the defaults when nothing was
    // read before.
    SettingsRead read = before.value_or(SettingsRead{});
    // A time interval is in force when given; else the distance, and with
    // neither the logger reads back 50 m.
    const bool timeSet = stored.timeInterval != 0 && stored.timeInterval != 0xFFFFFFFFu;
    const bool distanceSet = stored.distanceInterval != 0 && stored.distanceInterval != 0xFFFFFFFFu;
    read.timeInterval = timeSet ? static_cast<int32_t>(stored.timeInterval) : -1;
    read.distanceInterval = timeSet ? -1 : distanceSet ? static_cast<int32_t>(stored.distanceInterval) : 50;
    read.vibration = stored.vibration;
    read.tag = stored.tag;
    read.minSpeedKnots = stored.minSpeedKnots;
    return read;
}

}  // namespace trk7700::client
