// The readout's conversion step: file names, NMEA files, mark files and the GPSBabel runs.
#include "settings/speed_units.h"
#include "folder/readout_folder.h"
#include "readout/nmea_files.h"
#include "system/file_ops.h"
#include "system/program_runner.h"
#include "gpsbabel/gpsbabel_run.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace trk7700::client;
using trk7700::testing::readFile;
using trk7700::testing::TempDir;
using trk7700::testing::writeFile;

namespace {

// The two header lines that open every track text in these tests, each ended by CR LF. The
// expected NMEA files below never contain them, so the conversion must drop these lines and keep
// only the records' sentences.
const std::string kHeader =
    "Tag,$GPGGA,UTC(hhmmss.sss),Latitude,N/S,Longitude,E/W,Fix quality,Fix quality,Horizontal dilution of "
    "position,Altitude,Height of geoid,,Checksum\r\n"
    "Tag,$GPRMC,UTC(hhmmss.sss),A,Latitude,N/S,Longitude,E/W,Speed(knots),Course(degrees),Date(ddmmyy),,Checksum\r\n";

// Two lines of a record whose sentences name the record, so that files show which records they hold.
std::string record(const std::string &markColumn, int n)
{
    // Builds a record as the track text holds it, with the mark column before each sentence. For
    // example, record("--5,", 1) gives "--5,$GPGGA,R1*00\r\n--5,$GPRMC,R1*00\r\n". The "*00"
    // checksums are not real ones, so the conversion must copy sentences without checking them.
    return markColumn + "$GPGGA,R" + std::to_string(n) + "*00\r\n" + markColumn + "$GPRMC,R" + std::to_string(n) +
           "*00\r\n";
}

// What the conversion must make of record(anything, n): the same two sentences with the mark
// column cut off. The tests build every expected NMEA and mark file from these.
std::string sentences(int n)
{
    return "$GPGGA,R" + std::to_string(n) + "*00\r\n$GPRMC,R" + std::to_string(n) + "*00\r\n";
}

}  // namespace

// tm_mon counts from 0, so 11 is month 12. tm_year is set but must not show up, because the stamp
// holds no year.
TEST(DateStampTest, HourWithoutLeadingZeroAndNoYear)
{
    std::tm t{};
    t.tm_mday = 5;
    t.tm_mon = 11;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    t.tm_year = 126;
    // Traced: day 5 becomes "05", month 11+1 becomes "12", hour 9 stays "9" with no leading zero,
    // and minutes and seconds take two digits each.
    EXPECT_EQ(makeDateStamp(t), "05_12-9_07_03");
    t.tm_hour = 0;
    EXPECT_EQ(makeDateStamp(t), "05_12-0_07_03");
    t.tm_hour = 23;
    t.tm_mday = 31;
    EXPECT_EQ(makeDateStamp(t), "31_12-23_07_03");
}

// Track files are "Wayfolk" plus the stamp plus the extension. Mark files start with a lowercase
// "wayfolk(TAG", then the mark text and ")", then the stamp, then ".nmea".
TEST(ReadoutFilesTest, NamesWithAndWithoutStamp)
{
    struct Case {
        std::string folder, stamp, text, nmea, kml, plt, gpx, mark5;
    } cases[] = {
        {"/home/u/Wayfolk", "", "/home/u/Wayfolk/Wayfolk.txt", "/home/u/Wayfolk/Wayfolk.nmea",
         "/home/u/Wayfolk/Wayfolk.kml", "/home/u/Wayfolk/Wayfolk.plt", "/home/u/Wayfolk/Wayfolk.gpx",
         "/home/u/Wayfolk/wayfolk(TAG--5).nmea"},
        {"/w", "05_12-9_07_03", "/w/Wayfolk05_12-9_07_03.txt", "/w/Wayfolk05_12-9_07_03.nmea",
         "/w/Wayfolk05_12-9_07_03.kml", "/w/Wayfolk05_12-9_07_03.plt", "/w/Wayfolk05_12-9_07_03.gpx",
         "/w/wayfolk(TAG--5)05_12-9_07_03.nmea"},
        // A folder that ends in a separator is passed on as typed.
        {"/w/", "", "/w//Wayfolk.txt", "/w//Wayfolk.nmea", "/w//Wayfolk.kml", "/w//Wayfolk.plt", "/w//Wayfolk.gpx",
         "/w//wayfolk(TAG--5).nmea"},
    };
    for (const auto &c : cases) {
        const auto f = readoutFiles(c.folder, c.stamp);
        EXPECT_EQ(f.trackText, c.text);
        EXPECT_EQ(f.nmea, c.nmea);
        EXPECT_EQ(f.kml, c.kml);
        EXPECT_EQ(f.plt, c.plt);
        EXPECT_EQ(f.gpx, c.gpx);
        EXPECT_EQ(f.markFile("--5"), c.mark5);
    }
}

