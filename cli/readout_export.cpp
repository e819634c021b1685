/*
 * Carries a readout from its track text to the finished files and tells the user each result.
 * exportReadout converts the track text to the NMEA and mark files, then follows readout.next()
 * through GPSBabel's files, the map page, the table of trips and the logger's memory. Each step
 * that may take long goes through context.runWork, so that Ctrl-C ends the run at once.
 * ExportChoices turns the parsed options into the library's ReadoutOptions, and addExportOptions
 * and addSplittingOptions bind those options to a CLI11 command. Before the work begins,
 * registerScratch hands the scratch to the cleanup that runs when a signal ends the run, and
 * lockReadoutFolder keeps other runs out of the folder.
 */
#include "readout_export.h"

#include "memory_words.h"

#include "advice.h"

#include "system/calendar.h"
#include "system/file_ops.h"
#include "readout/readout_progress.h"
#include "track/track_records.h"
#include "folder/readout_scratch.h"
#include "interrupt.h"
#include "platform.h"
#include "statistics_table.h"
#include "figures/map_page.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace trk7700::cli {

// Registers every scratch path and pattern of the readout for removal when a signal ends the run,
// except the run's own input. A path equivalent to input is skipped, and when input lies in the
// readout folder, no pattern that matches its file name is added.
void registerScratch(const client::ReadoutFiles &files, const std::string &input)
{
    const client::ReadoutScratch scratch = client::readoutScratch(files);
    std::error_code ec;
    for (const auto &path : scratch.paths)
        if (input.empty() || !fs::equivalent(path, input, ec)) addScratchFile(path);
    const std::string inputName = fs::path(input).filename().string();
    // With no input, inputInFolder is false and every pattern is registered.
    const bool inputInFolder = !input.empty() && fs::equivalent(fs::path(input).parent_path(), files.folder, ec);
    for (const auto &pattern : scratch.patterns)
        if (!inputInFolder || !pattern.matches(inputName))
            addScratchPattern(pattern.folder, pattern.head, pattern.tail);
}

// Takes the lock into the caller's lock, which must outlive the run. Only the held outcome returns
// true; every other outcome is told through context.fail, with untouched appended, and returns
// false.
bool lockReadoutFolder(RunContext &context, const std::string &folder, client::FolderLock &lock,
                       const std::string &untouched)
{
    lock = client::FolderLock::take(client::folderLockFile(folder), "trk7700");
    switch (lock.outcome()) {
    case client::FolderLock::Outcome::held: return true;
    case client::FolderLock::Outcome::inUse: {
        const auto &holder = lock.holder();
        // The holder's program and process are named only when the lock file tells them; otherwise
        // the message has no parenthesis.
        const std::string who =
            holder ? " (" + holder->program + ", process " + std::to_string(holder->pid) + ")" : std::string();
        context.fail("the folder " + folder + " is in use by another run" + who +
                     "; one run at a time writes into a folder. " + untouched);
        return false;
    }
    // cannotLock leaves the switch for the write failure, which carries the lock's error text.
    case client::FolderLock::Outcome::cannotLock: break;
    }
    context.fail("cannot write into the folder " + folder + " (" + lock.error() + "). " + untouched);
    return false;
}

