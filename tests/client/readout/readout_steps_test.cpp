// The readout's steps in their order and under their conditions
// (readout/readout.h), as a table: which steps a readout takes for its
// options and its log, run with GPSBabel stood in for.
#include "history/readout_history.h"
#include "readout/readout.h"
#include "support/gpsbabel_stand_in.h"
#include "support/crafted_track.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace trk7700;
using namespace trk7700::testing;

namespace {

using Step = client::ReadoutStep;

// Two crafted records, enough for a log that holds records; every case reuses the text made from
// them.
const std::vector<CraftedRecord> kTwoRecords = {
    {48.10, 11.50, 20, 8, 0, 0, 10},
    {48.11, 11.51, 20, 8, 1, 0, 10, 5},
};

// Steps is the exact order next() must yield; logMemory comes last with a default so that rows not
// asking for the report can leave it out.
struct StepCase {
    const char *name;
    bool records;     // the log holds records (else only the two header lines)
    bool formats;     // KML, PLT and GPX checked
    bool mapPage;     // the map page asked for
    bool staged;      // the text lies under its staged name
    bool fromLogger;  // a readout of the logger
    std::vector<Step> steps;
    bool logMemory = false;  // the log memory's fill and forecast asked for
};

TEST(ReadoutSteps, EachReadoutTakesItsStepsInOrder)
{
    // The rows show the conditions together: an empty log stops after convert unless the memory
    // report is asked for, an unstaged text skips placeText, and a readout that is not from the
    // logger gets no history step.
    const StepCase cases[] = {
        {"a logger's readout with every file",
         true,
         true,
         true,
         true,
         true,
         {Step::placeText, Step::convert, Step::gpsBabel, Step::mapPage, Step::history}},
        {"an empty log: nothing after the NMEA file", false, true, true, true, true, {Step::placeText, Step::convert}},
        {"no format, no map page", true, false, false, true, true, {Step::placeText, Step::convert, Step::history}},
        {"a saved text converted again: no history",
         true,
         true,
         true,
         false,
         false,
         {Step::convert, Step::gpsBabel, Step::mapPage}},
        {"convert's staged input: placed, no history",
         true,
         true,
         false,
         true,
         false,
         {Step::placeText, Step::convert, Step::gpsBabel}},
        {"the log memory's report: after the map page, before the history",
         true,
         true,
         true,
         true,
         true,
         {Step::placeText, Step::convert, Step::gpsBabel, Step::mapPage, Step::logMemory, Step::history},
         true},
        {"an empty log's memory is reported too",
         false,
         false,
         false,
         true,
         true,
         {Step::placeText, Step::convert, Step::logMemory},
         true},
    };
    // The text is crafted once and copied into each case's fresh folder; XDG_DATA_HOME points into
    // a temporary folder so the history steps write there.
    TempDir source, data;
    const std::string text = craftedTrackText(kTwoRecords, source.path());
    ASSERT_FALSE(text.empty());
    ::setenv("XDG_DATA_HOME", data.str().c_str(), 1);
    OutputWritingRunner gpsBabel;
    for (const StepCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto files = client::readoutFiles(dir.str(), "");
        // Only a staged text makes placeText the first step.
        const std::string target = c.staged ? client::stagedTrackText(files) : files.trackText;
        if (c.records) {
            std::filesystem::copy_file(text, target);
        } else {
            // The empty log keeps only the crafted text's first two lines, the headers, and ends
            // them with "\n".
            std::ifstream in(text);
            std::string first, second;
            std::getline(in, first);
            std::getline(in, second);
            std::ofstream(target) << first << "\n" << second << "\n";
        }
        client::ReadoutOptions options;
        // The first three flags are KML, PLT and GPX, as the StepCase comment on formats says; the
        // other two are held fixed across the rows.
        options.formats = {c.formats, c.formats, c.formats, false, true};
        options.mapPage = c.mapPage;
        options.textStaged = c.staged;
        options.fromLogger = c.fromLogger;
        options.logMemory = c.logMemory;
        // The serial number must lead the history entry's name, which is checked at the history
        // step.
        options.serialNumber = uint32_t{4711};
        options.programs = &gpsBabel;
        client::Readout readout(files, options);
        std::vector<Step> taken;
        // The cap of ten steps ends a readout that never reaches done, so that case fails on the
        // comparison below instead of hanging.
        for (Step step; (step = readout.next()) != Step::done && taken.size() < 10;) {
            taken.push_back(step);
            switch (step) {
            case Step::placeText: EXPECT_EQ(readout.placeText().outcome, client::StagedTextOutcome::placed); break;
            case Step::convert: EXPECT_TRUE(readout.convert().ok()); break;
            // A rollover question appears in no expected list, so answering it only keeps the loop
            // going if one is asked.
            case Step::askRollover: readout.answerRollover(false); break;
            case Step::gpsBabel: readout.makeGpsBabelFiles(); break;
            case Step::mapPage: readout.writeMapPage(); break;
            // The fill counts the log's records: the two crafted ones, or none for the
            // headers-only text.
            case Step::logMemory: EXPECT_EQ(readout.reportLogMemory().fill.used, c.records ? 2u : 0u); break;
            case Step::history: {
                const client::HistoryOutcome kept = readout.keepInHistory();
                // rfind at position 0 returning 0 is a prefix test.
                EXPECT_EQ(kept.entry.rfind("4711/", 0), 0u) << kept.error;
                break;
            }
            case Step::done: break;
            }
        }
        EXPECT_EQ(taken, c.steps);
    }
}

// Every file below a folder, by its path under it.
std::vector<std::string> filesUnder(const std::filesystem::path &folder)
{
    // Errors while walking, a missing folder among them, go to ec and leave the list short or
    // empty instead of throwing; folders are skipped and each path is relative to the folder.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder, ec))
        if (!entry.is_directory()) names.push_back(entry.path().lexically_relative(folder).string());
    return names;
}

// The history's copy is compressed beside the other steps from the moment
// the text is in place: whatever way the readout ends, the entry is the text
// byte for byte or the failure is told, and no compressed scratch stays.
TEST(ReadoutSteps, TheHistoryCopyMadeBesideTheStepsIsWholeOrToldAndLeavesNoScratch)
{
    enum class Ending { kept, conversionFails, historyNotWritable };
    const struct {
        const char *name;
        Ending ending;
    } cases[] = {
        {"kept: the entry gives back the text", Ending::kept},
        {"the NMEA file cannot be written: no history step, no copy left", Ending::conversionFails},
        {"the history cannot be written: told, nothing kept", Ending::historyNotWritable},
    };
    TempDir source;
    const std::string text = craftedTrackText(kTwoRecords, source.path());
    ASSERT_FALSE(text.empty());
    OutputWritingRunner gpsBabel;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh folders, so one case's history or scratch cannot show up in the
        // next.
        TempDir dir, data;
        const auto history = data.path() / "trk7700";
        // For historyNotWritable, XDG_DATA_HOME names a regular file, so no history folder can be
        // made below it; in the other cases it is the data folder itself.
        if (c.ending == Ending::historyNotWritable) writeFile(data.path() / "file", "");
        const std::string dataHome = (data.path() / (c.ending == Ending::historyNotWritable ? "file" : "")).string();
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        const auto files = client::readoutFiles(dir.str(), "");
        // The text lies under its staged name, so the history copy can start as soon as placeText
        // moves it into place.
        std::filesystem::copy_file(text, client::stagedTrackText(files));
        // A folder under the NMEA file's partial name: it cannot be written.
        if (c.ending == Ending::conversionFails) std::filesystem::create_directory(files.nmea + ".partial");
        // kept stays default-constructed when the history step never runs.
        client::HistoryOutcome kept;
        std::vector<Step> taken;
        {
            client::ReadoutOptions options;
            options.formats = {true, true, true, false, true};
            options.mapPage = true;
            options.fromLogger = true;
            options.serialNumber = uint32_t{4711};
            options.programs = &gpsBabel;
            client::Readout readout(files, options);
            for (Step step; (step = readout.next()) != Step::done && taken.size() < 10;) {
                taken.push_back(step);
                switch (step) {
                case Step::placeText: readout.placeText(); break;
                case Step::convert: readout.convert(); break;
                case Step::askRollover: readout.answerRollover(false); break;
                case Step::gpsBabel: readout.makeGpsBabelFiles(); break;
                case Step::mapPage: readout.writeMapPage(); break;
                case Step::logMemory: readout.reportLogMemory(); break;
                case Step::history: kept = readout.keepInHistory(); break;
                case Step::done: break;
                }
            }
        }
        switch (c.ending) {
        case Ending::kept: {
            // The entry must restore to the placed text byte for byte, and each file under the
            // history must belong to that entry, so no compressed scratch is left beside it.
            ASSERT_TRUE(kept.kept()) << kept.error;
            std::string error;
            const auto restored = dir / "restored.txt";
            ASSERT_TRUE(client::restoreFromHistory(kept.entry, restored.string(), error)) << error;
            EXPECT_EQ(readFile(restored), readFile(files.trackText));
            for (const std::string &name : filesUnder(history))
                EXPECT_EQ(name.rfind("history/" + kept.entry + ".", 0), 0u) << name;
            break;
        }
        case Ending::conversionFails:
            EXPECT_EQ(taken.back(), Step::convert);
            // The streamed front() runs only when the expectation fails, that is when the list is
            // not empty.
            EXPECT_TRUE(filesUnder(history).empty()) << filesUnder(history).front();
            break;
        case Ending::historyNotWritable:
            EXPECT_EQ(taken.back(), Step::history);
            EXPECT_FALSE(kept.kept());
            // The failure is told with the unwritable data home named in the error.
            EXPECT_NE(kept.error.find(dataHome), std::string::npos) << kept.error;
            break;
        }
    }
    ::unsetenv("XDG_DATA_HOME");
}

