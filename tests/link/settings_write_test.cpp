// Writing the settings: argument checks, the wave folder and files, the dump-mode
// test that comes only after them, and the image upload with its verdicts.
#include "dumpmode/dump_mode.h"
#include "frame/link_state.h"
#include "serial/serial_link.h"
#include "serial/tick_count.h"
#include "support/device_fixture.h"
#include "support/test_clocks.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

using namespace trk7700;
using namespace trk7700::testing;
using sim::Fault;
using sim::FaultKind;
namespace fs = std::filesystem;

namespace {

// An interval of all ones counts as not set and skips that interval's range check. For example,
// {kNotSet, 5000} fails only on distance, and {5000, kNotSet} fails only on time.
constexpr uint32_t kNotSet = 0xFFFFFFFF;
// The upload header starts with this byte, so faults keyed on it strike the settings upload.
constexpr int kUploadCode = 0x55;
// The logger receives the files joined in this order, and writeWaveSet concatenates them the same
// way.
const std::array<const char *, 8> kWaveNames{"battery_low.wav", "BT_close.wav",   "BT_open.wav",
                                             "Error_Beep.wav",  "GPS_search.wav", "GPS_search_finished.wav",
                                             "OK_Beep.wav",     "OK1_Beep.wav"};

// Gives each file different content from its index and each byte's position, so a swapped or
// dropped file changes the image. For index 1, byte 0 is 31, and byte 256 is 31+1792+1 = 1824,
// whose low byte is 32.
std::vector<uint8_t> waveBytes(size_t index, size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(index * 31 + i * 7 + (i >> 8));
    return bytes;
}

// Writes the eight files with the given sizes (-1: leave the file out) and
// returns their bytes in the order the logger gets them.
std::vector<uint8_t> writeWaveSet(const fs::path &folder, const std::array<long, 8> &sizes)
{
    // Creates every missing parent, so the twelve-level path in LongFolderPaths can be written.
    fs::create_directories(folder);
    std::vector<uint8_t> all;
    for (size_t i = 0; i < kWaveNames.size(); ++i) {
        // A negative size leaves the file absent and adds nothing to the result. Size 0 still
        // writes an empty file.
        if (sizes[i] < 0) continue;
        const auto bytes = waveBytes(i, static_cast<size_t>(sizes[i]));
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the library reads them.
        std::ofstream(folder / kWaveNames[i], std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

// Gives eight equal sizes. For example, 16415 each totals 131,320 bytes.
std::array<long, 8> evenSizes(long each) { return {each, each, each, each, each, each, each, each}; }

// XOR of every byte, which is 0 for an empty vector. It gives the expected checksum byte of the
// upload header.
uint8_t xorOf(const std::vector<uint8_t> &bytes)
{
    uint8_t x = 0;
    for (uint8_t b : bytes) x ^= b;
    return x;
}

// Global so that the free function recordPiece can append to it. SetUp clears it, so each test
// sees only its own pieces.
std::vector<int> piecesSeen;
void recordPiece(int size) { piecesSeen.push_back(size); }

// The defaults pass every argument check. Time and distance 0 are both stored as not set.
struct Settings {
    uint32_t time = 0;
    uint32_t distance = 0;
    int32_t vibration = 2;
    int32_t tag = 1;
    int32_t minSpeed = 0;
};

// The current directory is a temporary folder, and every call must leave it so.
class SettingsWriteTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // Enters the temporary folder only after the base SetUp has made dir, so relative folder
        // arguments resolve inside it.
        inTempDir.emplace(dir.path());
        // Recorded after the move, so write() can compare the current directory against the folder
        // the test runs in.
        start = fs::current_path();
        piecesSeen.clear();
    }
    void TearDown() override
    {
        // Restores the former current directory before the base teardown runs.
        inTempDir.reset();
        DeviceTest::TearDown();
    }

    // Checks the current directory after every call, passing or failing, so no path form leaves
    // the process somewhere else.
    int32_t write(const Settings &s, const std::string &folder)
    {
        const int32_t result =
            QZ_TRK7700_SETTING_DEVICE(kCom, s.time, s.distance, s.vibration, s.tag, folder.c_str(), s.minSpeed);
        EXPECT_EQ(fs::current_path(), start) << "current directory after result " << result;
        return result;
    }

    std::vector<uint8_t> uploadPayload() const
    {
        // Takes the first upload event, or returns an empty vector if nothing was uploaded.
        for (const auto &e : logger->events())
            if (e.kind == sim::WireEvent::Kind::uploadPayload) return e.bytes;
        return {};
    }

    // Optional, so the scope can start in SetUp once dir exists and end first in TearDown.
    std::optional<ScopedCurrentDirectory> inTempDir;
    fs::path start;
};

struct ValidationCase {
    uint32_t time;
    uint32_t distance;
    int32_t minSpeed;
    int32_t expected;  // 1: the checks pass
};

}  // namespace

TEST_F(SettingsWriteTest, ArgumentChecksComeFirstAndInTheirOrder)
{
    // Each row is time, distance, minimum speed and the result of the checks. Two intervals that
    // are both set fail before either range check, and the time check comes before the speed
    // check, as the row {3601, kNotSet, 21} shows.
    const ValidationCase cases[] = {
        {10, 10, 0, return_setting_value_error},
        {5000, 100, 0, return_setting_value_error},  // 15 before 19 and 20
        {5000, 100, 99, return_setting_value_error},
        {3600, 0, 0, 1},
        {3601, 0, 0, return_timeInterval_over_3600second_error},
        {3601, kNotSet, 21, return_timeInterval_over_3600second_error},  // 19 before 30
        {0, 3000, 0, 1},
        {0, 3001, 0, return_displacementinterval_over_3000meter_error},
        {kNotSet, 5000, 0, return_displacementinterval_over_3000meter_error},
        {5000, kNotSet, 0, return_timeInterval_over_3600second_error},
        {0, 0, 20, 1},
        {0, 0, 21, return_log_min_speed_over_20_knot_error},
        {kNotSet, kNotSet, 0x114, 1},  // only the low byte counts: 20
        {kNotSet, kNotSet, 0xFF, return_log_min_speed_over_20_knot_error},
        {1, kNotSet, 0, 1},
        {kNotSet, 1, 0, 1},
    };
    // One complete wave set serves every case below.
    writeWaveSet(dir / "wav", evenSizes(100));
    // Each case runs twice. A passing check then fails on the next stage, which shows how far the
    // call got.
    for (const auto &c : cases) {
        const Settings s{c.time, c.distance, 2, 1, c.minSpeed};
        const std::string label =
            std::to_string(c.time) + " s, " + std::to_string(c.distance) + " m, speed " + std::to_string(c.minSpeed);
        // Without a wave folder: a passing check runs into the folder test.
        EXPECT_EQ(write(s, (dir / "missing").string()), c.expected == 1 ? return_error_wave_file_path : c.expected)
            << label;
        // With the files: a passing check runs into the dump-mode test.
        EXPECT_EQ(write(s, (dir / "wav").string()), c.expected == 1 ? return_not_dump_mode : c.expected) << label;
    }
    // No test here connects, so every result comes before the port is touched.
    EXPECT_EQ(logger->openCount(), 0) << "nothing reaches the port outside dump mode";
}

struct WaveSetCase {
    const char *name;
    std::array<long, 8> sizes;
    int32_t expected;  // outside dump mode
};

TEST_F(SettingsWriteTest, WaveFilesAreCheckedBeforeDumpMode)
{
    // 16415 × 8 + 8 = 131,328 bytes, one more than the logger takes.
    std::array<long, 8> oneLarger = evenSizes(16415);
    oneLarger[3] += 8;
    // 16415 × 8 + 7 = 131,327 bytes, exactly the largest accepted total.
    std::array<long, 8> upToTheLimit = evenSizes(16415);
    upToTheLimit[7] += 7;
    std::array<long, 8> okBeepMissing = evenSizes(100);
    okBeepMissing[6] = -1;
    std::array<long, 8> tooLargeBeforeMissing = okBeepMissing;
    // battery_low.wav alone is over the limit, and it comes before the missing OK_Beep.wav. The
    // size error therefore wins, because the files are checked in their order.
    tooLargeBeforeMissing[0] = 131328;
    std::array<long, 8> firstMissing = evenSizes(100);
    firstMissing[0] = -1;
    // An empty file still counts as present.
    std::array<long, 8> emptyBtOpen = evenSizes(100);
    emptyBtOpen[2] = 0;

    const WaveSetCase cases[] = {
        {"131,320 bytes", evenSizes(16415), return_not_dump_mode},
        {"131,327 bytes", upToTheLimit, return_not_dump_mode},
        {"131,328 bytes", oneLarger, return_file_size_over_128K_bytes},
        {"OK_Beep.wav missing", okBeepMissing, return_uncompleted_wave_files},
        {"too large before the missing file", tooLargeBeforeMissing, return_file_size_over_128K_bytes},
        {"battery_low.wav missing", firstMissing, return_uncompleted_wave_files},
        {"empty BT_open.wav", emptyBtOpen, return_not_dump_mode},
        {"all empty", evenSizes(0), return_not_dump_mode},
    };
    int n = 0;
    for (const auto &c : cases) {
        // A separate folder per case keeps files from an earlier case out of the next set.
        const fs::path folder = dir / ("set" + std::to_string(n++));
        writeWaveSet(folder, c.sizes);
        EXPECT_EQ(write(Settings{}, folder.string()), c.expected) << c.name;
    }

    // A directory named like the last file stands in its place. The -1 below keeps writeWaveSet
    // from writing over it, and the set still counts as incomplete.
    fs::create_directories(dir / "folder" / "OK1_Beep.wav");
    writeWaveSet(dir / "folder", {1, 1, 1, 1, 1, 1, 1, -1});
    EXPECT_EQ(write(Settings{}, (dir / "folder").string()), return_uncompleted_wave_files)
        << "a folder in place of a file";
    EXPECT_EQ(logger->openCount(), 0);
}

TEST_F(SettingsWriteTest, FolderForms)
{
    // The same files go both in a subfolder and in the current directory, so the empty and null
    // folder arguments find a complete set.
    writeWaveSet(dir / "prompts", evenSizes(10));
    writeWaveSet(dir.path(), evenSizes(10));
    // The same relative folder twice: the current directory was restored in between.
    EXPECT_EQ(write(Settings{}, "prompts/"), return_not_dump_mode);
    EXPECT_EQ(write(Settings{}, "prompts"), return_not_dump_mode);
    EXPECT_EQ(write(Settings{}, ""), return_not_dump_mode) << "empty: the current directory";
    // Called directly rather than through write(). A null folder means the current directory, and
    // zero vibration and tag pass the checks.
    EXPECT_EQ(QZ_TRK7700_SETTING_DEVICE(kCom, 0, 0, 0, 0, nullptr, 0), return_not_dump_mode);
    EXPECT_EQ(write(Settings{}, "no-such-folder"), return_error_wave_file_path);
    // Removing only the last file turns a found folder into an incomplete set.
    fs::remove(dir / "prompts" / "OK1_Beep.wav");
    EXPECT_EQ(write(Settings{}, "prompts"), return_uncompleted_wave_files);
}

TEST_F(SettingsWriteTest, LongFolderPathsWorkOrFailCleanly)
{
    fs::path deep = dir.path();
    // Twelve components of 40 characters plus separators add over 480 characters to the base path.
    for (int i = 0; i < 12; ++i) deep /= std::string(40, static_cast<char>('a' + i));
    writeWaveSet(deep, evenSizes(10));
    ASSERT_GT(deep.string().size(), 500u);
    EXPECT_EQ(write(Settings{}, deep.string()), return_not_dump_mode);
    // A single 5000-character component fails as a bad wave path, both absolute here and relative
    // below.
    EXPECT_EQ(write(Settings{}, dir.str() + "/" + std::string(5000, 'x')), return_error_wave_file_path);
    EXPECT_EQ(write(Settings{}, std::string(5000, 'y')), return_error_wave_file_path);

    // After connecting, the same deep path goes all the way through the upload.
    connect();
    EXPECT_EQ(write(Settings{}, deep.string()), return_setting_device_successful);
}

TEST_F(SettingsWriteTest, UploadOfTenThousandWaveBytes)
{
    // 1250 × 8 = 10,000 wave bytes.
    const auto wave = writeWaveSet(dir / "wav", evenSizes(1250));
    ASSERT_EQ(wave.size(), 10000u);
    connect();
    // Records the size of each piece the upload writes, so the split can be checked below.
    linkState().testHooks.pieceObserver = recordPiece;
    EXPECT_EQ(write(Settings{0, 0, 2, 1, 5}, "wav"), return_setting_device_successful);

    // The record is 256 bytes, and unset bytes stay 0xFF. Time and distance 0 leave offsets 0 to 7
    // at 0xFF. Offset 8 holds vibration 2, offset 24 the tag 1, and offset 25 the minimum speed 5.
    std::vector<uint8_t> record(256, 0xFF);
    record[8] = 2;
    record[24] = 1;
    record[25] = 5;
    std::vector<uint8_t> image = record;
    image.insert(image.end(), wave.begin(), wave.end());

    // On the wire: the memory-size query, the header with the length 10,256 and
    // the checksum of the whole image, then the image and nothing else.
    const std::vector<uint8_t> query{0x63, 0xB7, 0, 0, 0, 0, 0};
    // After 0x55 0xAA comes the image length 256 + 10,000 = 10,256 = 0x2810, little-endian as 10
    // 28 00 00, then the XOR of the whole image.
    const std::vector<uint8_t> header{0x55, 0xAA, 0x10, 0x28, 0x00, 0x00, xorOf(image)};
    std::vector<uint8_t> expected = query;
    expected.insert(expected.end(), header.begin(), header.end());
    expected.insert(expected.end(), image.begin(), image.end());
    EXPECT_EQ(logger->receivedBytes(), expected);
    // The image follows the header but is not counted as a command.
    EXPECT_EQ(commandsReceived(), (std::vector<std::vector<uint8_t>>{query, header}));
    EXPECT_EQ(uploadPayload(), image);

    // 10,256 bytes = 160 pieces of 64 plus one of 16.
    std::vector<int> pieces(160, 64);
    pieces.push_back(16);
    EXPECT_EQ(piecesSeen, pieces);

    const auto state = logger->snapshot();
    EXPECT_TRUE(std::equal(record.begin(), record.end(), state.settingsRecord.begin()));
    EXPECT_EQ(state.voiceData, wave);
    EXPECT_TRUE(linkState().dumpMode.inDumpMode) << "a settings write leaves dump mode open";
}

TEST_F(SettingsWriteTest, EmptyFileLeavesNoGapInTheImage)
{
    std::array<long, 8> sizes = evenSizes(300);
    // The empty file sits between two non-empty ones.
    sizes[2] = 0;  // BT_open.wav
    writeWaveSet(dir / "wav", sizes);
    connect();
    EXPECT_EQ(write(Settings{}, "wav"), return_setting_device_successful);
    const auto sent = uploadPayload();
    // 256 + 7 × 300 = 2356 bytes, so the empty file adds nothing.
    ASSERT_EQ(sent.size(), 256u + 7 * 300);
    const auto btClose = waveBytes(1, 300);
    const auto errorBeep = waveBytes(3, 300);
    // BT_close.wav follows battery_low.wav at 256 + 300, and Error_Beep.wav comes right after it
    // at 256 + 600, where BT_open.wav would have started.
    EXPECT_TRUE(std::equal(btClose.begin(), btClose.end(), sent.begin() + 256 + 300));
    EXPECT_TRUE(std::equal(errorBeep.begin(), errorBeep.end(), sent.begin() + 256 + 600));
}

struct RecordCase {
    Settings settings;
    // The first eight record bytes are time at offsets 0 to 3 and distance at 4 to 7, both
    // little-endian.
    std::array<uint8_t, 8> intervals;  // offsets 0..7 of the record
};

TEST_F(SettingsWriteTest, IntervalsNotSetAreStoredAsAllOnes)
{
    writeWaveSet(dir / "wav", evenSizes(20));
    connect();
    const RecordCase cases[] = {
        {{0, 0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{kNotSet, kNotSet, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{3600, 0, 0, 0, 0}, {0x10, 0x0E, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{kNotSet, 3000, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xB8, 0x0B, 0, 0}},
    };
    for (const auto &c : cases) {
        // Only low bytes are stored: 0x107 → 7, 0x100 → 0 and 0x214 → 20. Speed 0x214 also passes
        // the check, because its low byte is 20.
        const Settings s{c.settings.time, c.settings.distance, 0x107, 0x100, 0x214};
        ASSERT_EQ(write(s, "wav"), return_setting_device_successful);
        const auto record = logger->snapshot().settingsRecord;
        EXPECT_TRUE(std::equal(c.intervals.begin(), c.intervals.end(), record.begin()))
            << c.settings.time << " s, " << c.settings.distance << " m";
        EXPECT_EQ(record[8], 7) << "vibration stored as passed, low byte";
        EXPECT_EQ(record[24], 0);
        EXPECT_EQ(record[25], 20);
        // Every byte outside the fields written stays 0xFF.
        EXPECT_TRUE(std::all_of(record.begin() + 9, record.begin() + 24, [](uint8_t b) { return b == 0xFF; }));
        EXPECT_TRUE(std::all_of(record.begin() + 26, record.end(), [](uint8_t b) { return b == 0xFF; }));
    }
    // Neither interval in force reads back as distance 50.
    ASSERT_EQ(write(Settings{0, 0, 0, 1, 0}, "wav"), return_setting_device_successful);
    int32_t time = 0, distance = 0;
    // Set to 9 so that any value the read leaves unwritten would show.
    uint8_t vibration = 9, tag = 9, speed = 9;
    EXPECT_EQ(QZ_TRK7700_READ_SETTING_VALUE(kCom, &time, &distance, &vibration, &tag, &speed),
              return_read_setting_value_successful);
    EXPECT_EQ(time, -1);
    EXPECT_EQ(distance, 50);
}

struct VerdictCase {
    const char *name;
    std::vector<Fault> faults;
    int32_t expected;
};

// Makes gtest print the case name instead of the raw bytes of the fault list.
void PrintTo(const VerdictCase &c, std::ostream *os) { *os << c.name; }

class SettingsVerdictTest : public SettingsWriteTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(SettingsVerdictTest, ResultFollowsTheLoggersAnswer)
{
    writeWaveSet(dir / "wav", evenSizes(500));
    connect();
    // Swaps in the test clock's seconds source for the waits in these cases.
    linkState().testHooks.secondsSource = fastSeconds;
    logger->setFaults(GetParam().faults);
    EXPECT_EQ(write(Settings{}, "wav"), GetParam().expected);
    // Every verdict, including a time-out, leaves both dump mode and the port open.
    EXPECT_TRUE(linkState().dumpMode.inDumpMode) << "no verdict ends dump mode";
    EXPECT_TRUE(serial::portIsOpen());

    // The link still works afterwards.
    logger->clearFaults();
    int32_t time = 0, distance = 0;
    uint8_t vibration = 0, tag = 0, speed = 0;
    EXPECT_EQ(QZ_TRK7700_READ_SETTING_VALUE(kCom, &time, &distance, &vibration, &tag, &speed),
              return_read_setting_value_successful);
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, SettingsVerdictTest,
    ::testing::Values(
        VerdictCase{"ChecksumOkThenEndMarker", {}, return_setting_device_successful},
        VerdictCase{"EndMarkerAlone", {Fault{FaultKind::endMarkerOnly, kUploadCode}}, return_setting_device_successful},
        VerdictCase{
            "ChecksumErrorThenEndMarker", {Fault{FaultKind::checksumError, kUploadCode}}, return_device_checksum_error},
        VerdictCase{"ChecksumErrorWithoutEndMarker",
                    {Fault{FaultKind::checksumError, kUploadCode}, Fault{FaultKind::noEndMarker, kUploadCode}},
                    return_device_time_out},
        VerdictCase{"ChecksumOkWithoutEndMarker", {Fault{FaultKind::noEndMarker, kUploadCode}}, return_device_time_out},
        VerdictCase{"NoVerdict", {Fault{FaultKind::noVerdict, kUploadCode}}, return_device_time_out},
        VerdictCase{"Silence", {Fault{FaultKind::silence, kUploadCode}}, return_device_time_out},
        VerdictCase{"SplitEndMarker", {Fault{FaultKind::splitEndMarker, kUploadCode, 0, 300}}, return_device_time_out}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsWriteTest, NoVerdictGivesUpFourToFiveSecondsAfterTheLastByte)
{
    // The real clock, once: the verdict wait's tick limit is 5.
    writeWaveSet(dir / "wav", evenSizes(50));
    connect();
    logger->setFaults({Fault{FaultKind::noVerdict, kUploadCode}});
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(write(Settings{}, "wav"), return_device_time_out);
    const auto waited = std::chrono::steady_clock::now() - begin;
    // At least 3.9 s passes between the start of the call and the time-out.
    EXPECT_GE(waited, std::chrono::milliseconds(3900));
    // The upper bound stops a hang without tightening the timing.
    EXPECT_LT(waited, std::chrono::seconds(30)) << "guard against a hang";
}

// A pause inside the logger's verdict cuts it over two reads, neither a whole
// verdict; the end marker that then comes whole in a read of its own does not
// make the write a success, for the cut verdict may have been a refusal. It is
// no answer (or, should a busy machine read both pieces at once, the verdict
// itself). The pauses outlast a read's time-out, so the pieces come apart.
TEST_F(SettingsWriteTest, AVerdictCutByAPauseIsNeverTakenForTheOtherVerdict)
{
    struct Case {
        const char *name;
        bool refused;
        int32_t wholeVerdict;  // when the pieces are read as one
    };
    const Case cases[] = {{"Refused", true, return_device_checksum_error},
                          {"Accepted", false, return_setting_device_successful}};
    writeWaveSet(dir / "wav", evenSizes(50));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stops this case if connecting fails, instead of writing to no logger.
        ASSERT_NO_FATAL_FAILURE(connect());
        std::vector<Fault> faults{Fault{FaultKind::stall, kUploadCode, 0, 150},
                                  Fault{FaultKind::lateEndMarker, kUploadCode, 0, 150}};
        // The refused case adds a checksum error to the same two pauses.
        if (c.refused) faults.push_back(Fault{FaultKind::checksumError, kUploadCode});
        logger->setFaults(faults);
        const int32_t result = write(Settings{}, "wav");
        EXPECT_TRUE(result == return_device_time_out || result == c.wholeVerdict) << trk7700_result_name(result);
        EXPECT_TRUE(linkState().dumpMode.inDumpMode);
        logger->clearFaults();
        // Leaves dump mode and waits for the port to close, so the next case's connect starts
        // fresh.
        EXPECT_EQ(QZ_TRK7700_EXIT_DUMP_MODE(), return_exit_dump_mode);
        waitForPortClosed();
    }
}