namespace {

// GPSBabel's files, the readout's step; false when any was not made.
bool runGpsBabel(RunContext &context, client::Readout &readout, std::vector<std::string> &made)
{
    client::GpsBabelReport report;
    auto progress = context.progress();
    // The second callback shows the GPSBabel phase while the work runs. The third argument is what
    // is already complete if a signal ends the run now.
    context.runWork(
        [&] { report = readout.makeGpsBabelFiles(); },
        [&] { progress->phase("GPSBabel makes the " + client::shownFormats(readout.gpsBabelTargets()) + " files..."); },
        "The track text and the NMEA file of this readout are complete.");
    // The progress line closes with "GPSBabel done" only when GPSBabel had at least one target;
    // otherwise it is only cleared.
    progress->finish(report.outcomes.empty() ? "" : "GPSBabel done");
    // An input error stops before any outcome is looked at, so no other failure is told.
    if (!report.inputError.empty()) {
        context.fail("cannot prepare GPSBabel's input: " + report.inputError + ". No KML, PLT or GPX files were made.");
        return false;
    }
    // When every record was left out, the step fails: leftOut 12 with records 0 fails, while
    // leftOut 12 with records 4701 only notes "12 of 4713 records".
    if (report.leftOut > 0 && report.records == 0) {
        context.fail("no record of the log can be a position and a time (flash that was half written?), so no KML, "
                     "PLT or GPX file was made. The track text and the NMEA file keep the records as the logger gave "
                     "them.");
        return false;
    }
    if (report.leftOut > 0)
        context.note(std::to_string(report.leftOut) + " of " + std::to_string(report.records + report.leftOut) +
                     " records were left out of the KML, PLT and GPX files: their values cannot be a position and "
                     "time (a latitude beyond 90 degrees, minutes of 60 or more, a month of 13, ...: flash that was "
                     "half written). The track text and the NMEA file keep them as the logger gave them.");
    if (!report.waypointsError.empty()) context.note("the marks cannot become waypoints: " + report.waypointsError);
    made = report.made();
    // A missing program gives cannotStart for each target; missingTold makes the install advice
    // appear once, however many targets there were.
    bool missingTold = false;
    for (const auto &o : report.outcomes) {
        using Kind = client::GpsBabelOutcome::Kind;
        const std::string &output = o.target.output;
        if (o.kind == Kind::made) continue;
        if (o.kind == Kind::cannotStart) {
            if (!missingTold)
                context.fail(std::string("GPSBabel cannot be started (program '") + client::kGpsBabelProgram +
                             "'): " + gpsBabelInstallAdvice() + ". No KML, PLT or GPX files were made.");
            missingTold = true;
        } else if (o.kind == Kind::cut) {
            context.fail("GPSBabel left " + output +
                         " incomplete (it exited 0, but the file is cut short: is the disk full?). The file was not "
                         "made; an earlier one of that name is kept.");
        } else {
            context.fail("GPSBabel could not make " + output + ": " +
                         (o.status < 0 || !o.error.empty() ? o.error : "exit status " + std::to_string(o.status)) +
                         (o.diagnostics.empty() ? "" : "\n" + o.diagnostics));
        }
    }
    // True only when every target was made; made already holds the files to list.
    return report.allMade();
}

std::string isoDate(int64_t day)
{
    const client::CivilDate date = client::civilFromDays(day);
    char text[48];
    // Formats the day count from civilFromDays as YYYY-MM-DD. The 48 bytes hold the text even for
    // a year of many digits.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", date.year, date.month, date.day);
    return text;
}

// Old receivers date their records 1024 weeks early: say so, or what was corrected.
void tellWeekRollover(RunContext &context, const client::Readout &readout, const ExportChoices &choices)
{
    const client::ReadoutFiles &files = readout.files();
    const client::ConversionOutcome &outcome = readout.conversion();
    // With --week-rollover, the dates were corrected during the conversion: only their count is
    // told, and nothing at all when no record moved.
    if (choices.weekRollover) {
        if (outcome.correctedRecords > 0)
            context.note("The dates of " + std::to_string(outcome.correctedRecords) +
                         " records were moved on by 1024 weeks (GPS week rollover) in the NMEA, mark, KML, PLT and "
                         "GPX files; " +
                         fs::path(files.trackText).filename().string() + " keeps them as the logger gave them.");
        return;
    }
    // Without --week-rollover, warns on standard error only when the readout judges the dates
    // rolled over. It names the newest record's date and the convert command that corrects them.
    if (!readout.datesLookRolledOver()) return;
    std::fprintf(stderr,
                 "The newest record is dated %s, more than 1024 weeks (19.6 years) before today: the dates are "
                 "probably 1024 weeks early (GPS week rollover of the logger's receiver). To correct them: trk7700 "
                 "convert %s DIR --week-rollover (add the formats you want).\n",
                 isoDate(outcome.newestDay).c_str(), files.trackText.c_str());
}

void showFile(const std::string &path)
{
    std::error_code ec;
    // A file that cannot be sized is listed as "(missing)" instead of a size.
    const auto size = fs::file_size(path, ec);
    std::printf("  %-28s %s\n", fs::path(path).filename().string().c_str(), ec ? "(missing)" : byteSize(size).c_str());
}

// The map page beside the files; false after telling why it could not be made.
bool writeMap(RunContext &context, client::Readout &readout, const std::string &afterwards)
{
    // A full log's page takes seconds: on a worker, so that Ctrl-C ends the run at once.
    client::MapPageOutcome page;
    // The empty callback shows no phase. If a signal ends the run here, afterwards tells what is
    // kept.
    context.runWork([&] { page = readout.writeMapPage(); }, [] {}, afterwards);
    if (!page.written) {
        context.fail("cannot make the map page " + page.path + ": " + page.error +
                     ". An earlier page of that name is kept.");
        return false;
    }
    showFile(page.path);
    return true;
}

}  // namespace

