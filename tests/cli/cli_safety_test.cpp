// The command line keeps the user's tracks: option values are checked before
// the port is touched, erasing and flashing ask first, an empty readout keeps
// an earlier one, --erase follows only a complete readout, a signal ends the
// run cleanly, a port that cannot be opened is explained, GPSBabel's result is
// checked, and planted links and FIFOs are replaced, never followed.
// Each case runs trk7700 as a program against the simulated logger.
#include "sim/track_generator.h"
#include "support/command_line.h"
#include "support/device_fixture.h"
#include "support/firmware_file_builder.h"

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <thread>
#include <sys/stat.h>

using namespace trk7700;
using namespace trk7700::testing;
namespace fs = std::filesystem;

namespace {

// True when part occurs anywhere in text; by std::string::find, an empty part counts as found in
// any text.
bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Options that differ from the defaults only in the path field; the tests pass a folder list such
// as the one standInGpsBabel returns, so the command finds that folder's gpsbabel.
CommandOptions onPath(const std::string &path)
{
    CommandOptions options;
    options.path = path;
    return options;
}

// Options that make the run behave as if on a terminal, with answer fed in as the user's reply,
// e.g. "y\n" or "n\n"; the default options leave terminal off, and the cases then expect a refusal
// that says "add --yes".
CommandOptions answering(const std::string &answer)
{
    CommandOptions options;
    options.terminal = true;
    options.answer = answer;
    return options;
}

// Options with only the run's time limit changed, used where a run has links and FIFOs to get past
// and is allowed 30 s.
CommandOptions withinSeconds(double seconds)
{
    CommandOptions options;
    options.timeLimit = seconds;
    return options;
}

// Working files of the library and partial names of this run that no finished or interrupted run
// may leave in the target folder; expectNoScratch checks each of them.
const char *const kScratchNames[] = {"DB.sr",
                                     "SortDB.sr",
                                     "Output_tmp.dat",
                                     "Output_new.tmp",
                                     "Wayfolk.txt.partial",
                                     "Wayfolk.nmea.partial",
                                     "Wayfolk.partial.gpx"};

// Runs trk7700 in the fixture's folder against the simulated logger on COM3, and keeps the record
// count of the last loaded log for the erase checks.
class CommandLineSafetyTest : public DeviceTest {
protected:
    // Default options mean no terminal and no answer, so any question the command asks goes
    // unanswered.
    CommandRun run(const std::vector<std::string> &arguments, const CommandOptions &options = {})
    {
        return runCommand(dir.path(), arguments, options);
    }

    // An earlier readout in folder: every file with its own content.
    std::map<std::string, std::string> plantEarlierReadout(const fs::path &folder)
    {
        // Creates the folder first, so a case may plant into a path that does not exist yet.
        fs::create_directories(folder);
        std::map<std::string, std::string> files;
        // The six names cover the text, NMEA, KML, PLT and GPX outputs and one per-mark file, so
        // every kind of output a later run could replace has an earlier copy.
        for (const char *name :
             {"Wayfolk.txt", "Wayfolk.nmea", "Wayfolk.kml", "Wayfolk.plt", "Wayfolk.gpx", "wayfolk(TAG--5).nmea"}) {
            // Each content carries its own name, e.g. "earlier Wayfolk.gpx\r\n", so expectKept can
            // tell whether a file was replaced, emptied or swapped for another.
            files[name] = std::string("earlier ") + name + "\r\n";
            writeFile(folder / name, files[name]);
        }
        return files;
    }

    // Compares every planted file byte for byte with what plantEarlierReadout wrote; the file name
    // is attached to any failure.
    static void expectKept(const fs::path &folder, const std::map<std::string, std::string> &files)
    {
        for (const auto &[name, content] : files) EXPECT_EQ(readFile(folder / name), content) << name;
    }

    // Neither the library's working files nor this run's partial files are left.
    static void expectNoScratch(const fs::path &folder)
    {
        // symlink_status does not follow links, so a leftover link counts as present even when it
        // dangles, which fs::exists on the path alone would miss.
        for (const char *name : kScratchNames) EXPECT_FALSE(fs::exists(fs::symlink_status(folder / name))) << name;
        expectNoPartialFiles(folder);
    }
    // Scans the whole folder, so partial files under any name are caught, not only those in
    // kScratchNames.
    static void expectNoPartialFiles(const fs::path &folder)
    {
        for (const auto &entry : fs::directory_iterator(folder)) {
            EXPECT_FALSE(contains(entry.path().filename().string(), ".partial")) << entry.path();
            // A name with ".gpsbabel-" is GPSBabel's private working folder of a run, which must
            // be gone once the run ends.
            EXPECT_FALSE(contains(entry.path().filename().string(), ".gpsbabel-")) << entry.path();
        }
    }

