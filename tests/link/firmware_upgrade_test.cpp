// The firmware upgrade: dump mode first, the image check, the upload with its
// own header and checksum, the settling pause, and the end of the connection.
#include "dumpmode/dump_mode.h"
#include "frame/link_state.h"
#include "serial/serial_link.h"
#include "serial/tick_count.h"
#include "support/device_fixture.h"
#include "support/firmware_file_builder.h"
#include "support/test_clocks.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

using namespace trk7700;
using namespace trk7700::testing;
using sim::Fault;
using sim::FaultKind;
using sim::WireEvent;
namespace fs = std::filesystem;

namespace {

// The upload's command code: it is the first header byte and the target of the faults the logger
// injects into the upload reply.
constexpr int kFirmwareCode = 0x5D;

uint8_t xorOf(const std::vector<uint8_t> &bytes, size_t count)
{
    uint8_t x = 0;
    for (size_t i = 0; i < count; ++i) x ^= bytes[i];
    return x;
}

class FirmwareUpgradeTest : public DeviceTest {
protected:
    // The directory is entered after the device fixture is set up, and the eight wave files give
    // the settings call a complete folder.
    void SetUp() override
    {
        DeviceTest::SetUp();
        inTempDir.emplace(dir.path());
        start = fs::current_path();
        for (const char *name : {"battery_low.wav", "BT_close.wav", "BT_open.wav", "Error_Beep.wav", "GPS_search.wav",
                                 "GPS_search_finished.wav", "OK_Beep.wav", "OK1_Beep.wav"}) {
            fs::create_directories(dir / "wav");
            writeFile(dir / "wav" / name, "RIFF");
        }
    }
    // Leaves the temporary directory before the device fixture tears down.
    void TearDown() override
    {
        inTempDir.reset();
        DeviceTest::TearDown();
    }

    int32_t upgrade(const std::string &folder)
    {
        const int32_t result = QZ_TRK7700_FW_UPGRADE(kCom, folder.c_str());
        EXPECT_EQ(fs::current_path(), start) << "current directory after result " << result;
        return result;
    }

    // Scans the logger's recorded wire events; the upgrade tests expect no exit request, whether
    // the upgrade succeeds or fails.
    bool exitRequestSeen() const
    {
        for (const auto &e : logger->events())
            if (e.kind == WireEvent::Kind::exitRequest) return true;
        return false;
    }

    // Every call that needs dump mode refuses.
    void expectEveryDeviceCallRefused()
    {
        // Sentinel values show that a refused call writes none of its outputs.
        int32_t a = -7, b = -7;
        uint8_t h = 1, m = 2, s = 3, y = 4, mo = 5, d = 6;
        char text[8] = "xxxxxxx";
        EXPECT_EQ(QZ_TRK7700_DUMP_DB(kCom, (dir / "log" / "out.txt").c_str()), return_not_dump_mode);
        EXPECT_EQ(QZ_TRK7700_ERASE_All_DB(kCom), return_not_dump_mode);
        EXPECT_EQ(QZ_TRK7700_SETTING_DEVICE(kCom, 5, 0, 2, 1, (dir / "wav").c_str(), 0), return_not_dump_mode);
        EXPECT_EQ(QZ_TRK7700_READ_SETTING_VALUE(kCom, &a, &b, &h, &h, &h), return_not_dump_mode);
        EXPECT_EQ(QZ_TRK7700_READ_DEVICE_INFORMATION(kCom, &a, text), return_not_dump_mode);
        EXPECT_EQ(QZ_TRK7700_READ_GPS_UTC_TIME_DATE(&h, &m, &s, &y, &mo, &d), return_not_dump_mode);
        EXPECT_EQ(upgrade((dir / "bin").string()), return_not_dump_mode);
        EXPECT_EQ(a, -7);
        EXPECT_STREQ(text, "xxxxxxx");
        EXPECT_EQ(fs::current_path(), start);
    }

    std::optional<ScopedCurrentDirectory> inTempDir;
    fs::path start;
};

}  // namespace