void showStatistics(RunContext &context, client::Readout &readout, const std::string &afterwards)
{
    client::TrackStatistics statistics;
    // On a worker, so that Ctrl-C ends the run at once.
    context.runWork([&] { statistics = readout.figures(); }, [] {}, afterwards);
    std::printf("%s", statisticsTable(statistics).c_str());
}

client::TrackSplitting ExportChoices::splitting() const
{
    // The figures date and cut the records as the corrected files do.
    return {trips.empty() ? 0 : client::parseDuration(trips), days,
            weekRollover ? client::utcDay(std::time(nullptr)) : -1};
}

client::ReadoutOptions ExportChoices::readoutOptions() const
{
    // The formats come from the ExportOptions base. The map page is also turned on by --photos,
    // and the figures are always computed.
    client::ReadoutOptions options;
    options.formats = *this;
    options.splitting = splitting();
    options.rollover = weekRollover ? client::RolloverDates::correct : client::RolloverDates::keep;
    options.mapPage = map || !photoFolder.empty();
    options.mapPhotoFolder = photoFolder;
    options.figures = true;
    options.textStaged = true;
    options.keepUnplacedText = false;
    // Every thread that waits for GPSBabel is a worker that a signal parks.
    options.watch = {[](pid_t pid) { addChildProcess(pid); }, [](pid_t pid) { removeChildProcess(pid); }, startWorker};
    // Each partial history file is registered as scratch, so a signal ending the run removes it.
    options.historyScratch = [](const std::string &partial) { addScratchFile(partial); };
    return options;
}

void addExportOptions(CLI::App &command, ExportChoices &choices)
{
    command.add_flag("--date", choices.dateInName, "put the date and time of the readout into every file name");
    command.add_flag("--per-mark", choices.perMark,
                     "also write each run of marked records to wayfolk(TAG<mark>).nmea (a mark that comes back: "
                     "wayfolk(TAG<mark>)-2.nmea, -3, ...)");
    // One flag for each entry of client::kExportFormats, bound through a pointer to member into
    // choices; that table decides which format flags exist.
    for (const auto &format : client::kExportFormats)
        command.add_flag(format.flag, choices.*format.chosen, format.help);
    command.add_flag("--map", choices.map,
                     "make Wayfolk.html, a map page of the track (one line per trip, the marks, the figures) to open "
                     "in a browser");
    command
        .add_option("--photos", choices.photoFolder,
                    "show the photos of FOLDER that hold a position (placed with 'trk7700 geotag') on the map page "
                    "(implies --map)")
        ->type_name("FOLDER")
        ->check(CLI::ExistingDirectory);
    // --trips, --days and --tz, with help that names both the files and the figures.
    addSplittingOptions(command, choices, SplittingUse::filesAndFigures);
    command.add_flag("--week-rollover", choices.weekRollover,
                     "move dates that lie 1024 weeks or more before today on by 1024 weeks (GPS week rollover of old "
                     "receivers) in the NMEA, mark, KML, PLT and GPX files; the track text keeps them as given");
}

void addSplittingOptions(CLI::App &command, ExportChoices &choices, SplittingUse use)
{
    // Only the help text depends on use; the options and their checks are the same.
    const bool files = use == SplittingUse::filesAndFigures;
    command
        .add_option("--trips", choices.trips,
                    std::string(files
                                    ? "start a new trip after a gap longer than GAP: in the figures and the map "
                                      "page, as a new track in KML and GPX, and as a break in the PLT file's one track"
                                    : "start a new trip after a gap longer than GAP") +
                        "; GAP like 45s, 90m, 1.5h, 1h30m or 2d (a bare number counts as minutes)")
        ->type_name("GAP")
        ->check(CLI::Validator(
            [](std::string &value) {
                // CLI11 takes an empty string as valid. Any text that parseDuration turns into a
                // positive gap, e.g. "1h30m", passes, and anything else gets the message.
                return client::parseDuration(value) > 0
                           ? std::string()
                           : "'" + value +
                                 "' is no duration: give a number with s, m, h or d, like 45s, 90m, 1.5h or 1h30m "
                                 "(at most 366 days)";
            },
            ""));
    command.add_flag("--days", choices.days,
                     files ? "start a new trip at each local midnight: in the figures and the map page, and as a "
                             "new track in KML and GPX, and as a break in the PLT file's one track"
                           : "start a new trip at each local midnight");
    command
        .add_option("--tz", choices.timeZone,
                    files ? "the time zone of --days and of the figures' times, like Europe/Berlin (default: the "
                            "system's)"
                          : "the time zone of --days and of the times in the table, like Europe/Berlin (default: the "
                            "system's)")
        ->type_name("ZONE")
        ->check(CLI::Validator([](std::string &value) { return timeZoneProblem(value); }, ""));
}

