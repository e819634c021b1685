// The files of the library stay inside the folder the caller names: the whole
// path is made as mkdir -p does, a path that cannot hold a track text is
// refused before anything is sent, and no link or FIFO planted under a name
// the library uses redirects a write or blocks a call.
#include "settings/voice_prompts.h"
#include "sim/track_generator.h"
#include "support/device_fixture.h"
#include "support/firmware_file_builder.h"
#include "support/log_files.h"

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

using namespace trk7700;
using namespace trk7700::testing;
namespace fs = std::filesystem;

namespace {

// Each test gets a work folder for the library and an outside folder holding one file with known
// text. A write that escapes the work folder therefore shows up as changed text or as an extra
// entry in outside.
class WorkFolderSafetyTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        work = dir / "work";
        outside = dir / "outside";
        fs::create_directories(work);
        fs::create_directories(outside);
        // After every call, tests compare this file's text with kPrecious and check that the
        // listing of outside still holds this one name only.
        writeFile(outside / "precious.txt", kPrecious);
        // The simulated logger is loaded with the generated log, so a dump that is let through has
        // real records to write out.
        logger->withState([&](sim::DeviceState &state) { state.logImage = log.image; });
    }

    // Asks the library to dump the logger on kCom to the given path. The library's status code is
    // returned unchanged.
    int32_t dump(const std::string &path) { return QZ_TRK7700_DUMP_DB(kCom, path.c_str()); }

    // symlink_status does not follow a link, so a link pointing at a regular file gives false
    // here, and so does a FIFO.
    bool isRegularFile(const fs::path &path) { return fs::is_regular_file(fs::symlink_status(path)); }

    const std::string kPrecious = "not the library's to touch";
    // The log shape and seed are fixed, so every run and every parameter case reads the same
    // records.
    const sim::GeneratedLog log = sim::generateLog(sim::LogShape::drive, 51);
    fs::path work;
    fs::path outside;
};

TEST_F(WorkFolderSafetyTest, PathsThatCannotHoldTheTextAreRefusedBeforeAnythingIsSent)
{
    // A regular file stands where later cases need a folder, so making the path as mkdir -p does
    // has to fail at this name.
    writeFile(work / "a-file", "in the way");
    struct Case {
        const char *name;
        std::string path;
    };
    // Every path must be refused: one ending in a slash has no file name, four reuse the names of
    // the library's own working files, and two need a folder where a-file already stands.
    const Case cases[] = {
        {"no file name", (work / "sub").string() + "/"},
        {"the raw log's name", (work / "DB.sr").string()},
        {"the ordered log's name", (work / "SortDB.sr").string()},
        {"the first pass's name", (work / "Output_tmp.dat").string()},
        {"the second pass's name", (work / "Output_new.tmp").string()},
        {"a file where a folder should be", (work / "a-file" / "track.txt").string()},
        {"a file deeper in the way", (work / "a-file" / "deeper" / "track.txt").string()},
    };
    // The connection is made once, before the loop, so a command that any case let through would
    // show up in commandsReceived.
    connect();
    for (const Case &c : cases) {
        // With outside as the working folder, a file written through a relative name, or a working
        // folder the call leaves changed, shows up in the checks below.
        InDirectory in(outside);
        EXPECT_EQ(dump(c.path), return_can_not_create_db_file) << c.name;
        EXPECT_TRUE(commandsReceived().empty()) << c.name << ": nothing may be sent";
        EXPECT_EQ(filesIn(outside), std::vector<std::string>{"precious.txt"}) << c.name;
        EXPECT_EQ(fs::current_path(), outside) << c.name;
    }
    // After all cases the work folder still holds only a-file, so even the refused sub/ case did
    // not create the folder sub.
    EXPECT_EQ(filesIn(work), std::vector<std::string>{"a-file"});
}