TEST_F(FirmwareUpgradeTest, OutsideDumpModeNothingElseIsLookedAt)
{
    writeFirmwareFile(dir / "bin", buildFirmwareFile(0x0B));
    // Without dump mode, even a missing folder or an over-long path is refused before the folder
    // is examined.
    EXPECT_EQ(upgrade((dir / "no-such-folder").string()), return_not_dump_mode);
    EXPECT_EQ(upgrade((dir / "bin").string()), return_not_dump_mode);
    EXPECT_EQ(upgrade(std::string(5000, 'x')), return_not_dump_mode);
    // No port open was recorded, so the upgrade reached neither the folder nor the port.
    EXPECT_EQ(logger->openCount(), 0);
}

TEST_F(FirmwareUpgradeTest, SendsThePlainImageThenEndsTheConnection)
{
    const FirmwareFile file = buildFirmwareFile(0xCB);
    writeFirmwareFile(dir / "bin", file);
    connect();
    // The fast clock keeps the settling pause short.
    linkState().testHooks.secondsSource = fastSeconds;
    EXPECT_EQ(upgrade("bin"), return_upgrade_firmware_successful);

    // The header 0x5D 0xB2, the length 65,536 and X over the first 65,408 plain
    // bytes; then the plain image, its last 16 bytes zero.
    const std::vector<uint8_t> header{0x5D, 0xB2, 0x00, 0x00, 0x01, 0x00, xorOf(file.plain, 65408)};
    ASSERT_NE(xorOf(file.plain, 65408), xorOf(file.plain, 65536)) << "this image shows the coverage of X";
    std::vector<uint8_t> expected = header;
    expected.insert(expected.end(), file.plain.begin(), file.plain.end());
    // The upgrade closes the port itself, so the test waits for the close before comparing what
    // the logger received.
    EXPECT_TRUE(waitForPortClosed());
    EXPECT_EQ(logger->receivedBytes(), expected) << "nothing after the image, not even the exit request";
    EXPECT_FALSE(exitRequestSeen());
    EXPECT_FALSE(serial::portIsOpen());
    EXPECT_FALSE(linkState().dumpMode.inDumpMode);

    const auto state = logger->snapshot();
    EXPECT_EQ(state.firmwareUploads, 1);
    EXPECT_EQ(state.lastFirmwareImage, file.plain);

    expectEveryDeviceCallRefused();
    // Leaving still reports its normal result even though the upgrade already ended dump mode.
    EXPECT_EQ(QZ_TRK7700_EXIT_DUMP_MODE(), return_exit_dump_mode);
    EXPECT_FALSE(exitRequestSeen()) << "leaving after the upgrade sends nothing either";

    // The restarted logger reports its new version once connected again.
    ASSERT_EQ(QZ_TRK7700_INTO_DUMP_MODE(kCom), return_into_dump_mode_successful);
    int32_t serialNumber = 0;
    char version[6] = {};
    EXPECT_EQ(QZ_TRK7700_READ_DEVICE_INFORMATION(kCom, &serialNumber, version),
              return_read_device_information_successful);
    // The uploaded image was built from 0xCB, whose bits 5 to 0 read as 1.3.
    EXPECT_STREQ(version, "1.3");
}

TEST_F(FirmwareUpgradeTest, SettlingPauseContinuesTheVerdictWaitsTickCount)
{
    // A clock that shows a new second at every look: the verdict wait counts
    // one for the "Checksum    OK" unit, the pause goes on until the count
    // exceeds 5, so six looks in all.
    writeFirmwareFile(dir / "bin", buildFirmwareFile(0x0B));
    connect();
    linkState().testHooks.secondsSource = countingSeconds;
    secondsLookups = 0;
    EXPECT_EQ(upgrade("bin"), return_upgrade_firmware_successful);
    EXPECT_EQ(secondsLookups.load(), 6);

    // With the end marker alone the pause has all six ticks to itself.
    ASSERT_TRUE(waitForPortClosed());
    connect();
    logger->setFaults({Fault{FaultKind::endMarkerOnly, kFirmwareCode}});
    secondsLookups = 0;
    EXPECT_EQ(upgrade("bin"), return_upgrade_firmware_successful);
    EXPECT_EQ(secondsLookups.load(), 6);
}

