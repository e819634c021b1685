// Placing photos in files: a placed photo holds the position with its
// picture data, modification time and permissions as before; every photo
// that is not placed is left byte for byte, and no scratch file stays.
#include "geotag/jpeg_image_data.h"
#include "geotag/photo_placing.h"
#include "support/photo_files.h"
#include "support/temp_dir.h"
#include "system/calendar.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace trk7700::client;
using namespace trk7700::testing;
namespace fs = std::filesystem;

namespace {

// Photos carry an offset tag here: the tests hold in any zone.
constexpr const char *kUtc = "+00:00";

// Seconds of a UTC clock time on 20 November 2026, the day every photo here is taken.
int64_t utcSeconds(int hour, int minute, int second)
{
    return daysFromCivil(2026, 11, 20) * 86400 + (hour * 60 + minute) * 60 + second;
}

TrackRecord record(int64_t when, double latitude, double longitude, double altitude)
{
    TrackRecord r;
    r.utcSeconds = when;
    r.latitude = latitude;
    r.longitude = longitude;
    r.altitudeMetres = altitude;
    r.mark = "---";
    return r;
}

// Holds the track and a scratch folder per test; the 600 s between the second and third records is
// the gap the inGap cases fall into.
class PhotoPlacing : public ::testing::Test {
protected:
    // 10:00:00 to 10:00:20 going north-east, then a gap of ten minutes.
    const std::vector<TrackRecord> records = {record(utcSeconds(10, 0, 0), 48.0, 11.0, 500),
                                              record(utcSeconds(10, 0, 20), 48.002, 11.004, 520),
                                              record(utcSeconds(10, 10, 20), 48.01, 11.01, 530)};

    // Writes the bytes as a file of that name in the folder and returns its path for placePhoto.
    std::string photo(const std::string &name, const std::string &bytes)
    {
        const fs::path path = dir / name;
        writeFile(path, bytes);
        return path.string();
    }
    // Nothing but the photos in the folder: no scratch file left over.
    std::vector<std::string> names() const
    {
        // directory_iterator lists dot files too, so a leftover hidden scratch file would show
        // here; sorting makes the comparison independent of listing order.
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(dir.path())) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }

    TempDir dir;
};

}  // namespace

TEST_F(PhotoPlacing, APlacedPhotoHoldsThePositionAndItsPictureAsBefore)
{
    // Subseconds "50" add 500 ms, and the +00:00 tag makes the clock time UTC whatever the test
    // zone.
    const std::string original = cameraJpeg({"2026:11:20 10:00:05", "50", kUtc});
    const std::string path = photo("IMG_0001.JPG", original);
    // Mode 0640 and a time one day back are set so the checks below can tell that both were
    // carried over and not reset by the write.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto yesterday = fs::last_write_time(path) - std::chrono::hours(24);
    fs::last_write_time(path, yesterday);

    const PhotoResult result = placePhoto(path, records, {});
    ASSERT_EQ(result.outcome, PhotoOutcome::placed);
    const std::string after = readFile(path);
    // Something was written; otherwise the checks below would prove nothing.
    EXPECT_NE(after, original);
    // The picture data byte for byte; only the metadata before it changed.
    ASSERT_FALSE(jpegImageData(original).empty());
    EXPECT_EQ(jpegImageData(after), jpegImageData(original));
    EXPECT_EQ(fs::last_write_time(path), yesterday);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names(), std::vector<std::string>{"IMG_0001.JPG"});

    // A quarter of the way (5.5 s of 20 s) from the first record to the second.
    const auto placed = readPhotoPosition(after);
    ASSERT_TRUE(placed.has_value());
    const double share = 5.5 / 20;
    // share = 5.5 / 20 = 0.275, giving latitude 48.00055, longitude 11.0011 and altitude 505.5 m.
    EXPECT_NEAR(placed->latitude, 48.0 + 0.002 * share, 1e-7);
    EXPECT_NEAR(placed->longitude, 11.0 + 0.004 * share, 1e-7);
    ASSERT_TRUE(placed->altitudeMetres.has_value());
    EXPECT_NEAR(*placed->altitudeMetres, 500 + 20 * share, 1e-3);
    // 10:00:05 plus the 500 ms of the subsecond tag.
    EXPECT_EQ(placed->utcMilliseconds, utcSeconds(10, 0, 5) * 1000 + 500);
    // The photo's own time tags are untouched.
    const PhotoMetadata metadata = readPhotoMetadata(after);
    EXPECT_EQ(metadata.dateTimeOriginal, "2026:11:20 10:00:05");
    EXPECT_TRUE(metadata.hasPosition);
}