ExportResult exportReadout(RunContext &context, client::Readout &readout, const ExportChoices &choices,
                           const std::string &afterwards, const std::string &whatIsKept)
{
    ExportResult result;
    const client::ReadoutFiles &files = readout.files();
    // Trips, figures and the map page split days in the same zone as GPSBabel.
    if (!choices.timeZone.empty()) setTimeZoneOfStartedPrograms(choices.timeZone);
    client::ConversionOutcome outcome;
    context.runWork([&] { outcome = readout.convert(); }, [] {}, afterwards);
    if (!outcome.ok()) {
        using Failure = client::ConversionOutcome::Failure;
        // The exit code is the value context.fail returns. The message tells a missing track text
        // apart from a mark file or an NMEA file that cannot be written.
        result.exitCode =
            outcome.failure == Failure::trackTextMissing
                ? context.fail("the track text " + outcome.failedPath + " is missing, so nothing could be converted." +
                               whatIsKept)
                : context.fail(std::string(outcome.failure == Failure::markFileNotWritable
                                               ? "cannot write the mark file "
                                               : "cannot write the NMEA file ") +
                               outcome.failedPath + ": check the folder's permissions and free space." + whatIsKept);
        return result;
    }
    result.converted = true;
    result.records = readout.records();
    std::vector<std::string> made;
    bool allMade = true;
    const bool exportsWanted = client::anyGpsBabelFormat(choices);
    tellWeekRollover(context, readout, choices);
    // GPSBabel runs only when the readout names it as the next step; otherwise allMade stays true
    // and made stays empty.
    if (readout.next() == client::ReadoutStep::gpsBabel) allMade = runGpsBabel(context, readout, made);
    // The count of records with a mark is outcome.markedLines divided by 2.
    std::printf("%s %zu records (%zu with a mark) into %s\n", choices.verb, result.records, outcome.markedLines / 2,
                files.folder.c_str());
    showFile(files.trackText);
    showFile(files.nmea);
    if (!outcome.markFiles.empty()) {
        // One file for each run of a mark: a mark that came back is numbered -2, -3, ...
        uintmax_t total = 0;
        for (const auto &m : outcome.markFiles) {
            std::error_code ec;
            total += fs::file_size(m, ec);
        }
        std::printf("  %-28s %zu mark files, %s together\n", "wayfolk(TAG<mark>)[-N].nmea", outcome.markFiles.size(),
                    byteSize(total).c_str());
    }
    for (const auto &path : made) showFile(path);
    // A map page that cannot be made sets the result to failed, but the table and the memory
    // report still follow.
    if (readout.next() == client::ReadoutStep::mapPage && !writeMap(context, readout, afterwards)) allMade = false;
    // These notes explain, for an empty log, why the formats or the map that were asked for were
    // not made.
    if (result.records == 0 && exportsWanted)
        std::printf("The log holds no records: no KML, PLT or GPX file was made.\n");
    if (result.records == 0 && choices.map) std::printf("The log holds no records: no map page was made.\n");
    // The table of trips is printed only for a log with records.
    if (result.records > 0) showStatistics(context, readout, afterwards);
    // The logger's memory is reported only when the readout names that step next.
    if (readout.next() == client::ReadoutStep::logMemory) {
        client::LogMemoryOutcome memory;
        // A download reads the logger's interval here: on a worker, so that Ctrl-C ends it at once.
        context.runWork([&] { memory = readout.reportLogMemory(); }, [] {}, afterwards);
        for (const std::string &line : logMemoryLines(memory)) std::printf("%s\n", line.c_str());
    }
    // Any GPSBabel or map failure, already told, makes the exit code kExitFailed, even though
    // converted shows the records are safe.
    result.exitCode = allMade ? kExitOk : kExitFailed;
    return result;
}

}  // namespace trk7700::cli