// Members are set up in the order they are declared, so dir must come before files. Otherwise
// readoutFiles would read the path of a temporary folder that does not exist yet.
class ConversionTest : public ::testing::Test {
protected:
    TempDir dir;
    ReadoutFiles files = readoutFiles(dir.str(), "");
    std::string mark(const char *k) const { return readFile(files.markFile(k)); }
    bool markExists(const char *k) const { return std::filesystem::exists(files.markFile(k)); }
};

// Every run of marked records keeps a file of its own: the first run of a
// mark under the mark's name, a mark that comes back numbered from 2, in the
// folder with or without the date stamp.
TEST(MarkRunFiles, EveryRunKeepsItsFile)
{
    // Each row is a track text given as mark columns, and the exact set of mark files expected
    // from it.
    const struct {
        const char *name;
        std::string stamp;
        std::vector<std::string> marks;                 // the mark column of records 1, 2, ...
        std::map<std::string, std::vector<int>> files;  // each mark file and the records it holds
    } rows[] = {
        {"a mark once", "", {"--5,", "--5,", "---,"}, {{"wayfolk(TAG--5).nmea", {1, 2}}}},
        {"a mark that comes back",
         "",
         {"--5,", "--5,", "--7,", "--5,", "---,", "--5,"},
         {{"wayfolk(TAG--5).nmea", {1, 2}},
          {"wayfolk(TAG--7).nmea", {3}},
          {"wayfolk(TAG--5)-2.nmea", {4}},
          {"wayfolk(TAG--5)-3.nmea", {6}}}},
        {"with the date stamp",
         "05_12-9_07_03",
         {"-42,", "---,", "-42,"},
         {{"wayfolk(TAG-42)05_12-9_07_03.nmea", {1}}, {"wayfolk(TAG-42)05_12-9_07_03-2.nmea", {3}}}},
    };
    // Every row gets its own folder, so files from one row cannot count toward the next.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const ReadoutFiles files = readoutFiles(dir.str(), row.stamp);
        // text starts with the header while whole starts empty, because the whole-log NMEA file
        // holds no header.
        std::string text = kHeader, whole;
        for (size_t i = 0; i < row.marks.size(); ++i) {
            text += record(row.marks[i], static_cast<int>(i + 1));
            whole += sentences(static_cast<int>(i + 1));
        }
        writeFile(files.trackText, text);
        const auto outcome = convertTrackText(files, /*perMark=*/true);
        ASSERT_TRUE(outcome.ok());
        EXPECT_EQ(readFile(files.nmea), whole);
        // One file for each run, not each mark. Traced for "a mark that comes back": records 1–2
        // are --5, 3 is --7, 4 is --5, 5 is unmarked ("---") and 6 is --5. That gives four runs
        // and four files: TAG--5, TAG--7, TAG--5-2 and TAG--5-3.
        EXPECT_EQ(outcome.markFiles.size(), row.files.size()) << "one file for each run";
        std::set<std::string> made;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            // A prefix test. Wayfolk.txt and Wayfolk.nmea begin with a capital W, so only mark
            // files are gathered.
            if (name.rfind("wayfolk(", 0) != 0) continue;
            made.insert(name);
            // Each file the conversion made must also be recognised by isMarkFileName under the
            // row's stamp.
            EXPECT_TRUE(isMarkFileName(name, row.stamp)) << name;
        }
        std::set<std::string> expected;
        for (const auto &[name, records] : row.files) {
            expected.insert(name);
            std::string content;
            for (int n : records) content += sentences(n);
            EXPECT_EQ(readFile(dir / name), content) << name;
        }
        // Comparing sets catches both a missing run file and any extra file.
        EXPECT_EQ(made, expected);
    }
    // Names that are no mark file of a readout.
    for (const char *name : {"wayfolk(TAG--5)-1.nmea", "wayfolk(TAG--5)-x.nmea", "wayfolk(TAG--5)-.nmea",
                             "wayfolk(TAG--5)-2.nmea.partial", "wayfolk(TAG--55)-2.nmea"})
        EXPECT_FALSE(isMarkFileName(name, "")) << name;
}

