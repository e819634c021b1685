/*
 * Runs one photo-placing pass for the window and words its outcome in German. runGeotag checks for
 * the metadata library, collects the folder's photos, reads the readout's track text into
 * time-ordered records and settles the camera offset through cameraOffset before it places each
 * photo. Any failure before the per-photo loop returns an outcome with only problem set and no
 * rows. The helpers format times, offsets, positions and the reasons a photo stays unchanged for
 * the rows.
 */
#include "form_geotag.h"

#include "figures/track_statistics.h"
#include "folder/readout_folder.h"
#include "geotag/photo_placing.h"
#include "geotag/photo_time.h"
#include "system/calendar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace trk7700::form {
namespace {

using client::PhotoOutcome;

std::string localTime(int64_t utcMilliseconds)
{
    const std::tm local = client::localCalendarTimeOfMilliseconds(utcMilliseconds);
    char text[40];
    // strftime returns 0 when the text does not fit the buffer, so "?" stands in for an
    // unprintable time.
    if (std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local) == 0) return "?";
    return text;
}

std::string offsetWords(int64_t milliseconds)
{
    // The sign is taken apart from the magnitude: -2232000 ms gives 2232 s, printed as "-0:37:12";
    // hours are not capped at 24.
    const int64_t seconds = std::llabs(milliseconds) / 1000;
    char text[40];
    std::snprintf(text, sizeof text, "%c%lld:%02lld:%02lld", milliseconds < 0 ? '-' : '+',
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

// "48,004200 N, 11,006600 O, 506 m"
std::string positionWords(const client::PhotoPosition &position)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.6f %s, %.6f %s", std::fabs(position.latitude),
                  position.latitude < 0 ? "S" : "N", std::fabs(position.longitude), position.longitude < 0 ? "W" : "O");
    std::string words = text;
    for (char &c : words)
        if (c == '.') c = ',';
    // Altitude is optional and rounded to whole metres: 505.6 becomes "506 m".
    if (position.altitudeMetres) words += ", " + std::to_string(std::lround(*position.altitudeMetres)) + " m";
    return words;
}

std::string leftWords(const client::PhotoResult &result)
{
    switch (result.outcome) {
    case PhotoOutcome::placed: return "";
    case PhotoOutcome::unreadable: return "nicht lesbar";
    case PhotoOutcome::noImage: return "kein Bild";
    case PhotoOutcome::damaged: return "beschädigtes Bild";
    case PhotoOutcome::noTime: return "ohne Aufnahmezeit";
    case PhotoOutcome::outsideTrack: return "außerhalb der Aufzeichnung aufgenommen";
    case PhotoOutcome::inGap:
        // Gap seconds are rounded up to minutes: 61 s reads as 2 min, 60 s as 1 min.
        return "in einer Lücke von " + std::to_string((result.gapSeconds + 59) / 60) + " min zwischen zwei Punkten";
    case PhotoOutcome::alreadyPlaced: return "hat schon eine Position";
    case PhotoOutcome::notJpeg: return "kein JPEG";
    case PhotoOutcome::photoReadOnly: return "schreibgeschützt";
    case PhotoOutcome::folderNotWritable: return "der Ordner ist schreibgeschützt";
    case PhotoOutcome::writeFailed: return "konnte nicht geschrieben werden";
    case PhotoOutcome::checkFailed: return "die Prüfung nach dem Schreiben schlug fehl";
    }
    // Reached only for an outcome value outside the listed cases.
    return "unverändert";
}

