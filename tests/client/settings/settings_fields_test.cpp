// The rules of the settings fields that the window's page and the command
// line's options share: field texts to numbers, the page to the store's
// arguments and back, and a change of some settings on top of those read.
#include "settings/settings_fields.h"
#include "settings/speed_units.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace trk7700::client;

namespace {

// Signed infinity is what leadingNumber gives for a number too large for a double, and it is one
// of the inputs that roundedTo16Bits and minSpeedKnotsFor must turn down.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// As a uint32_t, kNotSet - 4 is 0xFFFFFFFB, the 32-bit two's complement of -5. That is how a
// negative seconds text reaches the store's arguments below.
constexpr uint32_t kNotSet = 0xFFFFFFFF;  // -1 read back, passed on unchanged

// Each field's one rule: digits alone within the field's range, or why not.
TEST(SettingsFieldsTest, EachFieldsRule)
{
    using Refusal = FieldEntry::Refusal;
    // A row pairs a field with its text and the refusal expected. The rows show leading zeros
    // accepted ("0005" gives 5), while a blank, a plus sign or a decimal point gives notANumber. A
    // minus sign followed by digits gives negative, even "-0" whose value would be in range. A
    // digit run far past any integer type gives aboveRange, not an overflow.
    struct Case {
        SettingsField field;
        std::string text;
        Refusal refusal;
        unsigned long value;  // without a refusal
    } cases[] = {
        {SettingsField::timeInterval, "5", Refusal::none, 5},
        {SettingsField::timeInterval, "0005", Refusal::none, 5},
        {SettingsField::timeInterval, "3600", Refusal::none, 3600},
        {SettingsField::timeInterval, "3601", Refusal::aboveRange, 0},
        {SettingsField::timeInterval, "0", Refusal::belowRange, 0},
        {SettingsField::timeInterval, "-5", Refusal::negative, 0},
        {SettingsField::timeInterval, "-", Refusal::notANumber, 0},
        {SettingsField::timeInterval, "", Refusal::notANumber, 0},
        {SettingsField::timeInterval, " 5", Refusal::notANumber, 0},
        {SettingsField::timeInterval, "2.5", Refusal::notANumber, 0},
        {SettingsField::timeInterval, "+5", Refusal::notANumber, 0},
        {SettingsField::timeInterval, "99999999999999999999999", Refusal::aboveRange, 0},
        {SettingsField::distanceInterval, "3000", Refusal::none, 3000},
        {SettingsField::distanceInterval, "3001", Refusal::aboveRange, 0},
        {SettingsField::minSpeed, "0", Refusal::none, 0},
        {SettingsField::minSpeed, "36", Refusal::none, 36},
        {SettingsField::minSpeed, "37", Refusal::aboveRange, 0},
        {SettingsField::minSpeed, "-0", Refusal::negative, 0},
    };
    // Each text is streamed in quotes so that a failing row names its input, blanks and empty text
    // included.
    for (const auto &c : cases) {
        const FieldEntry entry = readField(c.field, c.text);
        EXPECT_EQ(entry.refusal, c.refusal) << '"' << c.text << '"';
        // The value is compared only for accepted texts; for refused entries it is not checked.
        if (c.refusal == Refusal::none) {
            EXPECT_EQ(entry.value, c.value) << '"' << c.text << '"';
        }
    }
}

// leadingNumber reads the longest decimal number after spaces and tabs and ignores the rest. A
// dangling exponent is left unread ("1e+" gives 1). Hexadecimal is not read: "0x10" yields the 0
// before the x. Text with no number yields 0. Overflow yields a signed infinity even when the
// mantissa is tiny ("0.000000001e999"), and underflow yields 0.
TEST(SettingsFieldsTest, LeadingNumberOfAFieldText)
{
    struct Case {
        std::string text;
        double number;
    } cases[] = {
        {"5", 5},
        {"  2.5 s", 2.5},
        {"\t7", 7},
        {"+3", 3},
        {"-40000", -40000},
        {".5", 0.5},
        {"5.", 5},
        {"5.e1", 50},
        {"2.5e-1x", 0.25},
        {"1e3", 1000},
        {"1e", 1},
        {"1e+", 1},
        {"5,5", 5},  // the decimal point only, whatever the language
        {"0x10", 0},
        {".", 0},
        {"-", 0},
        {"abc", 0},
        {"", 0},
        {"   ", 0},
        {"\xc2\xa0"
         "7",
         0},  // a no-break space is no blank
        {"1e300", 1e300},
        {"1e999", kInfinity},
        {"-1e999", -kInfinity},
        {"1" + std::string(400, '0'), kInfinity},
        {"0.000000001e999", kInfinity},
        {"1e-999", 0},
        {"0." + std::string(400, '0') + "1", 0},
        {"1e99999999999999999999999", kInfinity},
    };
    // EXPECT_EQ compares doubles exactly. The infinity rows pass because infinity equals itself.
    for (const auto &c : cases) EXPECT_EQ(leadingNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(SettingsFieldsTest, RoundedTo16BitsHalvesToEven)
{
    struct Case {
        double value;
        std::optional<int16_t> rounded;
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {0.49, 0},
        {32767.4, 32767},
        {32767.5, std::nullopt},
        {-32768.5, -32768},
        {-32768.6, std::nullopt},
        {40000, std::nullopt},
        {kInfinity, std::nullopt},
        {-kInfinity, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(roundedTo16Bits(c.value), c.rounded) << c.value;
}

// Any positive speed gives at least one knot (0.1 km/h gives 1), and speeds of zero or below give
// 0. From there the knots rise in whole steps: 8 gives 5, 10 gives 6, 36 gives 20 and 37 gives 21.
// 472 km/h is the last value that fits a byte at 255; above it, as for infinity and NaN, the
// result is nullopt.
TEST(SettingsFieldsTest, MinimumSpeedSentForKmh)
{
    struct Case {
        double kmh;
        std::optional<uint8_t> knots;
    } cases[] = {{0, 0},
                 {-3, 0},
                 {0.1, 1},
                 {8, 5},
                 {10, 6},
                 {36, 20},
                 {37, 21},
                 {472, 255},
                 {472.2, std::nullopt},
                 {kInfinity, std::nullopt},
                 {std::nan(""), std::nullopt}};
    for (const auto &c : cases) EXPECT_EQ(minSpeedKnotsFor(c.kmh), c.knots) << c.kmh << " km/h";
}

// The ranges the command line checks are the logger's: the fastest minimum
// speed is the most knots it takes, one more is refused by the library.
TEST(SettingsFieldsTest, SpeedRangeEndsAtTheLoggersMost)
{
    // kMinSpeedKmh.most is the 36 that the field rule still accepts, so it maps to 20 knots. The
    // limits 3600 and 3000 are the same as the last accepted rows of the field rules above.
    EXPECT_EQ(minSpeedKnotsFor(static_cast<double>(kMinSpeedKmh.most)), 20);
    EXPECT_EQ(minSpeedKnotsFor(static_cast<double>(kMinSpeedKmh.most + 1)), 21);
    EXPECT_EQ(kMinSpeedKmh.fewest, 0u);
    EXPECT_EQ(kTimeIntervalSeconds.most, 3600u);
    EXPECT_EQ(kDistanceIntervalMetres.most, 3000u);
}

// A read value of -1 means that interval is not set and leaves its text empty. Time mode is chosen
// whenever seconds were read back, even when metres were read as well. Vibration reads as on for 1
// or 2. Tag reads as on only for 1. Zero knots read back leave the knots text empty; otherwise the
// knots are shown as text and as km/h (5 knots show "8", 20 show "36").
TEST(SettingsFieldsTest, PageAfterAReadBack)
{
    // The read values run as seconds, metres, vibration, tag, knots, which is the order the rows
    // give them in.
    struct Case {
        const char *what;
        SettingsRead read;
        bool byTime;
        std::optional<std::string> timeText, distanceText;
        std::string minSpeedText, knotsRead;
        bool vibration, tag;
    } cases[] = {
        {"time mode, 5 knots show as 8 km/h", {60, -1, 2, 1, 5}, true, "60", std::nullopt, "8", "5", true, true},
        // The seconds' field keeps its text in distance mode.
        {"distance mode", {-1, 100, 0, 0, 0}, false, std::nullopt, "100", "0", "", false, false},
        {"tag 2 is off, vibration 1 is on", {-1, 50, 1, 2, 20}, false, std::nullopt, "50", "36", "20", true, false},
        {"1 knot shows as 1 km/h", {5, -1, 0, 1, 1}, true, "5", std::nullopt, "1", "1", false, true},
        {"both intervals read back", {5, 100, 0, 0, 0}, true, "5", "100", "0", "", false, false},
    };
    for (const auto &c : cases) {
        const SettingsPageShown shown = settingsPageFor(c.read);
        EXPECT_EQ(shown.byTime, c.byTime) << c.what;
        EXPECT_EQ(shown.timeText, c.timeText) << c.what;
        EXPECT_EQ(shown.distanceText, c.distanceText) << c.what;
        EXPECT_EQ(shown.minSpeedText, c.minSpeedText) << c.what;
        EXPECT_EQ(shown.minSpeedKnotsRead, c.knotsRead) << c.what;
        EXPECT_EQ(shown.vibration, c.vibration) << c.what;
        EXPECT_EQ(shown.tag, c.tag) << c.what;
    }
}

// Only the chosen mode's interval text is parsed, through leadingNumber and roundedTo16Bits, and
// the other interval is sent as 0. That is why "40000" in the seconds' field passes in distance
// mode. The range is not checked here, so 4000 s pass. On is sent as 2 for vibration and as 1 for
// tag. Refusals are checked in a fixed order, seconds before the speed.
TEST(SettingsFieldsTest, PageToTheStoresArguments)
{
    using Refused = PageStore::Refused;
    // A page row runs as time chosen, distance chosen, seconds text, metres text, km/h text, knots
    // text read back, vibration, tag.
    struct Case {
        const char *what;
        SettingsPage page;
        Refused refused;
        SettingsToStore sent;  // when not refused
    } cases[] = {
        {"untouched speed goes back as read",
         {true, false, "5", "50", "8", "5", true, true},
         Refused::none,
         {5, 0, 2, 1, 5}},
        {"10 km/h typed: 6 knots", {true, false, "5", "50", "10", "", false, false}, Refused::none, {5, 0, 0, 0, 6}},
        {"0 km/h sends none, whatever was read",
         {true, false, "5", "50", "0", "5", false, false},
         Refused::none,
         {5, 0, 0, 0, 0}},
        {"a negative speed sends none",
         {true, false, "5", "50", "-8", "", false, false},
         Refused::none,
         {5, 0, 0, 0, 0}},
        {"distance mode", {false, true, "40000", "120", "0", "", false, true}, Refused::none, {0, 120, 0, 1, 0}},
        {"neither option: both intervals 0",
         {false, false, "5", "50", "0", "", false, false},
         Refused::none,
         {0, 0, 0, 0, 0}},
        {"leading number, halves to even",
         {true, false, "2.5 s", "50", "0", "", false, false},
         Refused::none,
         {2, 0, 0, 0, 0}},
        {"negative seconds are sign-extended",
         {true, false, "-5", "50", "0", "", false, false},
         Refused::none,
         {kNotSet - 4, 0, 0, 0, 0}},
        {"no number: 0 s", {true, false, "bald", "50", "0", "", false, false}, Refused::none, {0, 0, 0, 0, 0}},
        {"4000 s go to the logger, which refuses them",
         {true, false, "4000", "50", "0", "", false, false},
         Refused::none,
         {4000, 0, 0, 0, 0}},
        {"read knots rounded", {true, false, "5", "50", "8", "5.4", false, false}, Refused::none, {5, 0, 0, 0, 5}},
        {"seconds beyond 16 bits", {true, false, "40000", "50", "0", "", false, false}, Refused::timeInterval, {}},
        {"seconds far beyond", {true, false, "1e300", "50", "0", "", false, false}, Refused::timeInterval, {}},
        {"metres below 16 bits", {false, true, "5", "-40000", "0", "", false, false}, Refused::distanceInterval, {}},
        {"km/h beyond a byte of knots", {true, false, "5", "50", "500", "", false, false}, Refused::minSpeedKmh, {}},
        {"km/h far beyond", {true, false, "5", "50", "9e99", "", false, false}, Refused::minSpeedKmh, {}},
        {"knots read beyond a byte",
         {true, false, "5", "50", "8", "300", false, false},
         Refused::minSpeedKnotsRead,
         {}},
        {"the seconds are refused before the speed",
         {true, false, "1e9", "50", "500", "", false, false},
         Refused::timeInterval,
         {}},
    };
    // settingsToStore works on the page alone, with no other input, so every row is independent of
    // the others.
    for (const auto &c : cases) {
        const PageStore store = settingsToStore(c.page);
        EXPECT_EQ(store.refused, c.refused) << c.what;
        // When a refusal is expected, the settings are not compared.
        if (c.refused != Refused::none) continue;
        EXPECT_EQ(store.settings.timeInterval, c.sent.timeInterval) << c.what;
        EXPECT_EQ(store.settings.distanceInterval, c.sent.distanceInterval) << c.what;
        EXPECT_EQ(store.settings.vibration, c.sent.vibration) << c.what;
        EXPECT_EQ(store.settings.tag, c.sent.tag) << c.what;
        EXPECT_EQ(store.settings.minSpeedKnots, c.sent.minSpeedKnots) << c.what;
    }
}

// The command line names what to change; the rest goes back as it was read.
TEST(SettingsFieldsTest, ChangeOnTopOfTheSettingsRead)
{
    // The same two read-backs are reused as the base for most rows: time mode with vibration 2,
    // tag 1 and 5 knots, and distance mode with everything else 0.
    const SettingsRead byTime{5, -1, 2, 1, 5};
    const SettingsRead byDistance{-1, 100, 0, 0, 0};
    // A change row is given as seconds, metres, km/h, tag, vibration. Each item left at nullopt
    // keeps the value read back. Naming one interval sends the other as 0.
    struct Case {
        const char *what;
        SettingsRead current;
        SettingsChange change;
        SettingsToStore sent;
    } cases[] = {
        {"nothing named: as read", byTime, {}, {5, 0, 2, 1, 5}},
        {"distance mode as read", byDistance, {}, {0, 100, 0, 0, 0}},
        {"neither interval read back", {-1, -1, 0, 0, 0}, {}, {0, kNotSet, 0, 0, 0}},
        {"vibration 1 read goes back as on", {5, -1, 1, 0, 0}, {}, {5, 0, 2, 0, 0}},
        {"tag 2 read goes back as off", {5, -1, 0, 2, 0}, {}, {5, 0, 0, 0, 0}},
        {"time given in distance mode",
         byDistance,
         {60, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         {60, 0, 0, 0, 0}},
        {"distance given in time mode",
         byTime,
         {std::nullopt, 200, std::nullopt, std::nullopt, std::nullopt},
         {0, 200, 2, 1, 5}},
        {"8 km/h are sent as 5 knots",
         byDistance,
         {std::nullopt, std::nullopt, 8, std::nullopt, std::nullopt},
         {0, 100, 0, 0, 5}},
        {"10 km/h replace the knots read",
         byTime,
         {std::nullopt, std::nullopt, 10, std::nullopt, std::nullopt},
         {5, 0, 2, 1, 6}},
        {"0 km/h: no minimum speed",
         byTime,
         {std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt},
         {5, 0, 2, 1, 0}},
        {"36 km/h: the most", byTime, {std::nullopt, std::nullopt, 36, std::nullopt, std::nullopt}, {5, 0, 2, 1, 20}},
        {"a speed beyond a byte is refused by the logger",
         byTime,
         {std::nullopt, std::nullopt, 1000, std::nullopt, std::nullopt},
         {5, 0, 2, 1, 255}},
        {"tag off, vibration on",
         byDistance,
         {std::nullopt, std::nullopt, std::nullopt, false, true},
         {0, 100, 2, 0, 0}},
        {"tag on, vibration off", byTime, {std::nullopt, std::nullopt, std::nullopt, true, false}, {5, 0, 0, 1, 5}},
    };
    // The read vibration value 1 is sent as 2, and tag 2 is sent as 0. If neither interval was
    // read, the seconds go as 0 and the -1 metres pass on as kNotSet. 1000 km/h are capped at 255
    // knots rather than refused.
    for (const auto &c : cases) {
        const SettingsToStore sent = changedSettings(c.current, c.change);
        EXPECT_EQ(sent.timeInterval, c.sent.timeInterval) << c.what;
        EXPECT_EQ(sent.distanceInterval, c.sent.distanceInterval) << c.what;
        EXPECT_EQ(sent.vibration, c.sent.vibration) << c.what;
        EXPECT_EQ(sent.tag, c.sent.tag) << c.what;
        EXPECT_EQ(sent.minSpeedKnots, c.sent.minSpeedKnots) << c.what;
    }
}

// What the logger reads back after a store: the interval in force, 50 m
// when neither is set.
TEST(SettingsFieldsTest, ReadBackAfterAStore)
{
    // The interval in force reads back and the other reads as -1. When both are 0, or both are all
    // ones, the read-back gives -1 seconds and 50 metres. Vibration, tag and knots come back as
    // they were stored.
    const struct {
        uint32_t time, distance;
        int32_t readTime, readDistance;
    } cases[] = {{5, 0, 5, -1}, {0, 100, -1, 100}, {0, 0, -1, 50}, {0xFFFFFFFFu, 0xFFFFFFFFu, -1, 50}};
    for (const auto &c : cases) {
        const SettingsRead read = settingsAfterStore(SettingsToStore{c.time, c.distance, 2, 1, 3}, std::nullopt);
        EXPECT_EQ(read.timeInterval, c.readTime) << c.time << " " << c.distance;
        EXPECT_EQ(read.distanceInterval, c.readDistance) << c.time << " " << c.distance;
        EXPECT_EQ(read.vibration, 2);
        EXPECT_EQ(read.tag, 1);
        EXPECT_EQ(read.minSpeedKnots, 3);
    }
}

}  // namespace