// Marked records still land in the whole-log file with their mark column cut off, but perMark
// false makes no mark file.
TEST_F(ConversionTest, WithoutPerMarkOnlyTheWholeLog)
{
    writeFile(files.trackText, kHeader + record("-42,", 1) + record("254,", 2));
    const auto outcome = convertTrackText(files, /*perMark=*/false);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(readFile(files.nmea), sentences(1) + sentences(2));
    EXPECT_TRUE(outcome.markFiles.empty());
    EXPECT_FALSE(markExists("-42"));
}

// "---" counts as no mark: no line is counted as marked and no file is made.
TEST_F(ConversionTest, UnmarkedLinesMakeNoMarkFile)
{
    writeFile(files.trackText, kHeader + record("---,", 1) + record("---,", 2));
    const auto outcome = convertTrackText(files, /*perMark=*/true);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.markedLines, 0u);
    EXPECT_TRUE(outcome.markFiles.empty());
    EXPECT_EQ(readFile(files.nmea), sentences(1) + sentences(2));
}

// A header-only log must replace the earlier NMEA file with an empty one, not leave the old
// content and not remove the file.
TEST_F(ConversionTest, EmptyLogGivesAnEmptyNmeaFile)
{
    writeFile(files.nmea, "an earlier readout");
    writeFile(files.trackText, kHeader);
    const auto outcome = convertTrackText(files, /*perMark=*/true);
    ASSERT_TRUE(outcome.ok());
    EXPECT_TRUE(std::filesystem::exists(files.nmea));
    EXPECT_EQ(readFile(files.nmea), "");
    EXPECT_EQ(outcome.sentenceLines, 0u);
}

// When the track text is absent, the conversion fails before it writes anything, so the NMEA file
// of an earlier readout stays as it was.
TEST_F(ConversionTest, MissingTrackTextNamesTheFileAndWritesNothing)
{
    writeFile(files.nmea, "an earlier readout");
    const auto outcome = convertTrackText(files, /*perMark=*/true);
    EXPECT_EQ(outcome.failure, ConversionOutcome::Failure::trackTextMissing);
    EXPECT_EQ(outcome.failedPath, files.trackText);
    EXPECT_EQ(readFile(files.nmea), "an earlier readout");
}

// A folder in place of the NMEA file makes the write fail, and the outcome names that path.
TEST_F(ConversionTest, UnwritableNmeaFileIsReported)
{
    writeFile(files.trackText, kHeader + record("---,", 1));
    std::filesystem::create_directory(files.nmea);  // a folder where the file should go
    const auto outcome = convertTrackText(files, /*perMark=*/false);
    EXPECT_EQ(outcome.failure, ConversionOutcome::Failure::nmeaNotWritable);
    EXPECT_EQ(outcome.failedPath, files.nmea);
}

