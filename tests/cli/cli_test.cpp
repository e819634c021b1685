// The command line end to end: the simulated logger, trk7700 download with
// every format, and GPSBabel reading the result back; failures in words.
#include "sim/track_generator.h"
#include "support/device_fixture.h"
#include "support/gpx_points.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/wait.h>

using namespace trk7700;
using namespace trk7700::testing;
namespace fs = std::filesystem;

namespace {

// Exit status and the complete text the program wrote to stdout and stderr.
struct CommandRun {
    int exitCode;
    std::string out, err;
};

// Wraps text in single quotes for the shell. Each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string &text)
{
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the built trk7700 through the shell against the fixture's simulated logger. Output goes to
// files in the test's folder and is read back.
class CommandLineTest : public DeviceTest {
protected:
    // The arguments are pasted into the command as they are, so callers quote any path themselves.
    // stdin is /dev/null, so a prompt cannot wait for input.
    CommandRun trk7700(const std::string &arguments)
    {
        const std::string program = std::string(TRK_BINARY_DIR) + "/bin/trk7700";
        const auto out = dir / "stdout", err = dir / "stderr";
        // The history it keeps goes into the test's folder, never the user's.
        const std::string command = "XDG_DATA_HOME=" + quoted((dir / "data").string()) + " " + quoted(program) + " " +
                                    arguments + " </dev/null >" + quoted(out.string()) + " 2>" + quoted(err.string());
        const int status = std::system(command.c_str());
        // A run killed by a signal reports -1. This can never equal 0, so a crash fails any check
        // for success.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
    }

    // The lines of a file, without their CR LF.
    static std::vector<std::string> lines(const fs::path &path)
    {
        std::vector<std::string> result;
        std::istringstream in(readFile(path));
        std::string line;
        while (std::getline(in, line)) {
            // getline removes the \n only, and the NMEA lines end in CR LF. Removing the \r lets
            // lines compare equal to the expected text.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            result.push_back(line);
        }
        return result;
    }
};

}  // namespace

TEST_F(CommandLineTest, DownloadWithEveryFormatMatchesTheLoggersLog)
{
    const auto log = sim::generateLog(sim::LogShape::marks, 7);
    logger->withState([&](sim::DeviceState &s) { s.logImage = log.image; });
    // None of these folders exists yet, so download has to create every parent folder.
    const auto out = dir / "new" / "nested" / "out";  // made whole, not only its last folder

    // Port 3 reaches the simulated logger; port 99 in the failure cases does not open.
    const CommandRun run = trk7700("--port 3 download " + quoted(out.string()) + " --kml --plt --gpx --per-mark");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Read " + std::to_string(log.points.size()) + " records"), std::string::npos) << run.out;
    for (const char *name : {"Wayfolk.txt", "Wayfolk.nmea", "Wayfolk.kml", "Wayfolk.plt", "Wayfolk.gpx"})
        EXPECT_GT(fs::file_size(out / name), 0u) << name;
    // Working files of the download must not be left in the output folder.
    for (const char *leftover : {"DB.sr", "SortDB.sr", "Output_tmp.dat"}) EXPECT_FALSE(fs::exists(out / leftover));

    // Every record comes back from the GPX with its position (to the NMEA
    // resolution) and its time.
    const auto points = gpxTrackPoints(readFile(out / "Wayfolk.gpx"));
    ASSERT_EQ(points.size(), log.points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        // 2e-6 degrees allows for the rounding of positions to the NMEA resolution.
        ASSERT_NEAR(points[i].latitude, log.points[i].latitude, 2e-6) << "record " << i;
        ASSERT_NEAR(points[i].longitude, log.points[i].longitude, 2e-6) << "record " << i;
        ASSERT_EQ(points[i].time, isoUtcTime(log.points[i].utcSeconds)) << "record " << i;
    }

    // Each run of a mark has its file: the first under the mark's name, a
    // mark that comes back numbered from 2. A GGA and an RMC line a record.
    std::map<int, size_t> runsOfMark;
    size_t markFiles = 0;
    const auto whole = lines(out / "Wayfolk.nmea");
    // Each pass takes a run [i, j) of consecutive records with the same tag. Records tagged 0xFF
    // get no mark file.
    for (size_t i = 0; i < log.points.size();) {
        size_t j = i;
        while (j < log.points.size() && log.points[j].tag == log.points[i].tag) ++j;
        if (log.points[i].tag != 0xFF) {
            char text[4];
            // The tag is padded to width 3 and the spaces become '-'. Tag 5 gives "  5", then
            // "--5", so the file is wayfolk(TAG--5).nmea; its second run is
            // wayfolk(TAG--5)-2.nmea.
            std::snprintf(text, sizeof text, "%3d", log.points[i].tag);
            std::string k(text);
            std::replace(k.begin(), k.end(), ' ', '-');
            const size_t run = ++runsOfMark[log.points[i].tag];
            const auto file = out / ("wayfolk(TAG" + k + ")" + (run > 1 ? "-" + std::to_string(run) : "") + ".nmea");
            const std::vector<std::string> expected(whole.begin() + static_cast<long>(2 * i),
                                                    whole.begin() + static_cast<long>(2 * j));
            EXPECT_EQ(lines(file), expected) << file;
            ++markFiles;
        }
        i = j;
    }
    // Without at least one mark, the loop above would have checked nothing.
    ASSERT_FALSE(runsOfMark.empty());
    EXPECT_NE(run.out.find(std::to_string(markFiles) + " mark files"), std::string::npos) << run.out;
}

TEST_F(CommandLineTest, FailuresAreToldInWordsWithANonZeroExit)
{
    struct Case {
        const char *arguments;
        const char *saysInError;
    } cases[] = {
        {"--port 99 info", "3 return_can_not_open_com_port"},
        {"--port 3 erase", "--yes"},
        {"--port 3 settings --time 4000", "19 return_timeInterval_over_3600second_error"},
        {"--port 3 settings --tag maybe", "'on' or 'off'"},
        {"--port 3 firmware version /nonexistent/folder", "31 return_error_bin_file_path"},
        {"--port 3 frobnicate", "unknown command"},
    };
    for (const auto &c : cases) {
        const CommandRun run = trk7700(c.arguments);
        // Each failure must exit nonzero and name its cause on stderr. Library failures are given
        // as their number and name.
        EXPECT_NE(run.exitCode, 0) << c.arguments;
        EXPECT_NE(run.err.find(c.saysInError), std::string::npos) << c.arguments << "\n" << run.err;
    }
}

TEST_F(CommandLineTest, FailedDownloadKeepsTheEarlierFilesAndConvertsNothing)
{
    const auto out = dir / "out";
    fs::create_directories(out);
    writeFile(out / "Wayfolk.txt", "earlier track text");
    writeFile(out / "Wayfolk.nmea", "earlier nmea");
    // The logger stops answering partway, so the download times out.
    logger->setFaults({sim::Fault{sim::FaultKind::silence, 0x60}});
    const CommandRun run = trk7700("--port 3 download " + quoted(out.string()) + " --gpx");
    // The earlier NMEA file is unchanged and no GPX is written, so nothing is converted after the
    // failed read.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("12 return_device_time_out"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(out / "Wayfolk.nmea"), "earlier nmea");
    EXPECT_FALSE(fs::exists(out / "Wayfolk.gpx"));
}

TEST_F(CommandLineTest, InfoAndSettingsRoundTrip)
{
    logger->withState([](sim::DeviceState &s) {
        // 3000000000 is above 2147483647, the largest signed 32-bit value. Printing it as signed
        // would give a negative number.
        s.serialNumber = 3000000000u;  // above the signed range: shown unsigned
        s.firmwareVersion = s.secondVersion = 0x52;
    });
    CommandRun run = trk7700("--port 3 info");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("3000000000"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("10.2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Library version:  1.5"), std::string::npos) << run.out;

    // Only distance logging is asked for, so time logging is switched off.
    run = trk7700("--port 3 settings --distance 100 --min-speed 10 --vibration on");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto record = logger->snapshot().settingsRecord;
    EXPECT_EQ(record[0], 0xFF) << "time logging off";
    EXPECT_EQ(record[4], 100);
    EXPECT_EQ(record[8], 2);
    // 10 / 1.852 = 5.40 knots, which is sent as 6, so the value is rounded up.
    EXPECT_EQ(record[25], 6) << "10 km/h are sent as 6 knots";
    EXPECT_NE(run.out.find("every 100 m"), std::string::npos) << run.out;
}
