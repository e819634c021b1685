// One run at a time writes into a readout folder: a second trk7700 run into
// the folder of a run at work is refused at once, before its port is opened
// or anything is written, and names the run at work; the first run's files,
// history entry and erase are its own. Each case runs trk7700 twice as
// programs, side by side in real time, against simulated loggers.
#include "folder/readout_folder.h"
#include "sim/track_generator.h"
#include "support/command_line.h"
#include "support/device_fixture.h"

#include <chrono>
#include <filesystem>
#include <thread>

using namespace trk7700;
using namespace trk7700::testing;
namespace fs = std::filesystem;

namespace {

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Waits (bounded, generously for a busy machine) until done() holds.
template <typename Condition>
bool waitFor(Condition done)
{
    for (int i = 0; i < 12000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

// The history entries (compressed track texts) in a logger's folder.
std::vector<fs::path> entriesOf(const fs::path &folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec))
        if (entry.path().string().ends_with(".txt.gz")) found.push_back(entry.path());
    return found;
}

class FolderLockRunTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "b");
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        DeviceTest::TearDown();
    }

    static void load(sim::SimulatedLogger &logger, sim::LogShape shape, uint64_t seed, uint32_t serial)
    {
        const auto log = sim::generateLog(shape, seed);
        logger.withState([&](sim::DeviceState &s) {
            s.logImage = log.image;
            s.serialNumber = serial;
        });
    }

    fs::path historyOf(uint32_t serial) const { return dir / "data" / "trk7700" / "history" / std::to_string(serial); }

    // The track text a history entry holds, made again by trk7700 convert.
    std::string textOfEntry(const fs::path &entryFile)
    {
        std::string name = entryFile.filename().string();
        name = entryFile.parent_path().filename().string() + "/" + name.substr(0, name.size() - 7);
        const fs::path again = dir / "again";
        const CommandRun r = runCommand(dir.path(), {"convert", name, again.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readFile(again / "Wayfolk.txt");
    }

    std::string lockFile(const fs::path &folder) const { return client::folderLockFile(folder.string()); }
};

}  // namespace

TEST_F(FolderLockRunTest, ASecondDownloadIntoTheFolderIsRefusedAndTheFirstKeepsItsOwnTrack)
{
    const fs::path folder = dir / "tracks";
    load(*logger, sim::LogShape::drive, 7, 12345);
    auto second = addLogger(4);
    load(*second, sim::LogShape::marks, 99, 777);

    // The first readout at the line's own pace, so that it is still at work
    // when the second one starts.
    logger->setBaudRate(115200);
    RunningCommand first(dir / "a", {"--port", "3", "download", folder.string(), "--erase", "--yes"});
    ASSERT_TRUE(waitFor([&] { return logger->bytesSent() > 20000; })) << "the first readout never started";

    const CommandRun refused = runCommand(dir / "b", {"--port", "4", "download", folder.string()});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_TRUE(contains(refused.err, "the folder " + folder.string() + " is in use by another run")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "(trk7700, process " + std::to_string(first.pid()) + ")")) << refused.err;
    EXPECT_EQ(second->openCount(), 0) << "the refused run never touched its port";

    logger->setBaudRate(0);
    const CommandRun done = first.finish();
    ASSERT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(logger->snapshot().erases, 1);
    EXPECT_EQ(second->snapshot().erases, 0);
    EXPECT_FALSE(fs::exists(lockFile(folder))) << "the lock goes with its run";

    // The folder and the history hold the first logger's track and nothing of the second's.
    const std::string text = readFile(folder / "Wayfolk.txt");
    ASSERT_FALSE(text.empty());
    // (Under 12345, or under 0 when a busy machine kept the serial number from being read.)
    EXPECT_TRUE(entriesOf(historyOf(777)).empty());
    auto entries = entriesOf(historyOf(12345));
    for (const auto &unknown : entriesOf(historyOf(0))) entries.push_back(unknown);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(textOfEntry(entries.front()), text);

    // Once the first run is through, the folder takes the next one.
    const CommandRun next = runCommand(dir / "b", {"--port", "4", "download", folder.string()});
    EXPECT_EQ(next.exitCode, 0) << next.err;
}

TEST_F(FolderLockRunTest, ASecondConvertIntoTheFolderIsRefusedAndLeavesTheFirstOneItsFiles)
{
    // Two track texts of different logs, made by readouts.
    load(*logger, sim::LogShape::drive, 7, 12345);
    logger->setBaudRate(0);
    ASSERT_EQ(runCommand(dir / "a", {"--port", "3", "download", (dir / "drive").string()}).exitCode, 0);
    load(*logger, sim::LogShape::marks, 99, 12345);
    ASSERT_EQ(runCommand(dir / "a", {"--port", "3", "download", (dir / "walk").string()}).exitCode, 0);
    const std::string driveText = readFile(dir / "drive" / "Wayfolk.txt");
    const std::string driveNmea = readFile(dir / "drive" / "Wayfolk.nmea");

    // The first convert waits inside GPSBabel until the second one was refused.
    const fs::path bin = dir / "standin-bin", started = dir / "started", release = dir / "release";
    fs::create_directories(bin);
    writeFile(bin / "gpsbabel", "#!/bin/sh\ntouch " + started.string() + "\nwhile [ ! -e " + release.string() +
                                    " ]; do sleep 0.02; done\nexec /usr/bin/gpsbabel \"$@\"\n");
    fs::permissions(bin / "gpsbabel", fs::perms::owner_all);
    CommandOptions waiting;
    waiting.path = bin.string() + ":/usr/bin:/bin";
    const fs::path folder = dir / "converted";
    RunningCommand first(dir / "a", {"convert", (dir / "drive" / "Wayfolk.txt").string(), folder.string(), "--gpx"},
                         waiting);
    ASSERT_TRUE(waitFor([&] { return fs::exists(started); })) << "GPSBabel was never started";

    const CommandRun refused =
        runCommand(dir / "b", {"convert", (dir / "walk" / "Wayfolk.txt").string(), folder.string(), "--gpx"});
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_TRUE(contains(refused.err, "is in use by another run (trk7700, process " + std::to_string(first.pid())))
        << refused.err;
    EXPECT_TRUE(contains(refused.err, "Nothing was written.")) << refused.err;

    writeFile(release, "");
    const CommandRun done = first.finish();
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(readFile(folder / "Wayfolk.txt"), driveText);
    EXPECT_EQ(readFile(folder / "Wayfolk.nmea"), driveNmea);
    EXPECT_TRUE(fs::is_regular_file(folder / "Wayfolk.gpx"));
    EXPECT_FALSE(fs::exists(lockFile(folder)));
}