// Targets come in the order kml, plt, gpx. The plt target uses GPSBabel's "ozi" format.
TEST(GpsBabelRunsTest, ArgumentListsEndWithEachOutput)
{
    const auto files = readoutFiles("/w", "");
    ExportOptions all;
    all.kml = all.plt = all.gpx = true;
    const auto targets = exportTargets(files, all);
    EXPECT_EQ(targets, (std::vector<ExportTarget>{
                           {"kml", "/w/Wayfolk.kml"}, {"ozi", "/w/Wayfolk.plt"}, {"gpx", "/w/Wayfolk.gpx"}}));
    // The run's arguments start with "-p" "" and "-w -t", then give the input format and file.
    // Then, for each target, "-o" with its format options is followed by "-F" with its output. A
    // run with no targets at all is shown at 508.
    const auto run = gpsBabelRun("/w/.Wayfolk.gpsbabel-1", {"nmea", "/w/Wayfolk.nmea", {}}, targets);
    EXPECT_EQ(run.outputs, targets);
    EXPECT_EQ(run.folder, "/w/.Wayfolk.gpsbabel-1");
    EXPECT_EQ(run.arguments, (std::vector<std::string>{"-p", "",
                                                       "-w", "-t",
                                                       "-i", "nmea",
                                                       "-f", "/w/Wayfolk.nmea",
                                                       "-o", "kml,points=0,units=m,track=1,trackdata=0,lines=0",
                                                       "-F", "/w/Wayfolk.kml",
                                                       "-o", "ozi,pack",
                                                       "-F", "/w/Wayfolk.plt",
                                                       "-o", "gpx",
                                                       "-F", "/w/Wayfolk.gpx"}));
    EXPECT_TRUE(exportTargets(files, ExportOptions{}).empty());
    ExportOptions onlyGpx;
    onlyGpx.gpx = true;
    EXPECT_EQ(exportTargets(files, onlyGpx), (std::vector<ExportTarget>{{"gpx", "/w/Wayfolk.gpx"}}));
}

// A program started without a TZ of the user's gets the system's zone file
// named, a TZ the user set stays; GPSBabel's files are the same either way.
TEST(LauncherTest, TimeZoneIsSetWhenTheUserHasNone)
{
    // The child's view of TZ is checked against this file, so the test skips where it is absent.
    if (!std::filesystem::exists("/etc/localtime")) GTEST_SKIP() << "no /etc/localtime on this system";
    // TZ is copied into a string right away, since the pointer getenv returns may not stay valid
    // after setenv or unsetenv. It is restored at the end.
    const char *before = std::getenv("TZ");
    const std::string userZone = before != nullptr ? before : "";
    // With no TZ, the child must see ":/etc/localtime". A TZ the user set is passed on as it is.
    // echo adds the trailing newline.
    const std::pair<const char *, const char *> cases[] = {{nullptr, ":/etc/localtime\n"},
                                                           {"Europe/Berlin", "Europe/Berlin\n"}};
    for (const auto &[zone, seen] : cases) {
        if (zone == nullptr)
            ::unsetenv("TZ");
        else
            ::setenv("TZ", zone, 1);
        std::string error, diagnostics;
        // The shell writes TZ to standard error, which runAndWait gathers into diagnostics.
        EXPECT_EQ(runAndWait("sh", {"-c", "echo \"$TZ\" >&2"}, error, diagnostics), 0) << error;
        EXPECT_EQ(diagnostics, seen);
    }

    // GPSBabel's files with the zone set and without it, a log across midnight.
    ::unsetenv("TZ");
    TempDir dir;
    const std::string nmea = (dir / "in.nmea").string();
    writeFile(nmea, "$GPGGA,235959,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4B\r\n"
                    "$GPRMC,235959,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*66\r\n"
                    "$GPGGA,000001,4807.048,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4C\r\n"
                    "$GPRMC,000001,A,4807.048,N,01131.000,E,022.4,084.4,240394,003.1,W*66\r\n");
    // Both runs write GPX, KML and OziExplorer files from the same NMEA input. Its second fix
    // falls on the next day.
    auto make = [&](const std::string &name, bool withoutZone) {
        std::vector<std::string> arguments = {"-p", "", "-w", "-t", "-i", "nmea", "-f", nmea};
        for (const auto &[format, extension] : {std::pair{"gpx", ".gpx"}, {"kml", ".kml"}, {"ozi", ".plt"}})
            arguments.insert(arguments.end(), {"-o", format, "-F", (dir / (name + extension)).string()});
        // When withoutZone is set, the program becomes env, and "-u TZ gpsbabel" goes before
        // GPSBabel's own arguments.
        if (withoutZone) arguments.insert(arguments.begin(), {"-u", "TZ", kGpsBabelProgram});
        std::string error, diagnostics;
        EXPECT_EQ(runAndWait(withoutZone ? "env" : kGpsBabelProgram, arguments, error, diagnostics), 0)
            << error << diagnostics;
    };
    make("with", false);
    make("without", true);
    // The GPX's header time and the KML's "Created" line are the moment the file was made.
    auto content = [&](const std::string &name) {
        std::string text = readFile(dir / name);
        const std::string made = name.ends_with(".gpx") ? "<time>" : "<snippet>Created ";
        if (const size_t at = text.find(made); !name.ends_with(".plt") && at != std::string::npos)
            text.erase(at, text.find('<', at + 1) - at);
        return text;
    };
    for (const char *format : {".gpx", ".kml", ".plt"}) {
        // Without this check, two empty outputs would pass as equal.
        EXPECT_FALSE(content(std::string("with") + format).empty()) << format;
        EXPECT_EQ(content(std::string("with") + format), content(std::string("without") + format)) << format;
    }
    // The user's TZ, or its absence, is put back for the tests that follow.
    if (before != nullptr)
        ::setenv("TZ", userZone.c_str(), 1);
    else
        ::unsetenv("TZ");
}

