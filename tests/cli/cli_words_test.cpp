// The command line's words: durations as people write them, dates in ISO,
// "1 knot", sizes in kB and MB as the window gives them, help that offers a
// command's own options only, an erase that warns about the unread log, and
// the history that shows each entry's span and removes one after asking.
#include "history/readout_comparison.h"
#include "history/readout_history.h"
#include "support/command_line.h"
#include "support/crafted_track.h"
#include "support/device_fixture.h"
#include "support/in_utc.h"

#include <filesystem>
#include <regex>

using namespace trk7700;
using namespace trk7700::testing;
namespace fs = std::filesystem;

namespace {

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Builds options for a run that acts as a terminal session and types answer at the prompt. Without
// terminal set, the cases below show the command asking for --yes instead of prompting.
CommandOptions answering(const std::string &answer)
{
    CommandOptions options;
    options.terminal = true;
    options.answer = answer;
    return options;
}

// Two trips 70 minutes apart.
const std::vector<CraftedRecord> kTwoTrips = {
    {48.10, 11.50, 20, 8, 0, 0, 10},  {48.11, 11.51, 20, 8, 1, 0, 10},  {48.12, 11.52, 20, 8, 2, 0, 10},
    {48.20, 11.60, 20, 9, 12, 0, 20}, {48.21, 11.61, 20, 9, 13, 0, 20},
};

class CommandLineWordsTest : public DeviceTest {
protected:
    // Runs the command line in the fixture's folder, so relative paths and any files the run makes
    // land there.
    CommandRun run(const std::vector<std::string> &arguments, const CommandOptions &options = {})
    {
        return runCommand(dir.path(), arguments, options);
    }

    // Keeps the track text in the history the command line reads (the test's
    // own), as a readout of the logger at when would.
    std::string keep(const std::string &trackText, std::time_t when)
    {
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        // The data folder is set just above, before any entry is kept, so this call and the
        // history command use the same place under dir/data, which the later folder walk searches.
        // An empty name marks a failure, and error holds the reason.
        std::string error;
        const std::string name = client::keepInHistory(trackText, 777, when, error);
        EXPECT_FALSE(name.empty()) << error;
        return name;
    }
};

}  // namespace

TEST_F(CommandLineWordsTest, DurationsAsPeopleWriteThemCutTheTrips)
{
    fs::create_directories(dir / "track");
    const std::string text = craftedTrackText(kTwoTrips, dir / "track");
    ASSERT_FALSE(text.empty());
    // The two trips are 70 minutes apart (8:02 to 9:12). A 90-minute gap (1.5h, 1h30m, 90m) keeps
    // them as one trip, 1h splits them in two, and 45s is below the one-minute spacing of the
    // records, so each of the 5 records becomes its own trip. "1h30" lacks a unit on 30 and
    // "30m1h" puts the larger unit last; both are usage errors with exit code 2.
    const struct {
        const char *gap;
        int exitCode;
        const char *says;
    } cases[] = {
        {"1.5h", 0, "in 1 trip"},
        {"1h30m", 0, "in 1 trip"},
        {"90m", 0, "in 1 trip"},
        {"45s", 0, "in 5 trips"},
        {"1h", 0, "in 2 trips"},
        {"2d", 0, "in 1 trip"},
        {"1h30", 2, "'1h30' is no duration"},
        {"30m1h", 2, "like 45s, 90m, 1.5h or 1h30m"},
    };
    for (const auto &c : cases) {
        const CommandRun r = run({"stats", text, "--trips", c.gap});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.gap << ": " << r.err;
        // Out and err are joined, because the trip count and a refusal go to different streams.
        EXPECT_TRUE(contains(r.out + r.err, c.says)) << c.gap << ": " << r.out << r.err;
    }
}

TEST_F(CommandLineWordsTest, EachCommandsHelpOffersItsOwnOptions)
{
    // says lists words the help must show and saysNot words it must not show, which proves each
    // help is limited to its own command.
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> says, saysNot;
    } cases[] = {
        {{"stats", "--help"}, {"--trips", "1.5h", "1h30m"}, {"KML", "GPX", "--port"}},
        {{"download", "--help"}, {"--trips", "as a new track in KML and GPX", "--port"}, {}},
        {{"convert", "--help"}, {"--trips", "KML and GPX"}, {"--port"}},
        {{"firmware", "version", "--help"}, {"DIR"}, {"--port"}},
        {{"firmware", "upgrade", "--help"}, {"--port", "--yes"}, {}},
        {{"history", "--help"}, {"--remove", "--yes"}, {"--port"}},
    };
    for (const auto &c : cases) {
        const CommandRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 0) << c.arguments[0] << ": " << r.err;
        for (const auto &word : c.says) EXPECT_TRUE(contains(r.out, word)) << c.arguments[0] << ": " << word;
        for (const auto &word : c.saysNot) EXPECT_FALSE(contains(r.out, word)) << c.arguments[0] << ": " << word;
    }
    // An option the command does not use is refused, not ignored.
    EXPECT_EQ(run({"firmware", "version", dir.str(), "--port", "3"}).exitCode, 2);
    // A zero open count shows the unused --port was refused before the logger's port was opened.
    EXPECT_EQ(logger->openCount(), 0);
}