    // A folder on PATH whose "gpsbabel" is the given shell script (the real
    // one's arguments: ... -o FORMAT -F OUTPUT), plus the system's folders.
    std::string standInGpsBabel(const std::string &script)
    {
        const fs::path bin = dir / "standin-bin";
        fs::create_directories(bin);
        // The loop leaves out set to the last argument, the OUTPUT after -F, so a script can write
        // a cut file with > "$out"; the script follows that line and sees all of GPSBabel's
        // arguments.
        writeFile(bin / "gpsbabel", "#!/bin/sh\nfor a; do out=$a; done\n" + script + "\n");
        // owner_all makes the script executable for the user the tests run as.
        fs::permissions(bin / "gpsbabel", fs::perms::owner_all);
        // /usr/bin and /bin follow so the script still finds sh, touch, printf, sleep and the real
        // /usr/bin/gpsbabel.
        return bin.string() + ":/usr/bin:/bin";
    }

    // Loads a generated log into the simulated logger's memory and remembers how many points it
    // holds; the same shape and seed give the same log each time.
    void loadLog(sim::LogShape shape, uint64_t seed = 7)
    {
        const auto log = sim::generateLog(shape, seed);
        logger->withState([&](sim::DeviceState &s) { s.logImage = log.image; });
        records = log.points.size();
    }

    // Zero until loadLog runs; the erase test checks the message and the NMEA line count against
    // it.
    size_t records = 0;
};

}  // namespace

// Every case must end as a usage error with exit code 2; after the loop the logger must show no
// open, no new folder and no settings upload.
TEST_F(CommandLineSafetyTest, OptionValuesAreCheckedBeforeThePortIsTouched)
{
    const fs::path out = dir / "out";
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> saysInError;
    } cases[] = {
        {{"--port", "3", "settings", "--time", "0"}, {"'0' is less than 1", "from 1 to 3600"}},
        {{"--port", "3", "settings", "--distance", "0"}, {"'0' is less than 1", "from 1 to 3000"}},
        {{"--port", "3", "settings", "--time", "-5"}, {"'-5' is negative", "from 1 to 3600"}},
        {{"--port", "3", "settings", "--distance", "ten"}, {"'ten' is not a number", "from 1 to 3000"}},
        {{"--port", "3", "settings", "--time", "99999999999999999999"}, {"is more than 3600"}},
        {{"--port", "3", "settings", "--distance", "3001"},
         {"is more than 3000", "20 return_displacementinterval_over_3000meter_error"}},
        {{"--port", "3", "settings", "--min-speed", "37"},
         {"is more than 36", "30 return_log_min_speed_over_20_knot_error"}},
        {{"--port", "3", "settings", "--min-speed", "-1"}, {"'-1' is negative"}},
        {{"--port", "3", "settings", "--vibration", "yes"}, {"'on' or 'off'"}},
        {{"--port", "3", "settings", "--time", "5", "--distance", "5"}, {"--time excludes --distance"}},
        {{"--port", "0", "info"}, {"--port", "'0' is less than 1"}},
        {{"--port", "three", "info"}, {"--port", "'three' is not a number"}},
        {{"info", "--port", "-3"}, {"--port", "'-3' is negative"}},
        {{"--port", "3", "info", "--bogus"}, {"--bogus"}},
        {{"--port", "3", "download", out.string(), "--yes"}, {"--yes requires --erase"}},
        {{"--port", "3", "download", out.string(), "second"}, {"second"}},
        {{"--port", "3", "firmware", "upgrade"}, {"DIR"}},
        {{"--port", "3", "erase", "now"}, {"now"}},
    };
    // The trace line is the joined arguments, e.g. "--port 3 settings --time 0 ", so a failure
    // names its case.
    for (const auto &c : cases) {
        std::string line;
        for (const auto &a : c.arguments) line += a + " ";
        SCOPED_TRACE(line);
        const CommandRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        for (const auto &words : c.saysInError) EXPECT_TRUE(contains(r.err, words)) << r.err;
        // The usage error points to the command's own help.
        const std::string command = c.arguments[2] == "firmware"
                                        ? "trk7700 firmware upgrade"
                                        : (c.arguments[0] == "info" ? "trk7700 info" : "trk7700 " + c.arguments[2]);
        // The expected help command is built per case: "firmware" gives "trk7700 firmware
        // upgrade"; a case that starts with "info" gives "trk7700 info", since its third word is
        // the port value "-3"; any other uses the word after "--port N", e.g. "trk7700 settings".
        EXPECT_TRUE(contains(r.err, "Run '" + command + " --help'")) << r.err;
    }
    // Checked once after all cases, so any single case that opened the port fails the test.
    EXPECT_EQ(logger->openCount(), 0) << "no usage error may touch the port";
    EXPECT_FALSE(fs::exists(out)) << "nor make the target folder";
    EXPECT_EQ(logger->snapshot().settingsUploads, 0);
}