// A program started in a private folder writes its relative names there; a
// folder that others may enter is refused.
TEST(LauncherTest, ProgramStartsInItsPrivateFolderOnly)
{
    TempDir dir;
    std::string error, diagnostics;
    // The folder is created inside dir with names starting ".run-". An empty result means creation
    // failed, and the reason is in error.
    const std::string folder = makePrivateFolderIn(dir.str(), ".run-", error);
    ASSERT_FALSE(folder.empty()) << error;
    EXPECT_TRUE(isPrivateFolder(folder));
    // The last argument is the working folder. The relative out.txt therefore lands inside it.
    EXPECT_EQ(runAndWait("sh", {"-c", "echo made > out.txt"}, error, diagnostics, {}, nullptr, folder), 0) << error;
    EXPECT_EQ(readFile(std::filesystem::path(folder) / "out.txt"), "made\n");
    // Once others may enter the folder it is no longer private. The run at 583 is refused with -1
    // before the program starts, so out.txt keeps "made\n".
    std::filesystem::permissions(folder, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    EXPECT_FALSE(isPrivateFolder(folder));
    EXPECT_EQ(runAndWait("sh", {"-c", "echo again > out.txt"}, error, diagnostics, {}, nullptr, folder), -1);
    EXPECT_NE(error.find("no private folder"), std::string::npos) << error;
    EXPECT_EQ(readFile(std::filesystem::path(folder) / "out.txt"), "made\n");
    removePrivateFolder(folder);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A program that hangs is ended on request: its wait returns as failed, the
// files in its private folder are gone.
TEST(LauncherTest, StartedProgramsCanBeStopped)
{
    // Nothing may be running before this test, or the waits below could succeed too early.
    EXPECT_FALSE(startedProgramsRunning());
    TempDir dir;
    std::string error;
    const std::string folder = makePrivateFolderIn(dir.str(), ".run-", error);
    ASSERT_FALSE(folder.empty()) << error;
    int status = 0;
    // runAndWait blocks until the program ends, so it runs on its own thread. status and error are
    // read only after join.
    std::thread waiting([&] {
        std::string diagnostics;
        // The shell writes a file into the private folder, then exec replaces it with sleep, so
        // the started process itself hangs.
        status =
            runAndWait("sh", {"-c", "echo half > part.gpx; exec sleep 600"}, error, diagnostics, {}, nullptr, folder);
    });
    // Waiting for the file and for startedProgramsRunning ensures the stop below meets a program
    // that is running, not one still starting.
    while (!std::filesystem::exists(std::filesystem::path(folder) / "part.gpx"))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    while (!startedProgramsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The stopped wait must return -1 and report signal 9. The folder must end up empty, so
    // part.gpx is gone as well.
    stopStartedPrograms();
    waiting.join();
    EXPECT_EQ(status, -1);
    EXPECT_NE(error.find("ended by signal 9"), std::string::npos) << error;
    EXPECT_FALSE(startedProgramsRunning());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    removePrivateFolder(folder);
}

TEST(LauncherTest, MissingProgramIsReportedNotStarted)
{
    std::string error, diagnostics;
    bool missing = false;
    // A program that cannot be found returns -1, sets the flag passed by pointer, and is named in
    // error.
    EXPECT_EQ(runAndWait("trk7700-no-such-program", {}, error, diagnostics, {}, &missing), -1);
    EXPECT_TRUE(missing);
    EXPECT_NE(error.find("trk7700-no-such-program"), std::string::npos);
}

TEST(LauncherTest, RunAndWaitReportsExitStatusAndDiagnostics)
{
    std::string error, diagnostics;
    // The program's own exit status is returned, here 3, and its standard error lands in
    // diagnostics.
    EXPECT_EQ(runAndWait("sh", {"-c", "echo oops >&2; exit 3"}, error, diagnostics), 3);
    EXPECT_EQ(diagnostics, "oops\n");
    EXPECT_EQ(runAndWait("true", {}, error, diagnostics), 0);
}

// The pairs the settings page must show and send, in each direction. A zero does not come back as
// zero: 0 knots is shown as -1, and 0 km/h is sent as 1 knot.
TEST(SpeedUnitsTest, RoundTripsOfTheSettingsPage)
{
    struct Case {
        double knots;
        long shownKmh;
    } shown[] = {{5, 8}, {0, -1}, {20, 36}, {1, 1}};
    for (const auto &c : shown) EXPECT_EQ(knotsToShownKmh(c.knots), c.shownKmh) << c.knots << " kn";
    struct Sent {
        double kmh;
        long knots;
    } sent[] = {{8, 5}, {10, 6}, {36, 20}, {37, 21}, {0, 1}};
    for (const auto &c : sent) EXPECT_EQ(kmhToSentKnots(c.kmh), c.knots) << c.kmh << " km/h";
}

// Records with a NUL or a '/' in the mark still go into the whole-log file. They make no mark
// file, yet they split the --5 run: record 1 goes to TAG--5 and record 4 to TAG--5-2.
TEST_F(ConversionTest, MarkTextThatCannotNameAFileMakesNoFile)
{
    // A NUL would cut the file name short, a '/' would lead into a folder. (Found by
    // the fuzz target track_conversion: a NUL made a file "wayfolk(TAG" plus junk.)
    const std::string withNul("-\0-,", 4);
    writeFile(files.trackText,
              kHeader + record("--5,", 1) + record(withNul, 2) + record("/5/,", 3) + record("--5,", 4));
    const auto outcome = convertTrackText(files, /*perMark=*/true);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(readFile(files.nmea), sentences(1) + sentences(2) + sentences(3) + sentences(4));
    EXPECT_EQ(outcome.markFiles, (std::vector<std::string>{files.markFile("--5"), files.markFile("--5", 2)}));
    EXPECT_EQ(mark("--5"), sentences(1));
    EXPECT_EQ(readFile(files.markFile("--5", 2)), sentences(4));
    std::vector<std::string> names;
    // Exactly four entries must be in the folder, so no file came from the unusable mark texts.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Wayfolk.nmea", "Wayfolk.txt", "wayfolk(TAG--5)-2.nmea",
                                               "wayfolk(TAG--5).nmea"}));
}