TEST_F(WorkFolderSafetyTest, AFolderWithoutPermissionIsRefused)
{
    // File permissions do not stop root, so running as root cannot show the refusal.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    fs::create_directories(work / "locked");
    // With read and search rights but no write right, locked/new cannot be made, so the dump must
    // fail before sending anything.
    fs::permissions(work / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    connect();
    EXPECT_EQ(dump((work / "locked" / "new" / "track.txt").string()), return_can_not_create_db_file);
    EXPECT_TRUE(commandsReceived().empty());
    // Write permission is given back so the folder can be removed afterwards.
    fs::permissions(work / "locked", fs::perms::owner_all);
}

struct PlantedCase {
    const char *name;
    const char *entry;  // the name planted in the work folder
    bool fifo;          // a FIFO; else a link to a file outside the folder
};

// Failure messages name the case rather than printing its raw bytes.
void PrintTo(const PlantedCase &c, std::ostream *os) { *os << c.name; }

class PlantedEntries : public WorkFolderSafetyTest, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedEntries, NeitherRedirectNorBlockTheReadout)
{
    const PlantedCase &c = GetParam();
    const fs::path planted = work / c.entry;
    // Opening a FIFO blocks until the other end opens it, so a library that opened this name
    // plainly would stall and overrun the bound below.
    if (c.fifo)
        ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
    else
        fs::create_symlink(outside / "precious.txt", planted);
    connect();
    const auto started = std::chrono::steady_clock::now();
    // The track text goes into work under Wayfolk.txt, the same name that the TrackTextLink case
    // plants as a link.
    EXPECT_EQ(dump((work / "Wayfolk.txt").string()), return_dump_db_successful);
    // The ten-second bound turns a call blocked on a FIFO into a test failure instead of a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // The link target keeps its text, which shows that no write went through the planted link.
    EXPECT_EQ(readFile(outside / "precious.txt"), kPrecious);
    EXPECT_TRUE(isRegularFile(work / "Wayfolk.txt"));
    // More than 1000 bytes shows that the drive log's records were written, not an empty or
    // cut-off file.
    EXPECT_GT(fs::file_size(work / "Wayfolk.txt"), 1000u);
    // The planted entry is gone or replaced by a file of the library's own.
    EXPECT_TRUE(!fs::exists(fs::symlink_status(planted)) || isRegularFile(planted)) << c.entry;
}

// Each of the four working-file names is planted once as a link and once as a FIFO. The track
// text's name is planted only as a link. Tests are named after the case's name field.
INSTANTIATE_TEST_SUITE_P(Names, PlantedEntries,
                         ::testing::Values(PlantedCase{"RawLogLink", "DB.sr", false},
                                           PlantedCase{"RawLogFifo", "DB.sr", true},
                                           PlantedCase{"OrderedLogLink", "SortDB.sr", false},
                                           PlantedCase{"OrderedLogFifo", "SortDB.sr", true},
                                           PlantedCase{"FirstPassLink", "Output_tmp.dat", false},
                                           PlantedCase{"FirstPassFifo", "Output_tmp.dat", true},
                                           PlantedCase{"SecondPassLink", "Output_new.tmp", false},
                                           PlantedCase{"SecondPassFifo", "Output_new.tmp", true},
                                           PlantedCase{"TrackTextLink", "Wayfolk.txt", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WorkFolderSafetyTest, InputsBehindLinksOrFifosAreRefusedAtOnce)
{
    const fs::path bin = work / "bin";
    const fs::path wav = work / "wav";
    fs::create_directories(bin);
    fs::create_directories(wav);
    // The image is written outside, so the link cases point at a valid image. A call that follows
    // the link would succeed and fail the check.
    writeFirmwareFile(outside, buildFirmwareFile(0x0B));
    // Every prompt file exists with 100 bytes, so the one planted entry is the only reason a
    // settings call can fail.
    for (const char *name : settings::kWaveFileNames) writeFile(wav / name, std::string(100, 'w'));

    struct Case {
        const char *name;
        fs::path planted;
        bool fifo;
        bool firmware;  // else the voice prompts
        int32_t expected;
    };
    const Case cases[] = {
        {"image FIFO", bin / "TRK7700_Encode.Bin", true, true, return_can_not_open_bin_file},
        {"image link", bin / "TRK7700_Encode.Bin", false, true, return_can_not_open_bin_file},
        {"prompt FIFO", wav / "OK_Beep.wav", true, false, return_uncompleted_wave_files},
        {"prompt link", wav / "BT_open.wav", false, false, return_uncompleted_wave_files},
    };
    connect();
    for (const Case &c : cases) {
        // The regular file is removed first because mkfifo and create_symlink both fail on an
        // existing name.
        fs::remove(c.planted);
        if (c.fifo)
            ASSERT_EQ(::mkfifo(c.planted.c_str(), 0600), 0);
        else
            fs::create_symlink(outside / "TRK7700_Encode.Bin", c.planted);
        // The bound is two seconds here: the refusal has to come from the entry's type, not from
        // an open that waits on a FIFO.
        const auto started = std::chrono::steady_clock::now();
        char version[8] = "";
        const int32_t result = c.firmware ? QZ_TRK7700_Read_BinFile_FW_Version(version, bin.c_str())
                                          : QZ_TRK7700_SETTING_DEVICE(kCom, 5, 0, 2, 1, wav.c_str(), 0);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.name;
        fs::remove(c.planted);
        // The prompt is put back as a regular file so the next case has one bad entry only. The
        // image stays absent, because each firmware case plants it again.
        if (!c.firmware) writeFile(c.planted, std::string(100, 'w'));
    }
    // Neither the image read nor the refused settings call may put anything on the line.
    EXPECT_TRUE(commandsReceived().empty()) << "no settings were sent";
}

}  // namespace