// Minutes of reading must not end in "GPSBabel is missing": a download whose
// formats need it is refused before the port is touched, saying where to get it.
TEST_F(CommandLineSafetyTest, DownloadNeedingAMissingGpsBabelIsRefusedBeforeThePort)
{
    // emptyBin is an empty folder; giving it as the only path leaves no gpsbabel for the command
    // to find.
    const fs::path out = dir / "out";
    const fs::path emptyBin = dir / "empty-bin";
    fs::create_directories(emptyBin);
    const struct {
        std::vector<std::string> formats;
        const char *named;
    } cases[] = {
        {{"--gpx"}, "the GPX files"},
        {{"--kml", "--plt"}, "the KML, PLT files"},
        {{"--gpx", "--erase", "--yes"}, "the GPX files"},
    };
    // The KML-and-PLT case expects both formats named in one list, and the case with --erase --yes
    // must be refused just the same, before anything is read or erased.
    for (const auto &c : cases) {
        std::vector<std::string> arguments = {"--port", "3", "download", out.string()};
        arguments.insert(arguments.end(), c.formats.begin(), c.formats.end());
        SCOPED_TRACE(c.formats.front());
        CommandOptions options;
        options.path = emptyBin.string();
        const CommandRun r = run(arguments, options);
        // Exit code 1, not 2: the options are valid, the run is refused for what the system lacks.
        EXPECT_EQ(r.exitCode, 1) << r.err;
        for (const std::string &words :
             {std::string("GPSBabel ('gpsbabel') cannot be found"), std::string(c.named),
              std::string("install the Debian package 'gpsbabel'"), std::string("Nothing was read"),
              std::string("leave out --kml, --plt and --gpx")})
            EXPECT_TRUE(contains(r.err, words)) << r.err;
    }
    // Checked after the loop, so none of the three refusals may have opened the port or made the
    // folder.
    EXPECT_EQ(logger->openCount(), 0) << "the refusal comes before the port";
    EXPECT_FALSE(fs::exists(out)) << "and before the target folder";
}