TEST_F(FirmwareUpgradeTest, SettlingPauseInRealTime)
{
    writeFirmwareFile(dir / "bin", buildFirmwareFile(0x0B));
    connect();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(upgrade("bin"), return_upgrade_firmware_successful);
    const auto took = std::chrono::steady_clock::now() - begin;
    // Uses the real clock, so the measured time includes the settling pause.
    EXPECT_GE(took, std::chrono::milliseconds(3900)) << "the logger gets its pause before the port closes";
    EXPECT_LT(took, std::chrono::seconds(30)) << "guard against a hang";
}

// folder is relative to the temporary directory; hasFile says whether an image is written into
// bin; faults are given to the logger; imageSent says whether the header and image reach it.
struct FailureCase {
    const char *name;
    const char *folder;
    FirmwareFlaw flaw;
    bool hasFile;
    std::vector<Fault> faults;
    int32_t expected;
    bool imageSent;
};

// Lets the test framework show each case by its name.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class FirmwareUpgradeFailureTest : public FirmwareUpgradeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FirmwareUpgradeFailureTest, StaysInDumpMode)
{
    const auto &c = GetParam();
    // The bin folder always exists, so NoFile finds the folder but no file, while NoFolder names a
    // folder that was never made.
    fs::create_directories(dir / "bin");
    if (c.hasFile) writeFirmwareFile(dir / "bin", buildFirmwareFile(0x0B, c.flaw));
    connect();
    linkState().testHooks.secondsSource = fastSeconds;
    logger->setFaults(c.faults);
    EXPECT_EQ(upgrade(c.folder), c.expected);
    EXPECT_TRUE(linkState().dumpMode.inDumpMode);
    EXPECT_TRUE(serial::portIsOpen());
    EXPECT_EQ(logger->receivedBytes().empty(), !c.imageSent) << "nothing is sent unless the image check passed";
    EXPECT_FALSE(exitRequestSeen());
    // Even when the image was sent, the logger does not count an upload whose verdict was a
    // failure.
    EXPECT_EQ(logger->snapshot().firmwareUploads, 0);
}

// Five cases fail the image check before anything is sent. Three send the image and then fail on
// the logger's reply: a checksum-error verdict counts only when its end marker follows, and
// without the marker, as with no verdict at all, the wait ends in a time-out.
INSTANTIATE_TEST_SUITE_P(
    Failures, FirmwareUpgradeFailureTest,
    ::testing::Values(
        FailureCase{"NoFolder", "nothing-here", FirmwareFlaw::none, false, {}, return_error_bin_file_path, false},
        FailureCase{"NoFile", "bin", FirmwareFlaw::none, false, {}, return_can_not_open_bin_file, false},
        FailureCase{"WrongSize", "bin", FirmwareFlaw::tooLong, true, {}, return_bin_file_size_error, false},
        FailureCase{"WrongIdentification",
                    "bin",
                    FirmwareFlaw::wrongIdentification,
                    true,
                    {},
                    return_not_correct_bin_file,
                    false},
        FailureCase{
            "WrongChecksum", "bin", FirmwareFlaw::wrongChecksum, true, {}, return_bin_file_checksum_error, false},
        FailureCase{"ChecksumErrorThenEndMarker",
                    "bin",
                    FirmwareFlaw::none,
                    true,
                    {Fault{FaultKind::checksumError, kFirmwareCode}},
                    return_device_checksum_error,
                    true},
        FailureCase{"ChecksumErrorWithoutEndMarker",
                    "bin",
                    FirmwareFlaw::none,
                    true,
                    {Fault{FaultKind::checksumError, kFirmwareCode}, Fault{FaultKind::noEndMarker, kFirmwareCode}},
                    return_device_time_out,
                    true},
        FailureCase{"NoVerdict",
                    "bin",
                    FirmwareFlaw::none,
                    true,
                    {Fault{FaultKind::noVerdict, kFirmwareCode}},
                    return_device_time_out,
                    true}),
    [](const auto &info) { return std::string(info.param.name); });