// The figures come from the conversion's one pass over the text: they are
// those of reading the text itself, dated and cut alike, for every reference
// log (cut lines, marks, dates 1024 weeks early among them).
TEST(ReadoutSteps, TheFiguresOfTheOnePassAreThoseOfTheText)
{
    // Every folder under tests/reference that holds a Wayfolk.txt serves as one reference log;
    // other entries are skipped.
    const std::filesystem::path references = std::filesystem::path(TRK_SOURCE_DIR) / "tests" / "reference";
    const struct {
        const char *name;
        client::RolloverDates rollover;
        client::TrackSplitting splitting;
    } cases[] = {
        {"as recorded, one trip", client::RolloverDates::keep, {}},
        {"as recorded, trips of 30 minutes and days", client::RolloverDates::keep, {1800, true, -1}},
        {"dates corrected, trips of 30 minutes", client::RolloverDates::correct, {1800, false, -1}},
    };
    size_t logs = 0;
    for (const auto &folder : std::filesystem::directory_iterator(references)) {
        const auto text = folder.path() / "Wayfolk.txt";
        if (!std::filesystem::is_regular_file(text)) continue;
        ++logs;
        for (const auto &c : cases) {
            SCOPED_TRACE(folder.path().filename().string() + ": " + c.name);
            TempDir dir;
            const auto files = client::readoutFiles(dir.str(), "");
            std::filesystem::copy_file(text, files.trackText);
            client::ReadoutOptions options;
            // With the text already under its own name, the test calls convert() directly instead
            // of walking next().
            options.textStaged = false;
            // Asking for figures has convert() gather the statistics during its own pass over the
            // text.
            options.figures = true;
            options.rollover = c.rollover;
            options.splitting = c.splitting;
            client::Readout readout(files, options);
            ASSERT_TRUE(readout.convert().ok());
            const client::TrackStatistics fromPass = readout.figures();
            client::TrackSplitting read = c.splitting;
            // For corrected dates, the separate read is given today's UTC day as its rollover
            // reference, while the readout is given only RolloverDates::correct.
            if (c.rollover == client::RolloverDates::correct) read.rolloverToday = client::utcDay(std::time(nullptr));
            client::TrackStatistics fromText;
            std::string error;
            ASSERT_TRUE(client::readoutStatistics(files.trackText, read, fromText, error)) << error;
            // Comparing the JSON forms compares every figure at once.
            EXPECT_EQ(client::statisticsJson(fromPass), client::statisticsJson(fromText));
        }
    }
    // More than five logs must be found, so an empty or moved reference folder cannot pass with no
    // comparison made.
    EXPECT_GT(logs, 5u);
}

}  // namespace