TEST_F(CommandLineSafetyTest, HelpVersionPortAfterTheCommandQuietAndJson)
{
    // The general help must name every command and the global options --port and --quiet.
    CommandRun r = run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char *command : {"download", "erase", "settings", "info", "firmware", "ports", "--port", "--quiet"})
        EXPECT_TRUE(contains(r.out, command)) << command;
    r = run({"settings", "-h"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.out, "(1 to 3600)") && contains(r.out, "(1 to 3000)") && contains(r.out, "--json")) << r.out;
    r = run({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.out, "trk7700 1.") && contains(r.out, "link library libTRK7700_DLL.so 1.5")) << r.out;
    // No arguments at all is a usage error with code 2; up to here no run, help and version
    // included, may open the port.
    r = run({});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.err, "Usage")) << r.err;
    EXPECT_EQ(logger->openCount(), 0);

    // Options may follow the command; --quiet must silence stderr entirely while the JSON on
    // stdout stays the same.
    r = run({"info", "--json", "--port", "3", "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"port\": 3, \"serial_number\": 12345, \"firmware_version\": \"1.2\", \"gps_utc_time\": "
                     "\"2026-12-09T12:34:56Z\", \"library_version\": \"1.5\"}\n");
    EXPECT_EQ(r.err, "") << "--quiet";
    // The port may be written as "COM3" or with leading zeros as "003"; both must resolve to port
    // 3.
    for (const char *port : {"COM3", "003"}) {
        r = run({"info", "--json", "--port", port});
        EXPECT_EQ(r.exitCode, 0) << port << ": " << r.err;
        EXPECT_TRUE(contains(r.out, "\"port\": 3,")) << r.out;
    }
    // With --time given, the JSON shows the distance interval as null, since the two intervals
    // exclude each other.
    r = run({"settings", "--port", "3", "--time", "7", "--tag", "off", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"time_interval_s\": 7, \"distance_interval_m\": null, \"min_speed_kmh\": 0, "
                     "\"min_speed_knots\": 0, \"mark_button\": false, \"vibration\": false}\n");
}

TEST_F(CommandLineSafetyTest, EmptyReadoutKeepsEveryEarlierFileAndStartsNoGpsBabel)
{
    // The logger holds no record (its memory is blank).
    const std::string path = standInGpsBabel("touch " + (dir / "gpsbabel-started").string() + "; exit 1");
    struct Case {
        const char *name;
        std::vector<std::string> extra;
        const char *says;
    } cases[] = {
        {"plain", {}, "nothing was converted"},
        {"with --erase", {"--erase", "--yes"}, "nothing to erase"},
    };
    // Both cases ask for every format and --per-mark, so every output kind has a chance to be
    // replaced, yet each earlier file must stay and the run must still succeed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / c.name;
        const auto earlier = plantEarlierReadout(out);
        std::vector<std::string> arguments = {"--port", "3",     "download", out.string(),
                                              "--kml",  "--plt", "--gpx",    "--per-mark"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const CommandRun r = run(arguments, onPath(path));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(contains(r.out, "The logger holds no records; the files of the earlier readout")) << r.out;
        EXPECT_TRUE(contains(r.out, c.says)) << r.out;
        expectKept(out, earlier);
        expectNoScratch(out);
        EXPECT_FALSE(fs::exists(dir / "gpsbabel-started"));
    }
    // Neither case may erase, not even with --erase --yes, since there was nothing read to keep.
    EXPECT_EQ(logger->snapshot().erases, 0);

    // Into a folder without an earlier readout the empty text takes its name.
    const fs::path fresh = dir / "fresh";
    // Into a folder with no earlier readout the empty text and NMEA files are written, while
    // GPSBabel is still not started for the requested GPX.
    const CommandRun r = run({"--port", "3", "download", fresh.string(), "--gpx"}, onPath(path));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Read 0 records")) << r.out;
    EXPECT_TRUE(fs::is_regular_file(fresh / "Wayfolk.txt"));
    EXPECT_TRUE(fs::is_regular_file(fresh / "Wayfolk.nmea"));
    EXPECT_FALSE(fs::exists(dir / "gpsbabel-started"));
}

TEST_F(CommandLineSafetyTest, EraseFollowsOnlyACompleteReadoutWhoseFilesWereWritten)
{
    // Loaded here only so records is set; each case loads the log again.
    loadLog(sim::LogShape::drive);
    struct Case {
        const char *name;
        std::function<void(const fs::path &)> prepare;
        CommandOptions options;
        std::vector<std::string> extra;
        int exitCode;
        const char *says;
        bool erased;
        bool portTouched;
    };
    const std::vector<Case> cases = {
        {"no one can answer", [](const fs::path &) {}, {}, {"--erase"}, 1, "add --yes", false, false},
        {"download fails",
         [this](const fs::path &) {
             // A silence fault makes the logger stop answering, so the readout fails midway; it is
             // cleared after the run.
             logger->setFaults({sim::Fault{sim::FaultKind::silence, 0x60}});
         },
         {},
         {"--erase", "--yes"},
         1,
         "Nothing was erased",
         false,
         true},
        {"NMEA file cannot be written",
         [](const fs::path &out) {
             // A non-empty folder holds the NMEA file's name, so the file cannot be put in its
             // place and the readout never counts as written.
             fs::create_directories(out / "Wayfolk.nmea" / "inside");  // a folder in its place
         },
         {},
         {"--erase", "--yes"},
         1,
         "Nothing was erased",
         false,
         true},
        {"answer no", [](const fs::path &) {}, answering("n\n"), {"--erase"}, 1, "Nothing erased", false, true},
        {"answer yes", [](const fs::path &) {}, answering("y\n"), {"--erase"}, 0, "log memory is erased", true, true},
        {"--yes", [](const fs::path &) {}, {}, {"--erase", "--yes"}, 0, "log memory is erased", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Reloaded per case so each starts from the same full log, also after an earlier case's
        // erase.
        loadLog(sim::LogShape::drive);
        // The logger lives across cases, so opens and erases are compared as differences from
        // these counts.
        const int opensBefore = logger->openCount();
        const int erasesBefore = logger->snapshot().erases;
        const fs::path out = dir / c.name;
        c.prepare(out);
        std::vector<std::string> arguments = {"--port", "3", "download", out.string()};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const CommandRun r = run(arguments, c.options);
        // Cleared at once so the silence of one case does not reach the next.
        logger->setFaults({});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(contains(r.out + r.err, c.says)) << r.out << r.err;
        EXPECT_EQ(logger->snapshot().erases - erasesBefore, c.erased ? 1 : 0);
        // Whether the run opened the port at all: the refusal without --yes and without a terminal
        // must come before any open.
        EXPECT_EQ(logger->openCount() > opensBefore, c.portTouched);
        if (c.erased) {
            // Erased only with every record in the files.
            EXPECT_TRUE(contains(r.err, std::to_string(records) + " records are saved") || c.options.answer.empty())
                << r.err;
            const auto nmea = readFile(out / "Wayfolk.nmea");
            // The NMEA file holds two lines per record, e.g. 300 records give 600 newlines, so an
            // erase is only allowed after the whole log was written out.
            EXPECT_EQ(static_cast<size_t>(std::count(nmea.begin(), nmea.end(), '\n')), 2 * records);
        }
        // The folder may not exist, as in the refusal that comes before it is made.
        if (fs::exists(out)) expectNoPartialFiles(out);
    }
}

TEST_F(CommandLineSafetyTest, EraseAndFirmwareUpgradeAskFirst)
{
    // buildFirmwareFile is given 0x0B here.
    writeFirmwareFile(dir / "bin", buildFirmwareFile(0x0B));  // version 1.3
    const std::string bin = (dir / "bin").string();
    // erases and uploads are the expected changes in the logger's counters, and portTouched
    // whether the run opened it at all.
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        CommandOptions options;
        int exitCode;
        std::vector<std::string> says;
        int erases, uploads;
        bool portTouched;
    } cases[] = {
        {"erase, no one can answer", {"erase"}, {}, 1, {"add --yes", "Nothing was erased"}, 0, 0, false},
        {"erase, answer no", {"erase"}, answering("n\n"), 1, {"Erase every track", "Nothing erased"}, 0, 0, false},
        {"erase, answer yes", {"erase"}, answering("y\n"), 0, {"log memory is erased"}, 1, 0, true},
        {"upgrade, no one can answer",
         {"firmware", "upgrade", bin},
         {},
         1,
         {"add --yes", "Nothing was sent"},
         0,
         0,
         false},
        {"upgrade, broken image",
         {"firmware", "upgrade", (dir / "nothing").string(), "--yes"},
         {},
         1,
         {"31 return_error_bin_file_path"},
         0,
         0,
         false},
        {"upgrade, answer no",
         {"firmware", "upgrade", bin},
         answering("n\n"),
         1,
         {"Replace firmware 1.2 on the logger (serial number 12345) with 1.3", "Nothing sent"},
         0,
         0,
         true},
        {"upgrade, answer yes",
         {"firmware", "upgrade", bin},
         answering("y\n"),
         0,
         {"Firmware 1.3 sent (was 1.2)"},
         0,
         1,
         true},
        {"upgrade, --yes",
         {"firmware", "upgrade", bin, "--yes"},
         {},
         0,
         {"Replace firmware", "Firmware 1.3 sent"},
         0,
         1,
         true},
    };
    // Each case runs with --port 3 put before its own arguments.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = logger->snapshot();
        const int opensBefore = logger->openCount();
        std::vector<std::string> arguments = {"--port", "3"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CommandRun r = run(arguments, c.options);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // Expected words may be on stdout or stderr, so both are searched together.
        for (const auto &words : c.says) EXPECT_TRUE(contains(r.out + r.err, words)) << r.out << r.err;
        const auto after = logger->snapshot();
        EXPECT_EQ(after.erases - before.erases, c.erases);
        EXPECT_EQ(after.firmwareUploads - before.firmwareUploads, c.uploads);
        // An erase question comes before the port is opened, while the firmware question is asked
        // after it, since it names the logger's current version and serial number.
        EXPECT_EQ(logger->openCount() > opensBefore, c.portTouched);
        // The next case's open count and counters start from a closed port; without this wait a
        // lingering open could be charged to it.
        ASSERT_TRUE(waitForPortClosed());
    }
}

TEST_F(CommandLineSafetyTest, SignalEndsTheRunWithinASecondAndTheNextRunConnects)
{
    struct Case {
        int signal;
        bool duringGpsBabel;
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGTERM, true}, {SIGINT, true}};
    // Each signal is sent once while the log is read and once while GPSBabel runs, with both
    // orders of the two signals.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.signal == SIGINT ? "SIGINT" : "SIGTERM") +
                     (c.duringGpsBabel ? " while GPSBabel runs" : " during the download"));
        // Each case gets its own folder, e.g. "out2d" for SIGINT during the download or "out15g"
        // for SIGTERM during GPSBabel on Linux.
        const fs::path out = dir / ("out" + std::to_string(c.signal) + (c.duringGpsBabel ? "g" : "d"));
        const auto earlier = plantEarlierReadout(out);
        const fs::path started = dir / "gpsbabel-pid";
        fs::remove(started);
        CommandOptions options;
        if (c.duringGpsBabel) {
            // GPSBabel that writes half a file and takes its time.
            loadLog(sim::LogShape::drive);
            logger->setBaudRate(0);
            options.path =
                standInGpsBabel("printf '<gpx>' > \"$out\"; echo $$ > " + started.string() + "; exec sleep 30");
        } else {
            // A whole log at the logger's pace takes minutes.
            loadLog(sim::LogShape::wrapped, 1);
            // A wrapped log read at 115200 takes long enough that the signal lands during the
            // download.
            logger->setBaudRate(115200);
        }
        RunningCommand command(dir.path(), {"--port", "3", "download", out.string(), "--gpx"}, options);
        // Waits for GPSBabel's process-number file, or for DB.sr in the target folder to hold
        // bytes, i.e. for reading to have begun.
        const fs::path waitFor = c.duringGpsBabel ? started : out / "DB.sr";
        // At most 2000 polls of 5 ms, about 10 s, before the assertion fails.
        for (int i = 0; i < 2000 && !(fs::exists(waitFor) && fs::file_size(waitFor) > 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(waitFor));
        // The time is taken before the signal, so r.seconds measures from the signal to the end of
        // the run.
        const auto sent = std::chrono::steady_clock::now();
        command.signal(c.signal);
        const CommandRun r = command.finishAfter(sent);
        // The run ends with 128 plus the signal number, e.g. 130 for SIGINT and 143 for SIGTERM on
        // Linux.
        EXPECT_EQ(r.exitCode, 128 + c.signal) << r.err;
        EXPECT_LT(r.seconds, 1.0);
        EXPECT_TRUE(contains(r.err, "interrupted")) << r.err;
        expectNoScratch(out);
        if (c.duringGpsBabel) {
            // The text and NMEA file of the new readout are whole; the earlier GPX stays.
            EXPECT_EQ(readFile(out / "Wayfolk.gpx"), earlier.at("Wayfolk.gpx"));
            const pid_t babel = static_cast<pid_t>(std::stol(readFile(started)));
            // kill with signal 0 sends nothing and only checks that the process exists; nonzero
            // means GPSBabel's sleep is gone.
            EXPECT_NE(::kill(babel, 0), 0) << "GPSBabel is stopped with the run";
        } else {
            expectKept(out, earlier);
        }
        // The next run connects at once.
        logger->setBaudRate(0);
        const CommandRun next = run({"--port", "3", "info"});
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_LT(next.seconds, 3.0);
    }
}

