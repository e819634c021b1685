// trk7700 geotag: places photos on a track, writing the logger's position at
// each photo's time into the photo. The camera's clock is set right with
// --offset or with a photo taken as the mark button was pressed (--sync-mark).
// A photo that cannot be placed is left exactly as it was, and the exit
// status says whether any was.
#include "commands.h"
#include "interrupt.h"
#include "options.h"
#include "platform.h"
#include "figures/map_page.h"
#include "figures/track_statistics.h"
#include "geotag/photo_placing.h"
#include "geotag/photo_time.h"
#include "geotag/placed_photos.h"
#include "system/calendar.h"
#include "system/file_ops.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace trk7700::cli {
namespace {

// Some photos were left as they were (the others are placed).
constexpr int kExitSomeLeft = 3;

// The option strings are parsed later: offset by parseCameraOffset and maxGap by parseDuration.
// Their validators accept only values those functions parse, which is why cameraOffset
// dereferences the parsed offset without a check.
struct GeotagOptions {
    std::string source;
    std::vector<std::string> photos;
    std::string offset;
    std::string syncMark;
    std::string timeZone;
    // The default matches the "5m" in the option's help.
    std::string maxGap = "5m";
    bool dryRun = false;
    bool overwrite = false;
    bool map = false;
};

// geotag --map writes the track's page with its photos under this name, in
// the folder of the first photo (or the first folder) given.
constexpr const char *kPhotoMapName = "Wayfolk-Photos.html";

// A folder argument holds the page itself; a photo puts it beside the photo. "trip/a.jpg" gives
// "trip/Wayfolk-Photos.html", and a bare "a.jpg" gives just the name, in the current directory.
// The error code keeps is_directory from throwing, and a path it cannot see counts as no folder.
std::string photoMapPath(const std::string &firstGiven)
{
    std::error_code ec;
    const fs::path given(firstGiven);
    const fs::path folder = fs::is_directory(given, ec) ? given : given.parent_path();
    return (folder.empty() ? fs::path(kPhotoMapName) : folder / kPhotoMapName).string();
}

std::string localTime(int64_t utcMilliseconds)
{
    const std::tm local = client::localCalendarTimeOfMilliseconds(utcMilliseconds);
    char text[40];
    // strftime gives 0 when the text does not fit, and then "?" is shown.
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return "?";
    return text;
}

// "+37:12" or "-1:02:03".
std::string offsetText(int64_t milliseconds)
{
    // The sign is kept apart and the size cut to whole seconds: -3723000 ms is 3723 s, "-1:02:03";
    // 2232000 ms is 2232 s, "+37:12"; under an hour the minutes are padded, so 65 s is "+01:05".
    const int64_t seconds = std::llabs(milliseconds) / 1000;
    char text[40];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%c%lld:%02lld:%02lld", milliseconds < 0 ? '-' : '+',
                      static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                      static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%c%02lld:%02lld", milliseconds < 0 ? '-' : '+',
                      static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    return text;
}

std::string minutesText(int64_t seconds)
{
    // 300 gives "5 min", 90 gives "90 s".
    return seconds % 60 == 0 ? std::to_string(seconds / 60) + " min" : std::to_string(seconds) + " s";
}

std::string positionText(const client::PhotoPosition &position)
{
    char text[96];
    // The hemisphere letter comes from the sign and the number is shown without it: -33.5 latitude
    // is "33.500000 S".
    std::snprintf(text, sizeof text, "%.6f %c, %.6f %c", std::fabs(position.latitude),
                  position.latitude < 0 ? 'S' : 'N', std::fabs(position.longitude), position.longitude < 0 ? 'W' : 'E');
    std::string shown = text;
    // The altitude is optional and rounded to whole metres.
    if (position.altitudeMetres) shown += ", " + std::to_string(std::lround(*position.altitudeMetres)) + " m";
    return shown;
}

// An error number of 0 means no reason is known.
std::string systemWords(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

// Why a photo was left as it was.
std::string leftWords(const client::PhotoResult &result, int64_t maxGapSeconds)
{
    using Outcome = client::PhotoOutcome;
    // Placed gives empty words; every other outcome names its reason, and the text after the
    // switch covers a value outside the listed outcomes.
    switch (result.outcome) {
    case Outcome::placed: return "";
    case Outcome::unreadable: return "cannot be read: " + systemWords(result.systemError);
    case Outcome::noImage: return "no image";
    case Outcome::damaged: return "damaged image";
    case Outcome::noTime: return "no time of taking (DateTimeOriginal)";
    case Outcome::outsideTrack: return "taken outside the track's time";
    case Outcome::inGap:
        // Both the gap and the limit go through minutesText: a gap of 720 s against 300 s reads
        // "in a gap of 12 min between records (more than --max-gap 5 min)".
        return "in a gap of " + minutesText(result.gapSeconds) + " between records (more than --max-gap " +
               minutesText(maxGapSeconds) + ")";
    case Outcome::alreadyPlaced: return "already holds a position (--overwrite replaces it)";
    case Outcome::notJpeg: return "not a JPEG: only JPEG photos are written";
    case Outcome::photoReadOnly: return "the file is read-only";
    case Outcome::folderNotWritable: return "its folder is read-only";
    case Outcome::writeFailed: return "cannot be written: " + systemWords(result.systemError);
    case Outcome::checkFailed: return "the new file did not read back as written";
    }
    return "left as it was";
}

// Reuses leftWords for an outcome from photoTakenAt; the limit of 0 would only show in an inGap
// outcome.
std::string takenWords(client::PhotoOutcome outcome)
{
    client::PhotoResult result;
    result.outcome = outcome;
    return leftWords(result, 0);
}

// The camera's offset from --offset or --sync-mark; false after telling why.
bool cameraOffset(RunContext &context, const GeotagOptions &options, const std::vector<client::TrackRecord> &records,
                  int64_t &offsetMilliseconds)
{
    // The offset stays 0 when neither --offset nor --sync-mark is given.
    offsetMilliseconds = 0;
    if (!options.offset.empty()) {
        // Safe to dereference only because the --offset validator let through nothing
        // parseCameraOffset rejects.
        offsetMilliseconds = *client::parseCameraOffset(options.offset);
        return true;
    }
    if (options.syncMark.empty()) return true;
    // photoTakenAt can replace this with the reason the time is missing.
    client::PhotoOutcome why = client::PhotoOutcome::noTime;
    const auto taken = client::photoTakenAt(options.syncMark, why);
    if (!taken) {
        context.fail("the photo of the mark " + options.syncMark + " has no time to compare: " + takenWords(why));
        return false;
    }
    // The photo's time, as the camera's clock has it, is matched against the track's runs of
    // marks.
    const client::SyncMark sync = client::syncMarkOffset(records, *taken);
    const auto runWords = [](const client::MarkRun &run) {
        // run.utcSeconds is in seconds and localTime takes milliseconds, hence the factor 1000.
        return "run of marks " + std::to_string(run.number) + " (" + run.mark + ") at " +
               localTime(run.utcSeconds * 1000);
    };
    if (sync.outcome == client::SyncMark::Outcome::noMarks) {
        context.fail("the track holds no marks, so --sync-mark " + options.syncMark + " has nothing to match.");
        return false;
    }
    // When two runs are about as near, no offset is chosen at all and the user is sent to
    // --offset.
    if (sync.outcome == client::SyncMark::Outcome::ambiguous) {
        context.fail("the photo of the mark " + options.syncMark + " (taken " + localTime(*taken) +
                     " by the camera's clock) is about as near to the " + runWords(sync.used) + " as to the " +
                     runWords(*sync.rival) + ": give the camera's offset with --offset instead.");
        return false;
    }
    offsetMilliseconds = sync.offsetMilliseconds;
    std::printf("The photo of the mark %s (%s by the camera's clock) matches the %s: the camera's offset is %s.\n",
                options.syncMark.c_str(), localTime(*taken).c_str(), runWords(sync.used).c_str(),
                offsetText(offsetMilliseconds).c_str());
    return true;
}

int geotag(RunContext &context, const GeotagOptions &options)
{
    // Checked first, before any photo or the source is read.
    if (!client::photoMetadataAvailable())
        return context.fail("geotagging is part of the Linux build: this build has no library to read and write "
                            "the photos' metadata (see the README, \"Photos on the track\").");
    // The photos' times without an offset tag are read in this zone, and shown in it.
    if (!options.timeZone.empty()) setTimeZoneOfStartedPrograms(options.timeZone);

    std::vector<std::string> missing;
    // Folders are expanded to their photos; given paths that are not found are gathered in
    // missing, and only the first is named.
    const std::vector<std::string> photos = client::photosToPlace(options.photos, missing);
    if (!missing.empty()) return context.fail(missing.front() + ": no such file or folder; nothing was written.");
    if (photos.empty()) return context.fail("no JPEG photos (.jpg, .jpeg) in the given folders; nothing was written.");

    // The source as a track text in a folder of this run's own, removed afterwards.
    const std::string scratch = client::makePrivateScratchFolder("trk7700-geotag-");
    // An empty name means the scratch folder could not be made.
    if (scratch.empty()) return context.fail("cannot make a scratch folder in the system's temporary folder");
    std::string error;
    client::TrackRecords read;
    const std::string text = client::inFolder(scratch, "Wayfolk.txt");
    // Records are read only when the source became a track text; a failure of either step leaves
    // error set, which is tested only after the cleanup below is in place.
    if (trackTextFromSource(options.source, text, error)) read = client::readTrackRecords(text, error);
    // The track text stays for the map page until the run ends.
    struct RemovedAtEnd {
        std::string folder;
        ~RemovedAtEnd()
        {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } removedAtEnd{scratch};
    addScratchFile(text);
    addScratchFolder(scratch);
    // Returning here still runs RemovedAtEnd, so a failed conversion removes its scratch folder.
    if (!error.empty()) return context.fail(error);
    // The records are put in time order before any photo is placed between them.
    const auto records = client::recordsInTimeOrder(std::move(read.records));
    if (records.empty()) return context.fail(options.source + " holds no records; nothing was written.");
    if (read.unreadableLines > 0)
        context.note(std::to_string(read.unreadableLines) + " lines of " + options.source +
                     " are no record (cut or garbled) and are left out.");

    client::GeotagChoices choices;
    // Always positive here: the --max-gap validator refuses anything parseDuration gives 0 or less
    // for.
    choices.maxGapSeconds = client::parseDuration(options.maxGap);
    choices.dryRun = options.dryRun;
    choices.overwrite = options.overwrite;
    if (!cameraOffset(context, options, records, choices.offsetMilliseconds)) return kExitFailed;

    // The photo column is at least 5 wide, the width of "PHOTO", and as wide as the longest path.
    size_t width = 5;
    for (const auto &photo : photos) width = std::max(width, photo.size());
    // 19 is the width of a "YYYY-MM-DD HH:MM:SS" time.
    std::printf("%-*s  %-19s  %s\n", static_cast<int>(width), "PHOTO",
                ("TIME (" + client::localZoneName() + ")").c_str(), "POSITION OR WHY IT WAS LEFT AS IT WAS");
    size_t placed = 0;
    for (const auto &photo : photos) {
        // A photo under way is finished (or left as it was) before Ctrl-C ends the run.
        if (interruptSignal() != 0)
            endInterruptedRun("The photos placed so far hold their positions; the others are as they were.");
        const client::PhotoResult result = client::placePhoto(photo, records, choices);
        // "-" when the photo gives no time.
        const std::string time = result.utcMilliseconds ? localTime(*result.utcMilliseconds) : "-";
        const std::string what = result.outcome == client::PhotoOutcome::placed
                                     ? positionText(result.position)
                                     : "left: " + leftWords(result, choices.maxGapSeconds);
        std::printf("%-*s  %-19s  %s\n", static_cast<int>(width), photo.c_str(), time.c_str(), what.c_str());
        // Each row is flushed as its photo is done, so the table is complete up to an interrupt.
        std::fflush(stdout);
        if (result.outcome == client::PhotoOutcome::placed) ++placed;
    }
    if (options.dryRun)
        std::printf("%zu of %zu photos would be placed (a dry run: nothing was written).\n", placed, photos.size());
    else
        std::printf("%zu of %zu photos placed; %zu left as they were.\n", placed, photos.size(),
                    photos.size() - placed);
    // In a dry run the would-be placed photos are counted the same way, so a dry run can also end
    // with 3.
    const int exitCode = placed == photos.size() ? kExitOk : kExitSomeLeft;
    if (!options.map) return exitCode;
    // The map page is only written after real placing.
    if (options.dryRun) {
        context.note("No map page in a dry run: it writes nothing.");
        return exitCode;
    }
    // The page goes by the first argument given, not by the first photo found in a folder.
    const std::string page = photoMapPath(options.photos.front());
    // The page is made from the scratch track text, which is why that folder is removed only when
    // the run ends; the placed photos are looked up from the arguments as given.
    if (!client::writeMapPage(text, {}, client::leafletFolder(), page, error, client::placedPhotos(options.photos)))
        return context.fail("the map page " + page + " cannot be written: " + error);
    std::printf("The map page with the placed photos: %s\n", page.c_str());
    return exitCode;
}

}  // namespace

void addGeotagCommand(CLI::App &app, RunContext &context, CommandRunner &chosen)
{
    CLI::App *command = app.add_subcommand(
        "geotag",
        "places photos on a track: writes the logger's position at each photo's time into the photo (JPEG), "
        "interpolated between the two records around it; the camera's clock is set right with --offset or with a "
        "photo of a mark (--sync-mark). A photo outside the track, already placed, damaged or in a read-only folder is "
        "left exactly as it was. Exit status 0: every photo placed; 3: some were left as they were; 1: failed.");
    auto options = std::make_shared<GeotagOptions>();
    command
        ->add_option("SOURCE", options->source,
                     "the track text, the raw log, or a history entry like 12345/2026-12-10T12-00-00Z")
        ->required()
        ->check(nonEmptyPath());
    command->add_option("PHOTO_OR_FOLDER", options->photos, "photos, or folders whose .jpg and .jpeg files are placed")
        ->required()
        ->check(nonEmptyPath());
    auto *offset =
        command
            ->add_option("--offset", options->offset,
                         "added to each photo's time to set the camera's clock right, like +37:12 for a camera "
                         "37 min 12 s behind, or -1:00:00")
            ->type_name("±[HH:]MM:SS")
            ->check(CLI::Validator(
                [](std::string &value) {
                    // An empty string accepts the value; any other text is the error shown.
                    return client::parseCameraOffset(value) ? std::string()
                                                            : "'" + value + "' is no offset: give ±[HH:]MM:SS";
                },
                ""));
    command
        ->add_option("--sync-mark", options->syncMark,
                     "a photo taken as the mark button was pressed: the camera's offset is the nearest run of marks' "
                     "time minus the photo's")
        ->type_name("PHOTO")
        ->check(nonEmptyPath())
        ->excludes(offset);
    command
        ->add_option("--tz", options->timeZone,
                     "the camera's time zone, for photos without an offset tag, like Europe/Berlin (default: the "
                     "system's)")
        ->type_name("ZONE")
        ->check(CLI::Validator([](std::string &value) { return timeZoneProblem(value); }, ""));
    command
        ->add_option("--max-gap", options->maxGap,
                     "the longest time between the two records around a photo that it is placed between (default "
                     "5m)")
        ->type_name("DURATION")
        ->check(CLI::Validator(
            [](std::string &value) {
                // An unparsable value or one of 0 or less is refused here, before the run starts.
                return client::parseDuration(value) > 0
                           ? std::string()
                           : "'" + value + "' is no duration: give a positive number with s, m, h or d, like 5m";
            },
            ""));
    command->add_flag("--dry-run", options->dryRun, "print the table, write nothing");
    command->add_flag("--overwrite", options->overwrite, "replace a position a photo already holds");
    command->add_flag("--map", options->map,
                      std::string("write the track's map page with the placed photos as markers, ") + kPhotoMapName +
                          " in the folder of the first photo given");
    addQuietOption(*command, context);
    // The callback only picks this run; geotag runs when chosen is called later, with the options
    // kept alive by the shared pointer.
    command->callback(
        [&chosen, &context, options] { chosen = [&context, options] { return geotag(context, *options); }; });
}

}  // namespace trk7700::cli