TEST_F(PhotoPlacing, SouthAndWestAndBelowTheSeaAreWrittenWithTheirReferences)
{
    // One record at exactly the photo's time, so the photo takes its values unchanged; the
    // negative latitude, longitude and altitude must come back with their signs.
    const std::vector<TrackRecord> south = {record(utcSeconds(10, 0, 0), -33.8568, -70.6483, -12.5)};
    const std::string path = photo("a.jpg", cameraJpeg({"2026:11:20 10:00:00", "", kUtc}));
    ASSERT_EQ(placePhoto(path, south, {}).outcome, PhotoOutcome::placed);
    const auto placed = readPhotoPosition(readFile(path));
    ASSERT_TRUE(placed.has_value());
    EXPECT_NEAR(placed->latitude, -33.8568, 1e-7);
    EXPECT_NEAR(placed->longitude, -70.6483, 1e-7);
    EXPECT_NEAR(*placed->altitudeMetres, -12.5, 1e-3);
}

TEST_F(PhotoPlacing, APhotoThatIsNotPlacedIsLeftByteForByte)
{
    const std::string whole = cameraJpeg({"2026:11:20 10:00:05", "", kUtc});
    // Where the picture data starts; the cut-in-header case ends 10 bytes before it.
    const size_t scan = jpegImageDataOffset(whole);
    ASSERT_NE(scan, kNoJpegImageData);
    // 09:59:59 and 10:10:21 lie one second outside the track, and 10:05:00 falls inside the
    // ten-minute gap. The true fourth field makes a photo that already has a position. No time, a
    // cut file, text, an empty file and a read-only file each give their own outcome.
    const struct {
        const char *name;
        std::string bytes;
        PhotoOutcome outcome;
    } cases[] = {
        {"before.jpg", cameraJpeg({"2026:11:20 09:59:59", "", kUtc}), PhotoOutcome::outsideTrack},
        {"after.jpg", cameraJpeg({"2026:11:20 10:10:21", "", kUtc}), PhotoOutcome::outsideTrack},
        {"gap.jpg", cameraJpeg({"2026:11:20 10:05:00", "", kUtc}), PhotoOutcome::inGap},
        {"placed.jpg", cameraJpeg({"2026:11:20 10:00:05", "", kUtc, true}), PhotoOutcome::alreadyPlaced},
        {"notime.jpg", cameraJpeg({}), PhotoOutcome::noTime},
        {"cut-in-scan.jpg", whole.substr(0, whole.size() - 4), PhotoOutcome::damaged},
        {"cut-in-header.jpg", whole.substr(0, scan - 10), PhotoOutcome::damaged},
        {"text.jpg", "not a photo\n", PhotoOutcome::noImage},
        {"empty.jpg", "", PhotoOutcome::noImage},
        {"read-only.jpg", cameraJpeg({"2026:11:20 10:00:05", "", kUtc}), PhotoOutcome::photoReadOnly},
    };
    for (const auto &c : cases) {
        const std::string path = photo(c.name, c.bytes);
        // Only the read-only case loses write permission, after its bytes have been written.
        if (c.outcome == PhotoOutcome::photoReadOnly) fs::permissions(path, fs::perms::owner_read);
        const PhotoResult result = placePhoto(path, records, {});
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        // Whatever the outcome, the file's bytes are exactly as written.
        EXPECT_EQ(readFile(path), c.bytes) << c.name;
    }
    // One file per case and nothing more: no scratch file stays behind.
    EXPECT_EQ(names().size(), std::size(cases));
    // The reported gap runs from 10:00:20 to 10:10:20, 600 s.
    EXPECT_EQ(placePhoto((dir / "gap.jpg").string(), records, {}).gapSeconds, 600);
}

TEST_F(PhotoPlacing, OverwriteReplacesAnEarlierPositionAndADryRunWritesNothing)
{
    const std::string earlier = cameraJpeg({"2026:11:20 10:00:00", "", kUtc, true});
    const std::string path = photo("p.jpg", earlier);
    GeotagChoices dry;
    // A dry run with overwrite still reports placed and the position, 48.0 because 10:00:00 is the
    // first record, yet leaves the file's bytes alone.
    dry.dryRun = true;
    dry.overwrite = true;
    const PhotoResult planned = placePhoto(path, records, dry);
    EXPECT_EQ(planned.outcome, PhotoOutcome::placed);
    EXPECT_NEAR(planned.position.latitude, 48.0, 1e-9);
    EXPECT_EQ(readFile(path), earlier);

    // overwrite alone replaces the earlier position in the file.
    GeotagChoices overwrite;
    overwrite.overwrite = true;
    ASSERT_EQ(placePhoto(path, records, overwrite).outcome, PhotoOutcome::placed);
    const auto placed = readPhotoPosition(readFile(path));
    ASSERT_TRUE(placed.has_value());
    EXPECT_NEAR(placed->latitude, 48.0, 1e-7);
    EXPECT_NEAR(placed->longitude, 11.0, 1e-7);
}