TEST_F(CommandLineSafetyTest, PortThatCannotBeOpenedIsExplained)
{
    // COM5 is a link to a path that does not exist, COM6 a link to a regular file, and COM7 is not
    // mapped at all; all three must give error 3 plus their own reason.
    fs::create_symlink(dir / "unplugged", fs::path(portDir) / "COM5");
    writeFile(dir / "plain-file", "x");
    fs::create_symlink(dir / "plain-file", fs::path(portDir) / "COM6");
    struct Case {
        const char *port;
        const char *says;
    } cases[] = {
        {"5", "does not exist"},
        {"6", "is not a serial device but a regular file"},
        {"7", "COM7 is not mapped"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port);
        const CommandRun r = run({"info", "--port", c.port});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(contains(r.err, "3 return_can_not_open_com_port")) << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    }
}

TEST_F(CommandLineSafetyTest, GpsBabelFailuresAndCutFilesAreReported)
{
    loadLog(sim::LogShape::drive);
    struct Case {
        const char *name;
        const char *format;  // option
        const char *file;
        std::string script;
        std::vector<std::string> says;
    } cases[] = {
        {"fails",
         "--gpx",
         "Wayfolk.gpx",
         "echo 'no space left' >&2; exit 1",
         {"could not make", "Wayfolk.gpx", "exit status 1", "no space left"}},
        {"cut GPX", "--gpx", "Wayfolk.gpx", "printf '<gpx><trk><trkseg>' > \"$out\"", {"Wayfolk.gpx", "incomplete"}},
        {"cut KML", "--kml", "Wayfolk.kml", "printf '<kml><Document>' > \"$out\"", {"Wayfolk.kml", "incomplete"}},
        {"PLT short of points",
         "--plt",
         "Wayfolk.plt",
         "printf 'h1\\r\\nh2\\r\\nh3\\r\\nh4\\r\\nh5\\r\\n0\\r\\n1,2,0,3,4,,\\r\\n' > \"$out\"",
         {"Wayfolk.plt", "incomplete"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / c.name;
        const auto earlier = plantEarlierReadout(out);
        const CommandRun r =
            run({"--port", "3", "download", out.string(), c.format}, onPath(standInGpsBabel(c.script)));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        for (const auto &words : c.says) EXPECT_TRUE(contains(r.err, words)) << r.err;
        // A failed or cut GPSBabel result must leave the earlier file as it was, and no partial or
        // private-folder name may remain.
        EXPECT_EQ(readFile(out / c.file), earlier.at(c.file)) << "the earlier file stays";
        expectNoScratch(out);
    }

    // The real GPSBabel's files pass the same checks.
    const fs::path out = dir / "real";
    // With the default options the command finds the real gpsbabel on its own path, and its three
    // files must pass the same completeness checks.
    const CommandRun r = run({"--port", "3", "download", out.string(), "--gpx", "--kml", "--plt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char *name : {"Wayfolk.gpx", "Wayfolk.kml", "Wayfolk.plt"}) EXPECT_TRUE(fs::is_regular_file(out / name));

    // A mark file that cannot be written is named.
    loadLog(sim::LogShape::marks);
    const fs::path marks = dir / "marks";
    // A non-empty folder holds the name of the first mark's file, so writing it fails and the
    // message must name its full path.
    fs::create_directories(marks / "wayfolk(TAG--0).nmea" / "inside");
    const CommandRun m = run({"--port", "3", "download", marks.string(), "--per-mark"});
    EXPECT_EQ(m.exitCode, 1);
    EXPECT_TRUE(contains(m.err, "cannot write the mark file " + (marks / "wayfolk(TAG--0).nmea").string())) << m.err;
}

TEST_F(CommandLineSafetyTest, PlantedLinksAndFifosAreReplacedNeverFollowed)
{
    // The marks log gives at least the mark file wayfolk(TAG--0).nmea, which is planted as a link
    // below.
    loadLog(sim::LogShape::marks);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const fs::path victim = dir / "victim";
    writeFile(victim, "not yours");
    // Links to victim sit under three output names and one partial name; writing through any of
    // them would change victim.
    for (const char *name : {"Wayfolk.nmea", "Wayfolk.kml", "wayfolk(TAG--0).nmea", "Wayfolk.nmea.partial"})
        fs::create_symlink(victim, out / name);
    // A FIFO under an output name and one under an old partial name; opening either for writing
    // would block with no reader, and withinSeconds(30) bounds such a hang.
    ASSERT_EQ(::mkfifo((out / "Wayfolk.gpx").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((out / "Wayfolk.partial.gpx").c_str(), 0644), 0);
    const CommandRun r =
        run({"--port", "3", "download", out.string(), "--gpx", "--kml", "--per-mark"}, withinSeconds(30));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(victim), "not yours");
    // symlink_status so each name must now be a regular file itself, not a link that resolves to
    // one.
    for (const char *name : {"Wayfolk.nmea", "Wayfolk.kml", "Wayfolk.gpx", "wayfolk(TAG--0).nmea"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / name))) << name;
    // GPSBabel writes in a private folder of the run: a FIFO under an old partial name is no name of this run's.
    EXPECT_TRUE(fs::is_fifo(out / "Wayfolk.partial.gpx"));
    // The untouched FIFO is removed by hand, since Wayfolk.partial.gpx is in kScratchNames and
    // expectNoScratch would report it.
    fs::remove(out / "Wayfolk.partial.gpx");
    expectNoScratch(out);
}

// Another user who may write into the target folder (uid nobody) tries, while
// GPSBabel runs, to make it write a file outside through a link or wait on a
// FIFO: under the names GPSBabel wrote before, inside its private folder, and
// by swapping that folder for a link to a folder of the attacker's. Nothing
// outside is written, nothing hangs, and a swapped folder fails the run.
TEST_F(CommandLineSafetyTest, AnotherUserCannotRedirectGpsBabel)
{
    // setpriv switching to uid 65534 needs root, so the case is skipped for any other user.
    if (::geteuid() != 0) GTEST_SKIP() << "acting as a second user (uid nobody) needs root";
    const std::string text = std::string(TRK_SOURCE_DIR) + "/tests/reference/figures-two-drives-far-apart/Wayfolk.txt";
    // Group and others may enter and read the test folder, so the second user reaches the shared
    // target folders and the signals folder.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path victim = dir / "victim";
    const fs::path signals = dir / "signals";
    fs::create_directories(signals);
    // The signals folder is writable by all, so both users can leave their marker files there.
    fs::permissions(signals, fs::perms::all);
    // GPSBabel waits until the attacker has done its work, then runs for real.
    const std::string path = standInGpsBabel("touch " + (signals / "running").string() + "; i=0; while [ ! -e " +
                                             (signals / "attacked").string() +
                                             " ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; exec "
                                             "/usr/bin/gpsbabel \"$@\"");
    fs::permissions(dir / "standin-bin", fs::perms::owner_all | fs::perms::others_exec);
    // The script waits up to 30 s for "running", links victim under the four GPX and KML names,
    // then tries to list each private folder and plant a link and a FIFO in it, appending a word
    // to "reached" on each success.
    const std::string plant =
        "cd \"$OUT\" || exit 1; i=0; while [ ! -e \"$SIG/running\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); "
        "done; "
        "for f in Wayfolk.partial.gpx Wayfolk.partial.kml Wayfolk.gpx Wayfolk.kml; do ln -sf \"$VICTIM\" $f; done; "
        "for d in .Wayfolk.gpsbabel-*; do ls \"$d\" >/dev/null 2>&1 && echo listed >> \"$SIG/reached\"; "
        "ln -s \"$VICTIM\" \"$d/Wayfolk.partial.gpx\" 2>/dev/null && echo linked >> \"$SIG/reached\"; "
        "mkfifo \"$d/Wayfolk.partial.kml\" 2>/dev/null && echo fifo >> \"$SIG/reached\"; done; ";
    // The swap builds a folder of its own in signals holding a link to victim and a FIFO under
    // GPSBabel's partial names, then renames each private folder aside and puts a link to that
    // folder in its place.
    const std::string swap =
        "mkdir -p \"$SIG/evil\"; ln -s \"$VICTIM\" \"$SIG/evil/Wayfolk.partial.gpx\"; "
        "mkfifo \"$SIG/evil/Wayfolk.partial.kml\"; "
        "for d in .Wayfolk.gpsbabel-*; do mv \"$d\" \"$d.moved\" && ln -s \"$SIG/evil\" \"$d\"; done; ";
    const struct Case {
        const char *what;
        std::string attack;
        int exitCode;
    } cases[] = {{"links and FIFOs planted", plant, 0}, {"private folder swapped", plant + swap, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Victim and the marker files are reset per case, so the second case is not judged by the
        // first case's leftovers.
        writeFile(victim, "not yours");
        for (const char *name : {"running", "attacked", "reached"}) fs::remove(signals / name);
        fs::remove_all(signals / "evil");
        // The expected exit code names the folder: "shared-0" and "shared-1".
        const fs::path out = dir / (std::string("shared-") + std::to_string(c.exitCode));
        fs::create_directories(out);
        fs::permissions(out, fs::perms::all);  // anybody may write into it, as into a shared folder
        const std::string attacker = "OUT='" + out.string() + "' SIG='" + signals.string() + "' VICTIM='" +
                                     victim.string() + "' setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '" +
                                     c.attack + "touch \"$SIG/attacked\"'";
        // The second user acts in a thread while the convert run blocks this one; system must
        // return 0, i.e. the script's last command succeeded.
        std::thread attack([&] { EXPECT_EQ(std::system(attacker.c_str()), 0); });
        const CommandRun r = run({"convert", text, out.string(), "--gpx", "--kml"}, onPath(path));
        attack.join();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        ASSERT_TRUE(fs::exists(signals / "attacked")) << "the attacker came too late to test anything";
        EXPECT_EQ(readFile(victim), "not yours");
        // No word in "reached" means the private folder could not be listed and nothing could be
        // planted in it.
        EXPECT_FALSE(fs::exists(signals / "reached")) << readFile(signals / "reached");
        if (c.exitCode == 0) {
            for (const char *name : {"Wayfolk.gpx", "Wayfolk.kml"})
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / name))) << name;
            EXPECT_TRUE(contains(readFile(out / "Wayfolk.gpx"), "<trkpt")) << readFile(out / "Wayfolk.gpx");
            // The attacker's links stay where it put them; GPSBabel's folder is gone.
            for (const auto &entry : fs::directory_iterator(out))
                EXPECT_FALSE(contains(entry.path().filename().string(), ".gpsbabel-")) << entry.path();
        } else {
            // A swapped private folder must be named as replaced in the error.
            EXPECT_TRUE(contains(r.err, "was replaced")) << r.err;
        }
    }
}

// Ctrl-C from the terminal reaches the whole group, GPSBabel included: the run
// ends with 130 as interrupted, not with GPSBabel's failure; nothing is
// replaced after the signal (no cut map page, no table) and nothing calls the
// cut run complete; during the map page of a full log as well.
TEST_F(CommandLineSafetyTest, CtrlCToTheGroupEndsEveryStep)
{
    // Uses a text from the reference figures, so the convert case needs no logger.
    const std::string text = std::string(TRK_SOURCE_DIR) + "/tests/reference/figures-two-drives-far-apart/Wayfolk.txt";
    const fs::path started = dir / "gpsbabel-pid";
    const std::string sleepingGpsBabel = standInGpsBabel("echo $$ > " + started.string() + "; exec sleep 30");
    const struct Case {
        const char *what;
        std::vector<std::string> arguments;  // the target folder follows
        fs::path waitFor;                    // in the target folder, or absolute
        bool fullLog;
    } cases[] = {
        {"convert, during GPSBabel", {"convert", text}, started, false},
        {"download, during GPSBabel", {"--port", "3", "download"}, started, false},
        {"download, during the map page", {"--port", "3", "download"}, "Wayfolk.nmea", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The case's index in cases names its folder: "ctrl-c-0" to "ctrl-c-2".
        const fs::path out = dir / ("ctrl-c-" + std::to_string(&c - cases));
        auto earlier = plantEarlierReadout(out);
        // An earlier map page is planted too, so a page cut by the signal would show as a change.
        earlier["Wayfolk.html"] = "earlier page";
        writeFile(out / "Wayfolk.html", earlier["Wayfolk.html"]);
        fs::remove(started);
        loadLog(c.fullLog ? sim::LogShape::full : sim::LogShape::drive);
        logger->setBaudRate(0);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(out.string());
        arguments.push_back("--map");
        // The full-log case asks for no GPX, so the signal falls during the map page, not during
        // GPSBabel.
        if (!c.fullLog) arguments.push_back("--gpx");
        CommandOptions options = onPath(sleepingGpsBabel);
        // 120 s covers the longest wait below, 24000 polls of 5 ms.
        options.timeLimit = 120;
        RunningCommand command(dir.path(), arguments, options);
        // GPSBabel's stand-in wrote its number, or the new NMEA file took its name.
        const fs::path waitFor = c.waitFor.is_absolute() ? c.waitFor : out / c.waitFor;
        // The planted NMEA already ends with "\n", so the wait also needs the content to differ
        // from this one; for the removed number file before is empty.
        const std::string before = fs::exists(waitFor) ? readFile(waitFor) : "";
        auto reached = [&] {
            const std::string now = fs::exists(waitFor) ? readFile(waitFor) : "";
            return now != before && now.ends_with("\n");
        };
        for (int i = 0; i < 24000 && !reached(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(reached());
        // The signal goes to the whole process group, as Ctrl-C from a terminal would, so GPSBabel
        // receives it as well.
        command.signalGroup(SIGINT);
        const CommandRun r = command.finish();
        // 130 is 128 plus SIGINT's 2: the run must count as interrupted, not end with GPSBabel's
        // failure.
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_TRUE(contains(r.err, "interrupted (Ctrl-C)")) << r.err;
        // None of these phrases may appear, so no step after the signal is reported as done,
        // failed or written.
        for (const char *never : {"ended by signal", "could not make", "files in", "GPSBabel done"})
            EXPECT_FALSE(contains(r.err, never)) << r.err;
        // The table of trips must not be printed after the signal.
        EXPECT_FALSE(contains(r.out, "Trip ")) << "no table after the signal: " << r.out;
        // The map page is made beside GPSBabel from the text already in place:
        // the earlier page, or a whole one of this run's text made before the
        // signal, never a cut one.
        const std::string page = readFile(out / "Wayfolk.html");
        // A whole page ends with "</html>\n"; only the first 200 characters are shown on failure.
        EXPECT_TRUE(page == "earlier page" || page.ends_with("</html>\n")) << page.substr(0, 200);
        EXPECT_EQ(readFile(out / "Wayfolk.gpx"), earlier.at("Wayfolk.gpx"));
        expectNoPartialFiles(out);
        if (fs::exists(started)) {
            const pid_t babel = static_cast<pid_t>(std::stol(readFile(started)));
            EXPECT_NE(::kill(babel, 0), 0) << "GPSBabel is stopped with the run";
        }
    }
}