// The camera's offset; false with the problem set.
bool cameraOffset(const GeotagRequest &request, const std::vector<client::TrackRecord> &records, GeotagOutcome &outcome,
                  int64_t &offsetMilliseconds)
{
    offsetMilliseconds = 0;
    // Typed offset and mark photo exclude each other; giving both is a problem, not a choice.
    if (!request.offset.empty() && !request.markPhoto.empty()) {
        outcome.problem = "Bitte entweder den Zeitversatz oder ein Foto der Markierung angeben, nicht beides.";
        return false;
    }
    if (!request.offset.empty()) {
        const auto offset = client::parseCameraOffset(request.offset);
        if (!offset) {
            outcome.problem = "„" + request.offset + "“ ist kein Zeitversatz: bitte ±[HH:]MM:SS angeben, z. B. +37:12.";
            return false;
        }
        offsetMilliseconds = *offset;
        return true;
    }
    // With neither given, the offset stays 0 and placing goes on.
    if (request.markPhoto.empty()) return true;
    PhotoOutcome why = PhotoOutcome::noTime;
    const auto taken = client::photoTakenAt(request.markPhoto, why);
    if (!taken) {
        outcome.problem = "Das Foto der Markierung " + request.markPhoto + " hat keine lesbare Aufnahmezeit.";
        return false;
    }
    // The mark photo's taking time is matched against the marks in the records; no marks or two
    // similarly close marks stop the run, otherwise the used mark's offset is taken.
    const client::SyncMark sync = client::syncMarkOffset(records, *taken);
    const auto runWords = [](const client::MarkRun &run) {
        return "Markierung " + std::to_string(run.number) + " (" + run.mark + ") um " +
               localTime(run.utcSeconds * 1000);
    };
    if (sync.outcome == client::SyncMark::Outcome::noMarks) {
        outcome.problem = "Die Aufzeichnung enthält keine Markierungen.";
        return false;
    }
    if (sync.outcome == client::SyncMark::Outcome::ambiguous) {
        outcome.problem = "Zwei Markierungen liegen ähnlich nah an der Aufnahmezeit des Fotos (" + runWords(sync.used) +
                          " und " + runWords(*sync.rival) + "): bitte den Zeitversatz angeben.";
        return false;
    }
    offsetMilliseconds = sync.offsetMilliseconds;
    outcome.offsetNote = runWords(sync.used) + ": Zeitversatz der Kamera " + offsetWords(offsetMilliseconds) + ".";
    return true;
}

}  // namespace

const char *const kGeotagLinuxOnly = "Fotos verorten gehört zur Linux-Fassung von Wayfolk-Tool.";

bool geotagAvailable() { return client::photoMetadataAvailable(); }

GeotagOutcome runGeotag(const GeotagRequest &request, bool dryRun)
{
    GeotagOutcome outcome;
    if (!geotagAvailable()) {
        outcome.problem = kGeotagLinuxOnly;
        return outcome;
    }
    std::vector<std::string> missing;
    const auto photos = client::photosToPlace({request.photoFolder}, missing);
    // An empty folder name, any folder photosToPlace reports as missing, or a folder without
    // photos all give the same problem.
    if (request.photoFolder.empty() || !missing.empty() || photos.empty()) {
        outcome.problem = "Im Ordner „" + request.photoFolder + "“ liegen keine JPEG-Fotos.";
        return outcome;
    }
    std::string error;
    // The empty stamp selects the readout folder's plain track text file.
    const std::string track = client::readoutFiles(request.readoutFolder, "").trackText;
    const auto read = client::readTrackRecords(track, error);
    if (!error.empty()) {
        outcome.problem = "Die Aufzeichnung " + track + " ist nicht lesbar.";
        return outcome;
    }
    // Placing works on the records sorted by time, and an empty set after reading is its own
    // problem.
    const auto records = client::recordsInTimeOrder(read.records);
    if (records.empty()) {
        outcome.problem = "Die Aufzeichnung " + track + " enthält keine Punkte.";
        return outcome;
    }
    client::GeotagChoices choices;
    choices.dryRun = dryRun;
    choices.overwrite = request.overwrite;
    // An offset problem ends the run before any photo is looked at; outcome.problem is already
    // set.
    if (!cameraOffset(request, records, outcome, choices.offsetMilliseconds)) return outcome;
    for (const auto &photo : photos) {
        const client::PhotoResult result = client::placePhoto(photo, records, choices);
        GeotagRow row;
        row.photo = std::filesystem::path(photo).filename().string();
        row.time = result.utcMilliseconds ? localTime(*result.utcMilliseconds) : "-";
        row.placed = result.outcome == PhotoOutcome::placed;
        // Only placed photos count toward outcome.placed; the rest get "unverändert: " and their
        // reason.
        row.result = row.placed ? positionWords(result.position) : "unverändert: " + leftWords(result);
        if (row.placed) ++outcome.placed;
        outcome.rows.push_back(row);
    }
    return outcome;
}

}  // namespace trk7700::form