TEST_F(PhotoPlacing, TheCameraOffsetMovesThePhotoOntoTheTrack)
{
    // The camera runs 37 min 12 s behind: 09:22:53 on its clock is 10:00:05.
    const std::string path = photo("late.jpg", cameraJpeg({"2026:11:20 09:22:53", "", kUtc}));
    // Without an offset, 09:22:53 lies before the track's first record at 10:00:00.
    EXPECT_EQ(placePhoto(path, records, {}).outcome, PhotoOutcome::outsideTrack);
    GeotagChoices choices;
    // 2232000 ms moves 09:22:53 to 10:00:05, 5 s into the first 20 s segment, so latitude becomes
    // 48.0 + 0.002 × 5/20 = 48.0005.
    choices.offsetMilliseconds = (37 * 60 + 12) * 1000;
    const PhotoResult result = placePhoto(path, records, choices);
    ASSERT_EQ(result.outcome, PhotoOutcome::placed);
    EXPECT_EQ(result.utcMilliseconds, utcSeconds(10, 0, 5) * 1000);
    EXPECT_NEAR(readPhotoPosition(readFile(path))->latitude, 48.0 + 0.002 * 5 / 20, 1e-7);
}

TEST_F(PhotoPlacing, AFailedWriteLeavesThePhotoAsItWas)
{
    const std::string original = cameraJpeg({"2026:11:20 10:00:05", "", kUtc});
    const std::string path = photo("p.jpg", original);
    // Something of another's stands under the scratch name and cannot be replaced.
    fs::create_directories(photoScratchPath(path) + "/inside");
    const PhotoResult result = placePhoto(path, records, {});
    EXPECT_EQ(result.outcome, PhotoOutcome::writeFailed);
    // The failure carries a nonzero system error.
    EXPECT_NE(result.systemError, 0);
    EXPECT_EQ(readFile(path), original);
}

TEST_F(PhotoPlacing, InAReadOnlyFolderThePhotoIsLeftAsItWas)
{
    const std::string original = cameraJpeg({"2026:11:20 10:00:05", "", kUtc});
    const std::string path = photo("p.jpg", original);
    // Read and search but no write for everyone: files in the folder can be read, but none can be
    // created.
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir.path(), readOnly);
    // The photo itself stays writable, so the outcome must name the folder and not the file.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    PhotoOutcome outcome = PhotoOutcome::placed;
    // Root ignores the folder's mode, so the placing must run in a child process with other ids.
    if (::geteuid() == 0) {
        // Root writes into any folder: the placing runs as nobody.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group is dropped first, since after setuid the process may no longer change it;
            // exit code 100 marks a failed drop, and _exit skips the child's exit handlers.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
            ::_exit(static_cast<int>(placePhoto(path, records, {}).outcome));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 100) << "cannot become nobody";
        // The child's outcome comes back through its exit status.
        outcome = static_cast<PhotoOutcome>(WEXITSTATUS(status));
    } else {
        outcome = placePhoto(path, records, {}).outcome;
    }
    // Write permission is given back before the checks so the folder can be cleaned up.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(outcome, PhotoOutcome::folderNotWritable);
    EXPECT_EQ(readFile(path), original);
    // No scratch file was created in the folder.
    EXPECT_EQ(names(), std::vector<std::string>{"p.jpg"});
}

TEST_F(PhotoPlacing, AFoldersJpegFilesAreTakenByNameAndNothingElse)
{
    // A mix: upper-case .JPG, .jpeg, a text file, a hidden partial file, and a directory named
    // like a photo.
    photo("b.JPG", "x");
    photo("a.jpeg", "x");
    photo("notes.txt", "x");
    photo("." + std::string("c.jpg") + ".geotag-partial", "x");
    fs::create_directories(dir / "sub.jpg");
    std::vector<std::string> missing;
    // A folder gives its .jpg and .jpeg files whatever the case, sorted by name. A file named
    // outright is taken whatever its extension, and a path that does not exist goes to missing.
    // Neither the partial file nor the sub.jpg directory is taken.
    const auto photos = photosToPlace({dir.str(), (dir / "notes.txt").string(), (dir / "gone.jpg").string()}, missing);
    EXPECT_EQ(photos, (std::vector<std::string>{(dir / "a.jpeg").string(), (dir / "b.JPG").string(),
                                                (dir / "notes.txt").string()}));
    EXPECT_EQ(missing, std::vector<std::string>{(dir / "gone.jpg").string()});
}