TEST_F(CommandLineWordsTest, InfoDatesInIsoAndSettingsCountKnots)
{
    CommandRun r = run({"--port", "3", "info"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "GPS UTC time:     2026-12-09 12:34:56 UTC\n")) << r.out;
    // The shown suffix carries the knot value and chooses "knot" or "knots" by number; 0 km/h is
    // shown as no minimum at all.
    const struct {
        const char *kmh, *shown;
    } speeds[] = {
        {"1", " km/h (1 knot)\n"},
        {"2", " km/h (2 knots)\n"},
        {"0", "Minimum speed:  none"},
    };
    for (const auto &speed : speeds) {
        r = run({"--port", "3", "settings", "--min-speed", speed.kmh});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(contains(r.out, speed.shown)) << r.out;
        // Each run waits here for the port to close before the next run opens it.
        ASSERT_TRUE(waitForPortClosed());
    }
}

TEST_F(CommandLineWordsTest, EraseWarnsThatTheLogWasNotRead)
{
    // Without a terminal nobody can answer, so nothing is erased. Answering n refuses with exit
    // code 1. --yes erases exactly once but still prints the warning.
    const struct {
        const char *name;
        std::vector<std::string> extra;
        CommandOptions options;
        int exitCode;
        const char *says;
        int erases;
    } cases[] = {
        {"no one can answer", {}, {}, 1, "add --yes", 0},
        {"answer no", {}, answering("n\n"), 1, "The log was not read since connecting", 0},
        {"--yes", {"--yes"}, {}, 0, "The log was not read since connecting", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Erases are counted against the value before the run, because the logger's count carries
        // over from one case to the next.
        const int erasesBefore = logger->snapshot().erases;
        std::vector<std::string> arguments = {"--port", "3", "erase"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const CommandRun r = run(arguments, c.options);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(contains(r.out + r.err, c.says)) << r.out << r.err;
        EXPECT_EQ(logger->snapshot().erases - erasesBefore, c.erases);
        ASSERT_TRUE(waitForPortClosed());
    }
}

TEST_F(CommandLineWordsTest, HistoryShowsEachSpanInMegabytesAndRemovesAnEntryAfterAsking)
{
    fs::create_directories(dir / "track");
    const std::string text = craftedTrackText(kTwoTrips, dir / "track");
    ASSERT_FALSE(text.empty());
    const std::time_t day = 1795161600;  // 2026-11-20 08:00 UTC
    // The same text is kept three times, at 11:00, 12:00 and 13:00 UTC, which gives three entries
    // in time order.
    const std::string first = keep(text, day + 3 * 3600), second = keep(text, day + 4 * 3600),
                      third = keep(text, day + 5 * 3600);
    // The third counted 3 new records against the second: a count that
    // goes with the second.
    ASSERT_TRUE(client::keepEntrySpan(third, {5, day, day + 4380}, 3));

    CommandRun r = run({"history"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The span is 4380 seconds after 08:00, which is 09:13, the time of the last crafted record.
    EXPECT_TRUE(contains(r.out, "5 records, 2026-11-20 08:00 UTC to 2026-11-20 09:13 UTC")) << r.out;
    // Sizes appear as whole bytes or as decimal kB with one digit, never in binary units.
    EXPECT_TRUE(std::regex_search(r.out, std::regex(" [0-9]+ bytes | [0-9]+\\.[0-9] kB "))) << r.out;
    EXPECT_FALSE(contains(r.out, "KiB") || contains(r.out, "MiB")) << r.out;
    // The third entry's line ends with the count of 3 new records kept with its span.
    EXPECT_TRUE(std::regex_search(r.out, std::regex(third + " .*, new 3\n"))) << r.out;

    // Only the final case removes the entry. The cases before it check that removal needs an
    // answer or --yes, that an unknown name or a file path is no entry, and that --yes without
    // --remove is a usage error.
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        CommandOptions options;
        int exitCode;
        const char *says;
        bool removed;
    } cases[] = {
        {"no one can answer", {"--remove", second}, {}, 1, "add --yes", false},
        {"answer no", {"--remove", second}, answering("n\n"), 1, "Nothing removed", false},
        {"no such entry", {"--remove", "777/never", "--yes"}, {}, 1, "no entry 777/never", false},
        {"a path is no entry",
         {"--remove", fs::path(client::historyEntryPath(second)).string(), "--yes"},
         {},
         1,
         "no entry",
         false},
        {"--yes without --remove", {"--yes"}, {}, 2, "--remove", false},
        {"answer yes", {"--remove", second}, answering("y\n"), 0, "Removed", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"history"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        r = run(arguments, c.options);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(contains(r.out + r.err, c.says)) << r.out << r.err;
        // This is checked after every case, so the second entry must survive each refusal until
        // the "answer yes" case, which makes the case order matter.
        EXPECT_EQ(client::historyEntryPath(second).empty(), c.removed);
    }
    // Gone with the span beside it; the others stay, and the third is now
    // compared with the first.
    for (const auto &entry : fs::recursive_directory_iterator(dir / "data"))
        EXPECT_FALSE(contains(entry.path().string(), fs::path(second).filename().string())) << entry.path();
    EXPECT_FALSE(client::historyEntryPath(first).empty());
    EXPECT_FALSE(client::historyEntryPath(third).empty());
    r = run({"history"});
    EXPECT_FALSE(contains(r.out, second)) << r.out;
    // With the second entry gone, the third is compared with the first. Both hold the same text,
    // so no record is new.
    EXPECT_TRUE(std::regex_search(r.out, std::regex(third + " .*, new 0\n"))) << r.out;
    // With --yes, removal needs no prompt.
    EXPECT_EQ(run({"history", "--remove", third, "--yes"}).exitCode, 0);
    EXPECT_TRUE(client::historyEntryPath(third).empty());
}
