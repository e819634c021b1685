// A readout against the logger's previous one in the history: what is new,
// what left the logger and is kept in the history, what the ring overwrote
// unread; a first readout and an entry that cannot be read.
#include "history/readout_comparison.h"
#include "readout/readout.h"
#include "support/crafted_track.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace trk7700;
using namespace trk7700::testing;

namespace {

using Kind = client::ReadoutComparison::Kind;

constexpr int64_t kHour = 3600;

TEST(ReadoutComparison, NewKeptAndLostBySpans)
{
    const int64_t t = 1'795'000'000;
    const struct {
        const char *name;
        client::RecordSpan previous, current;
        size_t newRecords;
        bool memoryFull;
        size_t gone;
        bool lost;
    } rows[] = {
        {"800 new, nothing gone", {1000, t, t + kHour}, {1800, t, t + 2 * kHour}, 800, false, 0, false},
        {"erased since: all of the previous kept in the history",
         {1000, t, t + kHour},
         {300, t + 2 * kHour, t + 3 * kHour},
         300,
         false,
         1000,
         false},
        {"the ring moved on: its oldest records left the logger",
         {249000, t, t + 10 * kHour},
         {249800, t + kHour, t + 11 * kHour},
         800,
         true,
         0 + 249000 - (249800 - 800),
         false},
        {"full and starting after the previous newest: lost",
         {100000, t, t + kHour},
         {249856, t + 25 * kHour, t + 40 * kHour},
         249856,
         true,
         100000,
         true},
        {"nothing new", {1000, t, t + kHour}, {1000, t, t + kHour}, 0, false, 0, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const client::ReadoutComparison c =
            client::compareSpans(row.previous, row.current, row.newRecords, row.memoryFull);
        EXPECT_EQ(c.kind, Kind::compared);
        EXPECT_EQ(c.newRecords, row.newRecords);
        EXPECT_EQ(c.goneFromLogger, row.gone);
        EXPECT_EQ(c.lost, row.lost);
        if (row.lost) {
            EXPECT_EQ(c.lostAfter, row.previous.newest);
            EXPECT_EQ(c.lostBefore, row.current.oldest);
        }
    }
}

TEST(ReadoutComparison, EntryTimeFromItsName)
{
    EXPECT_EQ(client::entryTime("12345/2026-11-20T09-23-00Z"), std::optional<std::time_t>(1795166580));
    EXPECT_EQ(client::entryTime("12345/2026-11-20T09-23-00Z-2"), std::optional<std::time_t>(1795166580));
    EXPECT_EQ(client::entryTime("12345/garbage"), std::nullopt);
}

class HistoryComparisonTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

    // A readout of logger 4711 holding the records, through the one readout.
    client::HistoryOutcome readOut(const std::vector<CraftedRecord> &records, uint32_t serial = 4711)
    {
        TempDir source, folder;
        const std::string text = craftedTrackText(records, source.path());
        EXPECT_FALSE(text.empty());
        const auto files = client::readoutFiles(folder.str(), "");
        std::filesystem::copy_file(text, client::stagedTrackText(files));
        client::ReadoutOptions options;
        options.fromLogger = true;
        options.logMemory = true;
        options.serialNumber = serial;
        client::Readout readout(files, options);
        client::HistoryOutcome kept;
        for (client::ReadoutStep step; (step = readout.next()) != client::ReadoutStep::done;) {
            switch (step) {
            case client::ReadoutStep::placeText: readout.placeText(); break;
            case client::ReadoutStep::convert: readout.convert(); break;
            case client::ReadoutStep::logMemory: readout.reportLogMemory(); break;
            case client::ReadoutStep::history: kept = readout.keepInHistory(); break;
            default: ADD_FAILURE() << "unexpected step"; return kept;
            }
        }
        EXPECT_TRUE(kept.kept()) << kept.error;
        return kept;
    }

    TempDir dir;
};

std::vector<CraftedRecord> minutes(int day, int hour, int count)
{
    std::vector<CraftedRecord> records;
    for (int i = 0; i < count; ++i) records.push_back({48.1, 11.5, day, hour + i / 60, i % 60, 0});
    return records;
}

TEST_F(HistoryComparisonTest, FirstReadoutThenNewRecordsThenAnUnreadablePreviousEntry)
{
    const client::HistoryOutcome first = readOut(minutes(20, 8, 30));
    EXPECT_EQ(first.comparison.kind, Kind::firstReadout);

    // The logger logged 10 more: new against the first readout, by its span beside it.
    auto more = minutes(20, 8, 40);
    const client::HistoryOutcome second = readOut(more);
    ASSERT_EQ(second.comparison.kind, Kind::compared);
    EXPECT_EQ(second.comparison.previousEntry, first.entry);
    EXPECT_EQ(second.comparison.newRecords, 10u);
    EXPECT_EQ(second.comparison.goneFromLogger, 0u);
    EXPECT_FALSE(second.comparison.lost);

    // Without the span beside it the entry itself is read.
    const std::string secondPath = client::historyEntryPath(second.entry);
    const std::string secondSpan = secondPath.substr(0, secondPath.size() - 7) + ".span";
    ASSERT_TRUE(std::filesystem::remove(secondSpan));
    client::RecordSpan span;
    std::string error;
    ASSERT_TRUE(client::entrySpan(client::HistoryEntry{second.entry, secondPath, 0}, span, error)) << error;
    EXPECT_EQ(span.records, 40u);
    EXPECT_EQ(span.newest - span.oldest, 39 * 60);

    // An entry cut short, without its span: nothing to compare with, and the readout is still kept.
    const std::string whole = readFile(secondPath);
    writeFile(secondPath, whole.substr(0, whole.size() / 2));
    const client::HistoryOutcome third = readOut(minutes(20, 8, 50));
    EXPECT_EQ(third.comparison.kind, Kind::previousUnreadable);
    EXPECT_EQ(third.comparison.previousEntry, second.entry);
    EXPECT_FALSE(third.comparison.error.empty());

    // Another logger, and one without a serial number, have nothing to compare with.
    EXPECT_EQ(readOut(minutes(20, 8, 5), 99).comparison.kind, Kind::firstReadout);
    EXPECT_EQ(readOut(minutes(20, 8, 5), 0).comparison.kind, Kind::serialUnknown);

    // The history's listing: each entry's span against the one before of its
    // logger ("0/", "4711/" three times, "99/" in the order of their names).
    const auto listed = client::historyWithSpans();
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[0].comparison.kind, Kind::serialUnknown);
    EXPECT_EQ(listed[1].comparison.kind, Kind::firstReadout);
    EXPECT_EQ(listed[1].span.records, 30u);
    EXPECT_FALSE(listed[2].readable);  // the entry cut short
    EXPECT_EQ(listed[2].comparison.kind, Kind::previousUnreadable);
    ASSERT_TRUE(listed[3].readable);
    EXPECT_EQ(listed[3].comparison.kind, Kind::previousUnreadable);
    EXPECT_EQ(listed[4].comparison.kind, Kind::firstReadout);
}

}  // namespace
