/*
 * Checks GGA and RMC sentences for values that can be a position and a time, takes the day and UTC
 * seconds from an RMC's date and time, and moves dates that came 1024 weeks early forward,
 * rewriting the date field and the checksum. RecordAssembler pairs each GGA with the sentence
 * after it and hands the SentenceRecord to its callback, whose possible() and utcSeconds() read
 * the fields through SentenceFields. TrackCutter keeps the previous record's time and local day,
 * so it must see the records in log order. parseDuration turns texts such as "1h30m" into seconds.
 */
#include "track/track_records.h"

#include "system/calendar.h"
#include "track/track_text.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdlib>
#include <cctype>
#include <cstdio>
#include <vector>

namespace trk7700::client {
namespace {

// The digits of text from at, count of them; -1 when they are not all digits.
long digitsAt(std::string_view text, size_t at, size_t count)
{
    // A count of 0 gives 0, not -1; callers pass at least one digit except for an empty fraction,
    // which coordinateIsPossible never asks for.
    if (text.size() < at + count) return -1;
    long value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// hhmmss(.sss)
bool timeIsPossible(std::string_view time)
{
    // Only the first six characters are read, so a fraction such as ".000" after the seconds is
    // neither checked nor needed.
    const long h = digitsAt(time, 0, 2), m = digitsAt(time, 2, 2), s = digitsAt(time, 4, 2);
    return h >= 0 && m >= 0 && s >= 0 && h <= 23 && m <= 59 && s <= 59;
}

// ddmm.mmmm (degreeDigits 2) or dddmm.mmmm (3): minutes below 60, and the
// whole at most limit degrees.
bool coordinateIsPossible(std::string_view value, std::string_view hemisphere, size_t degreeDigits, long limit)
{
    const size_t dot = value.find('.');
    const size_t whole = dot == std::string_view::npos ? value.size() : dot;
    if (whole < degreeDigits + 2 || hemisphere.size() != 1) return false;
    // The degrees are everything before the last two digits of the whole part: "4807.038" gives 48
    // degrees, 07 minutes, fraction 38; degreeDigits only sets the least width.
    const long degrees = digitsAt(value, 0, whole - 2);
    const long minutes = digitsAt(value, whole - 2, 2);
    if (degrees < 0 || minutes < 0 || minutes >= 60) return false;
    long fraction = 0;
    if (dot != std::string_view::npos && dot + 1 < value.size()) {
        fraction = digitsAt(value, dot + 1, value.size() - dot - 1);
        if (fraction < 0) return false;
    }
    // Exactly the limit passes only with nothing after it, so "9000.0000" is possible and
    // "9000.0001" is not; the hemisphere letter itself is not checked.
    return degrees < limit || (degrees == limit && minutes == 0 && fraction == 0);
}

bool isSentence(std::string_view sentence, std::string_view kind)
{
    // The comma after the name keeps "$GPGGAX,..." from counting as GGA.
    return sentence.size() > kind.size() && sentence.substr(0, kind.size()) == kind && sentence[kind.size()] == ',';
}

}  // namespace

SentenceFields::SentenceFields(std::string_view sentence)
{
    const size_t star = sentence.find('*');
    // The checksum is cut off before splitting, so it never joins the last field.
    if (star != std::string_view::npos) sentence = sentence.substr(0, star);
    // One look at each character: fields are a few characters long, too
    // short for a search call per field to pay.
    auto keep = [this, sentence](size_t start, size_t end) {
        // count_ goes on past kKept, so size() tells every field while operator[] gives empty
        // views beyond the kept ones.
        if (count_ < kKept) fields_[count_] = sentence.substr(start, end - start);
        ++count_;
    };
    size_t start = 0;
    for (size_t i = 0; i < sentence.size(); ++i) {
        if (sentence[i] != ',') continue;
        keep(start, i);
        start = i + 1;
    }
    // The text after the last comma is a field too: "a,b," has three fields, and an empty sentence
    // has one empty field.
    keep(start, sentence.size());
}

bool sentenceIsPossible(std::string_view sentence)
{
    const SentenceFields f(sentence);
    if (isSentence(sentence, "$GPGGA"))
        return f.size() > 5 && timeIsPossible(f[1]) && coordinateIsPossible(f[2], f[3], 2, 90) &&
               coordinateIsPossible(f[4], f[5], 3, 180);
    if (isSentence(sentence, "$GPRMC"))
        return f.size() > 9 && timeIsPossible(f[1]) && coordinateIsPossible(f[3], f[4], 2, 90) &&
               coordinateIsPossible(f[5], f[6], 3, 180) && sentenceDay(sentence) >= 0;
    // An empty string lands here as well, which is why possible() also demands one non-empty
    // sentence.
    return true;
}

int64_t sentenceDay(std::string_view sentence)
{
    if (!isSentence(sentence, "$GPRMC")) return -1;
    const SentenceFields f(sentence);
    // The date must be exactly six characters; day 31 passes in any month, and two year digits
    // always mean 2000 to 2099.
    if (f.size() <= 9 || f[9].size() != 6) return -1;
    const long d = digitsAt(f[9], 0, 2), m = digitsAt(f[9], 2, 2), y = digitsAt(f[9], 4, 2);
    if (d < 1 || d > 31 || m < 1 || m > 12 || y < 0) return -1;
    return daysFromCivil(2000 + static_cast<int>(y), static_cast<unsigned>(m), static_cast<unsigned>(d));
}

int64_t utcDay(std::time_t when) { return utcDayOfSeconds(static_cast<int64_t>(when)); }

bool datesLookRolledOver(int64_t newestDay, int64_t today)
{
    // A newestDay of -1 (no date found) never counts as rolled over.
    return newestDay >= 0 && today - newestDay >= kWeekRolloverDays;
}

std::string correctWeekRollover(const std::string &sentence, int64_t today)
{
    const int64_t day = sentenceDay(sentence);
    if (day < 0 || today - day < kWeekRolloverDays) return sentence;
    // The date is field 9: find where it stands.
    size_t at = 0;
    // sentenceDay succeeded, so nine commas stand before the checksum and find never fails here.
    for (int comma = 0; comma < 9; ++comma) at = sentence.find(',', at) + 1;
    const CivilDate later = civilFromDays(day + kWeekRolloverDays);
    char date[32];
    // Each part is held to two digits, so exactly six characters replace the six-character date.
    std::snprintf(date, sizeof date, "%02u%02u%02d", later.day % 100, later.month % 100, later.year % 100);
    std::string corrected = sentence;
    corrected.replace(at, 6, date);
    const size_t star = corrected.find('*');
    if (star != std::string::npos && star + 3 <= corrected.size()) {
        unsigned sum = 0;
        // The checksum is the XOR of the bytes between '$' and '*', written as two uppercase hex
        // digits, only when both digit places are present.
        for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(corrected[i]);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", sum);
        corrected.replace(star + 1, 2, digits);
    }
    return corrected;
}

bool SentenceRecord::possible() const
{
    return (!gga.empty() || !rmc.empty()) && sentenceIsPossible(gga) && sentenceIsPossible(rmc);
}

int64_t SentenceRecord::utcSeconds() const
{
    const int64_t day = sentenceDay(rmc);
    if (day < 0) return -1;
    const SentenceFields f(rmc);
    // sentenceDay succeeded, so this is an RMC with a time field; day 19000 at 123519 gives 19000
    // * 86400 + 45319 = 1641645319.
    const long h = digitsAt(f[1], 0, 2), m = digitsAt(f[1], 2, 2), s = digitsAt(f[1], 4, 2);
    if (h < 0 || m < 0 || s < 0) return -1;
    return day * 86400 + h * 3600 + m * 60 + s;
}

bool startsMarkRun(std::string_view mark, std::string_view markBefore)
{
    // An unmarked line never starts a run, and a repeated mark continues the run before it.
    return mark != kUnmarked && mark != markBefore;
}

void RecordAssembler::add(std::string_view sentence)
{
    if (isSentence(sentence, "$GPGGA")) {
        // A GGA with no sentence after it is handed on alone when the next GGA arrives.
        if (hasPending_) finish();
        pending_.gga.assign(sentence);
        hasPending_ = true;
        return;
    }
    // Any sentence that is not GGA is stored as the RMC and closes the record, so an RMC without a
    // GGA makes a record with empty gga.
    pending_.rmc.assign(sentence);
    hasPending_ = true;
    finish();
}

void RecordAssembler::finish()
{
    if (!hasPending_) return;
    // The callback gets a reference to pending_, good only during the call; finish() must also be
    // called at the end to flush a trailing GGA.
    onRecord_(pending_);
    // Cleared, not replaced: the next record reuses the room.
    pending_.gga.clear();
    pending_.rmc.clear();
    hasPending_ = false;
}

bool TrackCutter::startsNewTrack(int64_t utcSeconds)
{
    // A record without a date neither cuts nor becomes the previous record.
    if (utcSeconds < 0) return false;
    int localDay = -1;
    if (days_) {
        const std::tm t = localCalendarTime(static_cast<std::time_t>(utcSeconds));
        // tm_yday stays below 400, so this number differs for every local day.
        localDay = t.tm_year * 400 + t.tm_yday;
    }
    const bool first = previous_ < 0;
    // Only a gap longer than the limit cuts: with 600 s, records at 1000 and 1600 stay together,
    // 1601 starts a new track.
    const bool cut = !first && ((tripGapSeconds_ > 0 && utcSeconds - previous_ > tripGapSeconds_) ||
                                (days_ && localDay != previousLocalDay_));
    previous_ = utcSeconds;
    previousLocalDay_ = localDay;
    return cut;
}

long parseDuration(const std::string &text)
{
    // Parts of a number (a decimal point allowed) and a unit, the units from
    // days down to seconds, each at most once: "1h30m", "1.5h", "2d", "45s".
    struct Unit {
        const char *name;
        long seconds;
    };
    // "min" stands before "m" so that "90min" is not read as "90m" followed by "in".
    static const Unit kUnits[] = {{"d", 86400}, {"h", 3600}, {"min", 60}, {"m", 60}, {"s", 1}};
    constexpr size_t kMostDigits = 9;
    double total = 0;
    int lastRank = -1;
    size_t at = 0;
    while (at < text.size()) {
        double value = 0;
        const size_t start = at;
        // At most nine digits: a tenth is left over, is no unit, and rejects the text.
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < kMostDigits)
            value = value * 10 + (text[at++] - '0');
        if (at == start) return -1;
        if (at < text.size() && text[at] == '.') {
            const size_t fraction = ++at;
            for (double scale = 0.1; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
                 ++at, scale /= 10)
                value += (text[at] - '0') * scale;
            // A point needs one to nine digits after it: "1." is rejected.
            if (at == fraction || at - fraction > kMostDigits) return -1;
        }
        if (at == text.size()) {
            // A bare number counts as minutes, alone.
            if (start != 0) return -1;
            total = value * 60;
            break;
        }
        int rank = -1;
        for (int u = 0; u < static_cast<int>(std::size(kUnits)) && rank < 0; ++u)
            if (text.compare(at, std::strlen(kUnits[u].name), kUnits[u].name) == 0) rank = u;
        if (rank < 0) return -1;
        // "min" and "m" are the same unit.
        const int order = rank >= 3 ? rank - 1 : rank;
        if (order <= lastRank) return -1;
        lastRank = order;
        at += std::strlen(kUnits[rank].name);
        total += value * static_cast<double>(kUnits[rank].seconds);
    }
    const double seconds = std::round(total);
    // "1.5h" gives 5400; "0.4s" rounds to 0 and is rejected.
    if (seconds < 1 || seconds > 366.0 * 86400) return -1;
    return static_cast<long>(seconds);
}

}  // namespace trk7700::client
