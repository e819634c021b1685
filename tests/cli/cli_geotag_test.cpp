// trk7700 geotag: photos of a camera whose clock runs 37 min 12 s behind are
// placed within a metre of where the logger was, set right by --offset or by
// a photo of a mark; photos it cannot place, and every photo of a dry run,
// stay byte for byte as they were.
#include "figures/geodesic.h"
#include "geotag/jpeg_image_data.h"
#include "geotag/photo_metadata.h"
#include "support/command_line.h"
#include "support/crafted_track.h"
#include "support/headless_browser.h"
#include "support/photo_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

using namespace trk7700;
using namespace trk7700::testing;
namespace fs = std::filesystem;

namespace {

// The exit code of a run that placed some photos and left others; the tests below expect it
// whenever a photo is left.
constexpr int kSomeLeft = 3;

// A drive north-east on 20 November 2026 from 10:00:00 to 10:10:00 UTC, a
// record every 20 s, with one run of mark 1 at 10:05:00 (two records).
std::vector<CraftedRecord> drive()
{
    std::vector<CraftedRecord> records;
    // Builds 31 records at 0, 20, … 600 s, so the track ends at 10:10:00 exactly.
    for (int i = 0; i <= 30; ++i) {
        const int seconds = i * 20;
        CraftedRecord r{48.0 + i * 0.0007, 11.0 + i * 0.0011, 20, 10, seconds / 60, seconds % 60, 10};
        r.altitude = 500 + i;
        // Records 15 and 16, at 300 s and 320 s, form the one mark run.
        if (seconds == 300 || seconds == 320) r.mark = 1;
        records.push_back(r);
    }
    return records;
}

// Where the drive was at seconds after 10:00:00, between its records.
std::pair<double, double> driveAt(double seconds)
{
    // Straight-line interpolation. At 150 s, steps is 7.5, giving 48.00525 and 11.00825, halfway
    // between records 7 and 8.
    const double steps = seconds / 20;
    return {48.0 + steps * 0.0007, 11.0 + steps * 0.0011};
}

// The camera's clock in Berlin (UTC+1 in November), 37 min 12 s behind:
// "10:25:21" on it is 10:02:33 UTC.
std::string cameraClock(int utcMinute, int utcSecond)
{
    // Adds an hour for Berlin and subtracts the 2232 s lag. For 10:05:00 UTC: 36300 + 3600 − 2232
    // = 37668 s, which is "10:27:48".
    int seconds = (10 * 60 + utcMinute) * 60 + utcSecond + 3600 - (37 * 60 + 12);
    char text[32];
    // The text is always 19 characters, well inside the 32-byte buffer.
    std::snprintf(text, sizeof text, "2026:11:20 %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// Each test gets its own temporary folder, a track text made from drive(), and an empty photos
// folder.
class CliGeotag : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "track");
        // An empty result stops every test before any command runs.
        track = craftedTrackText(drive(), dir / "track");
        ASSERT_FALSE(track.empty());
        fs::create_directories(photos());
    }
    fs::path photos() const { return dir / "photos"; }
    // Rewrites the photo on every call, so a loop that calls it again starts from the unplaced
    // bytes.
    std::string photo(const std::string &name, const std::string &bytes)
    {
        writeFile(photos() / name, bytes);
        return (photos() / name).string();
    }
    // The photo's position is within a metre of the drive's at that time.
    void expectPlacedAt(const std::string &path, double secondsAfterTen)
    {
        const auto placed = client::readPhotoPosition(readFile(path));
        ASSERT_TRUE(placed.has_value()) << path;
        const auto [latitude, longitude] = driveAt(secondsAfterTen);
        // Within one metre of the interpolated drive position at the photo's corrected UTC time.
        EXPECT_LT(client::distanceMetres(placed->latitude, placed->longitude, latitude, longitude), 1.0) << path;
    }
    CommandRun geotag(std::vector<std::string> arguments)
    {
        // Every geotag run names the fixture's track first, ahead of the caller's arguments.
        arguments.insert(arguments.begin(), {"geotag", track});
        return runCommand(dir.path(), arguments);
    }

    TempDir dir;
    std::string track;
};

}  // namespace

