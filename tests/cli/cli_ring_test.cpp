// The ring end to end: trk7700 download of one simulated logger, three
// times, tells how full its memory is and for how long it can still log, what
// is new since the readout before, and which span the ring overwrote unread;
// trk7700 history then shows every entry's records and what was new or lost.
#include "support/command_line.h"
#include "support/crafted_track.h"
#include "support/device_fixture.h"
#include "support/log_files.h"

#include <ctime>
#include <gtest/gtest.h>

using namespace trk7700;
using namespace trk7700::testing;

namespace {

constexpr int64_t kNovember1 = 1793491200;  // 2026-11-01 00:00:00 UTC

// count records, one every 5 s from the given UTC second on.
std::string imageFrom(int64_t start, size_t count)
{
    std::vector<RecordFields> records;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::time_t at = static_cast<std::time_t>(start + static_cast<int64_t>(i) * 5);
        std::tm utc{};
        gmtime_r(&at, &utc);
        records.push_back(
            {loggerDegrees(11.5), loggerDegrees(48.1),
             utcStamp(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec), 100, 0,
             0xFF});
    }
    return imageWith(records);
}

class RingTest : public DeviceTest {
protected:
    CommandRun download(const std::string &image)
    {
        logger->withState([&](sim::DeviceState &s) { s.logImage.assign(image.begin(), image.end()); });
        return run({"--port", "3", "download", (dir / "out").string()});
    }
    CommandRun run(const std::vector<std::string> &arguments)
    {
        CommandOptions options;
        options.timeLimit = 240;
        options.environment = {{"TZ", "UTC"}};
        return runCommand(dir.path(), arguments, options);
    }
};

void expectSays(const CommandRun &run, const std::string &words)
{
    EXPECT_NE(run.out.find(words), std::string::npos) << "missing: " << words << "\n" << run.out << run.err;
}

TEST_F(RingTest, TwoReadoutsTellTheNewRecordsAndAFullRingTellsTheLostSpan)
{
    logger->setBaudRate(0);
    // 99,942 records at the factory interval of 5 s.
    const CommandRun first = download(imageFrom(kNovember1, 99942));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    expectSays(first, "Logger memory: 40.0 % full (99,942 of 249,856 records)\n");
    expectSays(first, "Full after about 208 h more logging at one record every 5 s\n");
    expectSays(first, "The first readout of this logger in the history: nothing to compare with.");

    // 800 records more on the same logger.
    const CommandRun second = download(imageFrom(kNovember1, 100742));
    ASSERT_EQ(second.exitCode, 0) << second.err;
    expectSays(second, "New since the readout of ");
    expectSays(second, ": 800 records\n");
    EXPECT_EQ(second.out.find("Lost:"), std::string::npos) << second.out;

    // A full ring that begins a day after the second readout's newest record
    // (2026-11-06 19:55:05): the day between was overwritten before anyone read it.
    const int64_t newest = kNovember1 + 100741 * 5;
    const CommandRun third = download(imageFrom(newest + 86400, 249856));
    ASSERT_EQ(third.exitCode, 0) << third.err;
    expectSays(third, "Logger memory: 100.0 % full (249,856 of 249,856 records)\n");
    expectSays(third, "The memory is full: the logger now overwrites its oldest records as it logs.");
    expectSays(third, "New since the readout of ");
    expectSays(third, "\nLost: the records logged between 2026-11-06 19:55 UTC and 2026-11-07 19:55 UTC");
    expectSays(third, "100,742 records of that readout are no longer on the logger; they are kept in the history");

    const CommandRun history = run({"history"});
    ASSERT_EQ(history.exitCode, 0) << history.err;
    expectSays(history, "99,942 records, 2026-11-01 00:00 UTC to 2026-11-06 18:48 UTC, first readout\n");
    expectSays(history, "100,742 records, 2026-11-01 00:00 UTC to 2026-11-06 19:55 UTC, new 800\n");
    expectSays(history, "249,856 records, 2026-11-07 19:55 UTC to ");
    expectSays(history, ", new 249,856, lost 2026-11-06 19:55 UTC to 2026-11-07 19:55 UTC\n");
}

// A raw log of the memory converted without the logger: its fill, and a
// forecast by the log's own pace, the interval not being known.
TEST_F(RingTest, ConvertOfARawLogTellsTheFillAndThePace)
{
    writeFile(dir / "DB.sr", imageFrom(kNovember1, 99942));
    const CommandRun converted = run({"convert", (dir / "DB.sr").string(), (dir / "out").string()});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    expectSays(converted, "Logger memory: 40.0 % full (99,942 of 249,856 records)\n");
    expectSays(converted, "Full after about 208 h more logging at the log's recent pace of one record every 5 s "
                          "(the logging interval is not known here)\n");
}

}  // namespace