TEST_F(ConversionTest, PlantedLinksAndFifosUnderOutputNamesAreReplacedNotFollowed)
{
    // The victim lies next to the temporary folder, outside it, so the test removes it itself at
    // 680.
    const auto victim = dir.path().parent_path() / (dir.path().filename().string() + "-victim");
    writeFile(victim, "not yours");
    writeFile(files.trackText, kHeader + record("--5,", 1) + record("---,", 2));
    // Links are planted under both the final and the ".partial" names. The conversion must follow
    // neither, whichever name it writes through.
    std::filesystem::create_symlink(victim, files.nmea);
    std::filesystem::create_symlink(victim, files.nmea + ".partial");
    ASSERT_EQ(::mkfifo(files.markFile("--5").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((files.markFile("--5") + ".partial").c_str(), 0644), 0);
    const auto outcome = convertTrackText(files, /*perMark=*/true);  // a FIFO followed would block here
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(readFile(victim), "not yours");
    std::filesystem::remove(victim);
    // symlink_status does not follow links. A regular file here means the link was replaced, not
    // written through.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(files.nmea)));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(files.markFile("--5"))));
    EXPECT_EQ(readFile(files.nmea), sentences(1) + sentences(2));
    EXPECT_EQ(mark("--5"), sentences(1));
    // No ".partial" name may remain afterwards, not even one of the planted ones.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}

TEST_F(ConversionTest, TrackTextThatIsNoRegularFileIsNotRead)
{
    // A FIFO as track text is reported as missing rather than opened, which could block.
    ASSERT_EQ(::mkfifo(files.trackText.c_str(), 0644), 0);
    const auto outcome = convertTrackText(files, /*perMark=*/false);
    EXPECT_EQ(outcome.failure, ConversionOutcome::Failure::trackTextMissing);
}

// The third argument is the number of points the log holds. A GPX with its closing tag but no
// track point is still not whole when one point is expected. With 0 points, "<gpx>\n</gpx>\n"
// counts as whole.
TEST_F(ConversionTest, GpsBabelOutputIsWholeOnlyWithItsEnd)
{
    const std::string plt =
        "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n"
        "0,2,255,x,0,0,2,8421376\r\n0\r\n";
    const std::string point = "48.116800,11.516667,0,1789.4,70941.5000116,,\r\n";
    struct Case {
        const char *name;
        const char *format;
        std::string content;
        size_t points;
        bool whole;
    } cases[] = {
        {"GPX", "gpx", "<gpx>\n  <trk><trkseg><trkpt lat=\"48.1\" lon=\"11.5\"/></trkseg></trk>\n</gpx>\n", 1, true},
        // GPSBabel drops sentences with a wrong checksum and still exits 0.
        {"GPX without the log's points", "gpx", "<gpx>\n  <trk></trk>\n</gpx>\n", 1, false},
        {"GPX of an empty log", "gpx", "<gpx>\n</gpx>\n", 0, true},
        {"GPX cut", "gpx", "<gpx>\n  <trk><trkseg><trkpt lat=", 1, false},
        {"GPX empty", "gpx", "", 0, false},
        {"KML", "kml", "<kml>\n<Document/>\n</kml>", 1, true},
        {"KML cut", "kml", "<kml>\n<Document>", 1, false},
        {"KML with a GPX end", "kml", "<kml></gpx>", 1, false},
        {"PLT", "ozi", plt + point + point, 2, true},
        {"PLT short of a point", "ozi", plt + point, 2, false},
        {"PLT with a cut last line", "ozi", plt + point + "48.11", 2, false},
        {"PLT header cut", "ozi", "OziExplorer Track", 0, false},
        // Outputs are read in blocks, not whole: a tag cut by a block's edge
        // still counts, and a long file is judged by its end.
        {"GPX whose only point crosses a block's edge", "gpx",
         "<gpx>" + std::string(65536 - 5 - 3, ' ') + "<trkpt lat=\"48.1\" lon=\"11.5\"/>\n</gpx>\n", 1, true},
        {"GPX of many blocks, cut", "gpx", "<gpx>\n" + std::string(200000, ' ') + "<trkpt lat=", 1, false},
        {"PLT of many blocks", "ozi",
         [&] {
             // Five thousand points make a file far larger than one block, so only its end can
             // decide.
             std::string many = plt;
             for (int i = 0; i < 5000; ++i) many += point;
             return many;
         }(),
         5000, true},
    };
    for (const auto &c : cases) {
        const std::string path = dir.str() + "/output";
        writeFile(path, c.content);
        // The same path is written again for each case, so no earlier content is left behind.
        EXPECT_EQ(gpsBabelOutputComplete(c.format, path, c.points), c.whole) << c.name;
    }
    EXPECT_FALSE(gpsBabelOutputComplete("gpx", dir.str() + "/missing", 0));
    // A FIFO under the output name must be judged not whole without blocking the check.
    ASSERT_EQ(::mkfifo((dir.str() + "/fifo").c_str(), 0644), 0);
    EXPECT_FALSE(gpsBabelOutputComplete("gpx", dir.str() + "/fifo", 0));  // and does not block
}

TEST(GpsBabelRunsTest, PartialNameKeepsTheFormatsExtensionLast)
{
    // ".partial" goes before the last extension of the file name. The dot in the folder "/w.d" is
    // no extension, so there it is appended at the end.
    EXPECT_EQ(gpsBabelPartialName("/w/Wayfolk.plt"), "/w/Wayfolk.partial.plt");
    EXPECT_EQ(gpsBabelPartialName("/w/Wayfolk05_12-9_07_03.gpx"), "/w/Wayfolk05_12-9_07_03.partial.gpx");
    EXPECT_EQ(gpsBabelPartialName("/w.d/Wayfolk"), "/w.d/Wayfolk.partial");
}

TEST(GpsBabelRunsTest, CheckedRunGivesTheNameOnlyToAWholeFile)
{
    // The real GPSBabel on a two-point track: the GPX takes its name, no partial file stays.
    TempDir dir;
    const auto files = readoutFiles(dir.str(), "");
    writeFile(files.nmea, "$GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*49\r\n"
                          "$GPRMC,120000,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*64\r\n"
                          "$GPGGA,120001,4807.048,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4F\r\n"
                          "$GPRMC,120001,A,4807.048,N,01131.000,E,022.4,084.4,230394,003.1,W*62\r\n");
    ExportOptions options;
    options.gpx = options.plt = true;
    // Both outputs of one run in its private folder, each checked on its own.
    std::string error;
    // Both outputs come from one GPSBabel run in this private folder, and each is judged on its
    // own.
    const std::string folder = makePrivateFolderIn(dir.str(), ".run-", error);
    ASSERT_FALSE(folder.empty()) << error;
    pid_t started = 0;
    // The callback receives the started process's id, which must be positive.
    const auto outcomes =
        runGpsBabelChecked(gpsBabelRun(folder, {"nmea", files.nmea, {}}, exportTargets(files, options)), 2,
                           [&](pid_t pid) { started = pid; });
    // The folder is removed before any ASSERT, so a failing check that returns early cannot leave
    // it behind.
    removePrivateFolder(folder);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_GT(started, 0);
    for (const auto &outcome : outcomes) {
        EXPECT_EQ(outcome.kind, GpsBabelOutcome::Kind::made) << outcome.target.format << " " << outcome.diagnostics;
        EXPECT_TRUE(gpsBabelOutputComplete(outcome.target.format, outcome.target.output, 2)) << outcome.target.format;
    }
    // Every output took its final name, and no partial file is left anywhere in the folder.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}