TEST_F(CliGeotag, TheCamerasOffsetFromTheOptionOrFromAPhotoOfTheMarkPlacesThePhotos)
{
    // a is taken at 10:02:33 UTC and b at 10:07:07 UTC. The test expects b at 427.5 s, so b's "50"
    // field moves it half a second later.
    const std::string a = cameraJpeg({cameraClock(2, 33), "", ""});
    const std::string b = cameraJpeg({cameraClock(7, 7), "50", ""});
    // Taken as the mark button was pressed at 10:05:00.
    const std::string mark = cameraJpeg({cameraClock(5, 0), "", ""});
    // Both ways of setting the offset must place the photos identically. photo() resets a and b at
    // the start of each pass.
    for (const bool bySyncMark : {false, true}) {
        SCOPED_TRACE(bySyncMark ? "--sync-mark" : "--offset");
        const std::string pathA = photo("a.jpg", a), pathB = photo("b.JPG", b);
        const std::string markPhoto = (dir / "mark.jpg").string();
        writeFile(markPhoto, mark);
        // The offset is given outright as +37:12, or found from the mark photo: its clock reads
        // 10:27:48, and it must be matched to the mark run at 10:05:00 UTC.
        const auto run = bySyncMark ? geotag({photos().string(), "--tz", "Europe/Berlin", "--sync-mark", markPhoto})
                                    : geotag({photos().string(), "--tz", "Europe/Berlin", "--offset", "+37:12"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        expectPlacedAt(pathA, 2 * 60 + 33);
        // 427.5 s falls between the records at 420 s and 440 s, so the position is interpolated
        // between them, not taken from a record.
        expectPlacedAt(pathB, 7 * 60 + 7.5);
        // The printed time is the corrected one in Berlin: 10:02:33 UTC plus one hour.
        EXPECT_NE(run.out.find("2026-11-20 11:02:33"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("2 of 2 photos placed"), std::string::npos) << run.out;
        if (bySyncMark) {
            EXPECT_NE(run.out.find("matches the run of marks 1 (--1) at 2026-11-20 11:05:00: the camera's offset is "
                                   "+37:12."),
                      std::string::npos)
                << run.out;
        }
        // Without the correction the photos lie before the drive.
        EXPECT_EQ(readFile(markPhoto), mark);
    }
    // Uncorrected, "10:25:21" in Berlin is 09:25:21 UTC, before the track's 10:00 start. So the
    // photo is left, the run exits 3, and the file stays as it was.
    const auto uncorrected = geotag({photo("a.jpg", a), "--tz", "Europe/Berlin"});
    EXPECT_EQ(uncorrected.exitCode, kSomeLeft);
    EXPECT_NE(uncorrected.out.find("left: taken outside the track's time"), std::string::npos) << uncorrected.out;
    EXPECT_EQ(readFile(photos() / "a.jpg"), a);
}

// New York leaves summer time at 02:00 on 1 November 2026: one camera set to
// local time takes photos on both sides of the change.
TEST_F(CliGeotag, PhotosOnEitherSideOfTheClockChangeArePlacedInTheirOwnOffsets)
{
    std::vector<CraftedRecord> night;
    // A record every 2 minutes from 04:00 to 09:00 UTC on 1 November. The minute count sets both
    // the hour and the position.
    for (int minute = 0; minute <= 5 * 60; minute += 2)
        night.push_back({40.0 + minute * 0.0001, -74.0 - minute * 0.0002, 1, 4 + minute / 60, minute % 60, 0, 5});
    fs::create_directories(dir / "night");
    const std::string text = craftedTrackText(night, dir / "night");
    ASSERT_FALSE(text.empty());
    // 00:31 EDT (UTC−4) is 04:31 UTC, minute 31. 03:31 EST (UTC−5) is 08:31 UTC, minute 271. The
    // test passes only if each photo uses the offset in force when it was taken.
    const std::string early = photo("early.jpg", cameraJpeg({"2026:11:01 00:31:00", "", ""}));  // 04:31 UTC (EDT)
    const std::string late = photo("late.jpg", cameraJpeg({"2026:11:01 03:31:00", "", ""}));    // 08:31 UTC (EST)
    const auto run = runCommand(dir.path(), {"geotag", text, photos().string(), "--tz", "America/New_York"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // Minutes count from 04:00 UTC, the same measure night uses for its positions.
    for (const auto &[path, minute] : {std::pair{early, 31}, std::pair{late, 4 * 60 + 31}}) {
        const auto placed = client::readPhotoPosition(readFile(path));
        ASSERT_TRUE(placed.has_value());
        EXPECT_LT(client::distanceMetres(placed->latitude, placed->longitude, 40.0 + minute * 0.0001,
                                         -74.0 - minute * 0.0002),
                  1.0)
            << path;
    }
}

TEST_F(CliGeotag, PhotosItCannotPlaceAreLeftByteForByteAndTheOthersArePlaced)
{
    // good is taken at 10:01:00 UTC, 60 s into the drive.
    const std::string good = cameraJpeg({cameraClock(1, 0), "", ""});
    const std::string whole = cameraJpeg({cameraClock(3, 0), "", ""});
    // Each case pairs a photo with the reason its own output row must give.
    const struct {
        const char *name;
        std::string bytes;
        const char *why;
    } left[] = {
        {"outside.jpg", cameraJpeg({cameraClock(11, 0), "", ""}), "left: taken outside the track's time"},
        {"placed.jpg", cameraJpeg({cameraClock(4, 0), "", "", true}), "left: already holds a position"},
        {"damaged.jpg", whole.substr(0, whole.size() / 2), "left: damaged image"},
        {"nothing.jpg", "no photo at all", "left: no image"},
        {"notime.jpg", cameraJpeg({}), "left: no time of taking"},
    };
    const std::string goodPath = photo("good.jpg", good);
    for (const auto &c : left) photo(c.name, c.bytes);
    // "37:12" without a sign is accepted just as "+37:12" is.
    const auto run = geotag({photos().string(), "--tz", "Europe/Berlin", "--offset", "37:12"});
    EXPECT_EQ(run.exitCode, kSomeLeft) << run.out << run.err;
    for (const auto &c : left) {
        EXPECT_EQ(readFile(photos() / c.name), c.bytes) << c.name;
        const size_t row = run.out.find((photos() / c.name).string());
        ASSERT_NE(row, std::string::npos) << run.out;
        // Looks only at this photo's row, from its path to the next newline, so a reason printed
        // on another row cannot match.
        EXPECT_EQ(run.out.substr(row, run.out.find('\n', row) - row).find(c.why) != std::string::npos, true) << run.out;
    }
    expectPlacedAt(goodPath, 60);
    // Six photos in all: good plus the five left.
    EXPECT_NE(run.out.find("1 of 6 photos placed; 5 left as they were."), std::string::npos) << run.out;
    // Only the photos are there: no scratch file stayed.
    EXPECT_EQ(std::distance(fs::directory_iterator(photos()), fs::directory_iterator()), 6);

    // --overwrite places the photo that held a position.
    const auto again =
        geotag({(photos() / "placed.jpg").string(), "--tz", "Europe/Berlin", "--offset", "37:12", "--overwrite"});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    // It lands at 10:04:00 UTC, 240 s into the drive.
    expectPlacedAt((photos() / "placed.jpg").string(), 4 * 60);
}

TEST_F(CliGeotag, ADryRunPrintsTheTableAndWritesNothing)
{
    const std::string bytes = cameraJpeg({cameraClock(2, 0), "", ""});
    const std::string path = photo("a.jpg", bytes);
    const auto modified = fs::last_write_time(path);
    const auto run = geotag({path, "--tz", "Europe/Berlin", "--offset", "+00:37:12", "--dry-run"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // At 10:02:00 UTC, 120 s in, the photo sits exactly on record 6: 48.0042 N, 11.0066 E, and 500
    // + 6 = 506 m.
    EXPECT_NE(run.out.find("48.004200 N, 11.006600 E, 506 m"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 of 1 photos would be placed (a dry run: nothing was written)."), std::string::npos)
        << run.out;
    EXPECT_EQ(readFile(path), bytes);
    // A dry run leaves both the bytes and the modification time untouched.
    EXPECT_EQ(fs::last_write_time(path), modified);
}

TEST_F(CliGeotag, APlacedPhotoKeepsItsPictureDataAndModificationTime)
{
    const std::string bytes = cameraJpeg({cameraClock(2, 0), "", ""});
    const std::string path = photo("a.jpg", bytes);
    // Moving the time a week back makes a kept time distinguishable from one set when the run
    // writes the file.
    const auto lastWeek = fs::last_write_time(path) - std::chrono::hours(24 * 7);
    fs::last_write_time(path, lastWeek);
    const auto run = geotag({path, "--tz", "Europe/Berlin", "--offset", "37:12"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string after = readFile(path);
    ASSERT_FALSE(client::jpegImageData(bytes).empty());
    // Only the metadata changes; the picture data must come through identical.
    EXPECT_EQ(client::jpegImageData(after), client::jpegImageData(bytes));
    EXPECT_EQ(fs::last_write_time(path), lastWeek);
}

TEST_F(CliGeotag, WhatCannotWorkIsRefusedBeforeAnyPhotoIsWritten)
{
    const std::string bytes = cameraJpeg({cameraClock(2, 0), "", ""});
    const std::string path = photo("a.jpg", bytes);
    // A photo of a mark taken 4 s after the mark: two marks 10 s apart are equally near.
    auto twoMarks = drive();
    // Record 16 (320 s) now carries mark 2, so mark 1 is left on record 15 (300 s), and mark 2
    // runs over 320 s and 340 s.
    twoMarks[16].mark = 2;  // 10:05:20
    twoMarks[17].mark = 2;
    fs::create_directories(dir / "marks");
    const std::string marks = craftedTrackText(twoMarks, dir / "marks");
    // The mark photo is taken at 10:05:04 UTC.
    writeFile(dir / "mark.jpg", cameraJpeg({cameraClock(5, 4), "", ""}));
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char *told;
    } cases[] = {
        {{"geotag", marks, path, "--tz", "Europe/Berlin", "--sync-mark", (dir / "mark.jpg").string()},
         1,
         "is about as near to the run of marks 1 (--1) at 2026-11-20 11:05:00 as to the run of marks 2 (--2)"},
        {{"geotag", track, path, "--sync-mark", (dir / "none.jpg").string()}, 1, "no time to compare"},
        {{"geotag", track, (dir / "missing").string()}, 1, "no such file or folder"},
        {{"geotag", (dir / "no-track.txt").string(), path}, 1, ""},
        {{"geotag", track, path, "--offset", "37"}, 2, "is no offset"},
        {{"geotag", track, path, "--offset", "1:00", "--sync-mark", path}, 2, "excludes"},
        {{"geotag", track, path, "--max-gap", "soon"}, 2, "is no duration"},
        {{"geotag", track, path, "--tz", "Nowhere/Town"}, 2, "is no time zone"},
    };
    // Every case must fail with its own exit code, 2 for a bad option and 1 otherwise, and leave
    // the photo byte for byte. With an empty expected text, only the exit code and the photo are
    // checked.
    for (const auto &c : cases) {
        const auto run = runCommand(dir.path(), c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.back() << run.out << run.err;
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
        EXPECT_EQ(readFile(path), bytes);
    }
}

// The placed photos are markers with their names and times on the map page
// of geotag --map and of convert --photos; a name is shown as text.
TEST_F(CliGeotag, PlacedPhotosAreMarkersOnTheMapPage)
{
    // Two photos fall within the drive. The third, at 10:30:00 UTC, is outside it, so the run
    // exits 3.
    photo("a.jpg", cameraJpeg({cameraClock(2, 33), "", ""}));
    photo("<b onclick='x'>.jpg", cameraJpeg({cameraClock(4, 0), "", ""}));
    photo("outside.jpg", cameraJpeg({cameraClock(30, 0), "", ""}));
    const auto run = geotag({photos().string(), "--tz", "Europe/Berlin", "--offset", "37:12", "--map"});
    ASSERT_EQ(run.exitCode, kSomeLeft) << run.out << run.err;
    const fs::path geotagPage = photos() / "Wayfolk-Photos.html";
    ASSERT_TRUE(fs::exists(geotagPage)) << run.out;

    fs::create_directories(dir / "converted");
    // convert --photos takes the positions now written into the photos and shows them on the
    // track's own page.
    const auto convert = runCommand(dir.path(), {"convert", track, (dir / "converted").string(), "--tz",
                                                 "Europe/Berlin", "--photos", photos().string()});
    ASSERT_EQ(convert.exitCode, 0) << convert.out << convert.err;
    const fs::path convertPage = dir / "converted" / "Wayfolk.html";
    ASSERT_TRUE(fs::exists(convertPage));

    // Without Chromium, only the pages' existence is checked.
    if (!chromiumInstalled()) GTEST_SKIP() << "Chromium is not installed: the pages are not opened";
    for (const auto &page : {geotagPage, convertPage}) {
        const std::string dom = renderedDom(page);
        ASSERT_FALSE(dom.empty()) << "Chromium did not render " << page;
        // Only the two placed photos become markers; the one left out is not shown.
        EXPECT_NE(dom.find("data-photos=\"2\""), std::string::npos) << page;
        EXPECT_EQ(occurrences(dom, "trk-photo leaflet-zoom-animated"), 2u) << page;
        EXPECT_NE(dom.find("title=\"a.jpg, 2026-11-20 11:02:33 Europe/Berlin\""), std::string::npos) << page;
        // The HTML-like file name must appear escaped in the marker's title.
        EXPECT_NE(dom.find("title=\"&lt;b onclick='x'&gt;.jpg, 2026-11-20 11:04:00 Europe/Berlin\""), std::string::npos)
            << dom.substr(dom.find("trk-photo"), 400);
        // …and never as a raw tag that the page would render.
        EXPECT_EQ(dom.find("<b onclick"), std::string::npos);
    }
}

// Ctrl-C during a run over many photos: the run ends with 130 between two
// photos; each photo is either placed whole or exactly as it was, and no
// scratch file stays. (On a fast machine the run may end first: then every
// photo is placed.)
TEST_F(CliGeotag, CtrlCLeavesEachPhotoWholeOrAsItWas)
{
    const std::string original = cameraJpeg({cameraClock(2, 0), "", ""});
    constexpr int kPhotos = 400;
    // 400 copies of one photo, all taken at 10:02:00 UTC, so every one can be placed.
    for (int i = 0; i < kPhotos; ++i) photo("p" + std::to_string(1000 + i) + ".jpg", original);
    RunningCommand command(dir.path(),
                           {"geotag", track, photos().string(), "--tz", "Europe/Berlin", "--offset", "37:12"});
    // The first rows are out: the run is placing photos.
    for (int i = 0; i < 4000 && readFile(dir / "stdout").find("p1001.jpg") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    command.signal(SIGINT);
    const CommandRun run = command.finish();
    // 130 is the usual exit status after SIGINT (128 + 2). A run that finished before the signal
    // exits 0.
    ASSERT_TRUE(run.exitCode == 130 || run.exitCode == 0) << run.exitCode << run.err;
    if (run.exitCode == 130) {
        EXPECT_NE(run.err.find("the others are as they were"), std::string::npos) << run.err;
    }
    int placed = 0;
    for (const auto &entry : fs::directory_iterator(photos())) {
        const std::string name = entry.path().filename().string();
        // rfind('.', 0) only looks at position 0, so this catches any file whose name begins with
        // a dot.
        ASSERT_EQ(name.rfind('.', 0), std::string::npos) << "scratch file left: " << name;
        const std::string bytes = readFile(entry.path());
        // An unchanged photo is fine. Any changed photo must hold a position and the original
        // picture data.
        if (bytes == original) continue;
        ++placed;
        ASSERT_TRUE(client::readPhotoPosition(bytes).has_value()) << name;
        EXPECT_EQ(client::jpegImageData(bytes), client::jpegImageData(original)) << name;
    }
    // At least two were placed, since the wait saw p1001's row before the signal.
    EXPECT_GE(placed, 2);
    if (run.exitCode == 0) {
        EXPECT_EQ(placed, kPhotos);
    }
}
