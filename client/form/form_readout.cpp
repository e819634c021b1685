#include "form_readout.h"

#include "form_model_parts.h"
#include "form_figures_words.h"
#include "form_memory_words.h"

#include "system/user_system.h"

#include "binding/result_meaning.h"
#include "binding/result_text.h"
#include "readout/broken_readout.h"
#include "readout/readout_progress.h"
#include "settings/settings_fields.h"
#include "folder/readout_folder.h"
#include "system/program_runner.h"
#include "gpsbabel/gpsbabel_files.h"
#include "gpsbabel/gpsbabel_run.h"
#include "track/track_records.h"
#include "system/calendar.h"
#include "system/file_ops.h"
#include "readout/readout.h"
#include "history/readout_history.h"
#include "figures/map_page.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <type_traits>
#include <utility>

namespace trk7700::form {

using client::ConversionOutcome;
using client::ReadoutFiles;

namespace {
// How a second run learns who holds the folder.
constexpr const char *kProgramName = "Wayfolk-Tool";
}  // namespace

ReadoutCommands::ReadoutCommands(CommandContext &context, ConnectionCommands &connection)
    : context_(context), connection_(connection), programRunner_(&client::waitingProgramRunner())
{
}

void ReadoutCommands::setProgramRunner(client::ProgramRunner &runner) { programRunner_ = &runner; }

ReadoutFiles ReadoutCommands::filesNow() const
{
    const bool dated = context_.view.option(ExportOption::dateInName) == CheckState::checked;
    return client::readoutFiles(context_.view.folder, dated ? context_.view.dateStamp : std::string());
}

namespace {

// The download as the window shows it: the watcher says where it stands, the
// clock runs from the click.
struct DownloadWatch {
    explicit DownloadWatch(const ReadoutFiles &files) : watcher(files) {}
    client::DownloadWatcher watcher;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

}  // namespace

// The readout. Its files are fixed here: a folder or date option changed
// meanwhile must not send the conversion to other files than the library
// writes. The library writes the text under a staging name, so that an empty
// logger cannot replace a track.
void ReadoutCommands::readout()
{
    const size_t first = context_.view.folder.find_first_not_of(" \t");
    if (first == std::string::npos) {
        // Without a folder the library would write into the current directory.
        context_.message({TextId::folderMissing, {}, {}});
        return;
    }
    if (!settleMissingGpsBabel(true)) return;
    context_.view.dateStamp = client::makeDateStampNow();
    const ReadoutFiles files = filesNow();
    context_.view.mapPage.clear();  // offered again once this readout made its page
    // One run at a time into a folder, refused before the logger is touched.
    auto lock = makeAndLockFolder(files.folder);
    if (!lock) return;
    auto watch = std::make_shared<DownloadWatch>(files);
    readoutStart_ = std::chrono::steady_clock::now();
    context_.setBar(Bar::percent, 0);
    readoutRunning = true;
    downloading = true;
    stagedText = client::stagedTrackText(files);
    // Closing the window meanwhile lets the readout end with its conversion,
    // so that the folder never holds a new text beside older NMEA and GPX files.
    context_.runner.finishEvenWhenClosing();
    const int32_t port = connection_.comPort;
    context_.call<LinkCall>(
        TextId::waitingForLogger, [this, port, path = *stagedText] { return context_.library.dumpDb(port, path); },
        [this, files, lock, startedAt = std::time(nullptr)](const LinkCall &call) {
            downloading = false;
            stagedText.reset();
            context_.setBar(Bar::hidden);
            if (call.result == return_dump_db_successful) {
                readoutStep(std::make_shared<ReadoutRun>(files, readoutOptions(true), lock));
                return;
            }
            // A failed download leaves the earlier files as they were.
            client::discardStagedTrackText(files);
            readoutStart_.reset();
            if (!call.made()) return;
            // What arrived holds the newest records: kept under a name of its own.
            const client::KeptPart part = client::keepBrokenOffPart(files.folder, startedAt);
            // A file the library could not make in the folder is the folder's fault, not the connection's.
            std::string details = client::resultMeaning(call.result) == client::ResultMeaning::fileFault
                                      ? text(TextId::readoutFailedFolder, {files.folder})
                                      : text(TextId::readoutFailed);
            if (part.records > 0)
                details +=
                    "\n\n" + (part.path.empty()
                                  ? text(TextId::brokenOffPartNotKept, {std::to_string(part.records), part.error})
                                  : text(TextId::brokenOffPartKept, {std::to_string(part.records), part.path}));
            context_.message({TextId::libraryResult, {resultName(call.result)}, details});
            connection_.finishDeviceCommand(call.result, {});
            // The part can become files now, without a shell; Enter says yes, as nothing is replaced.
            if (part.records == 0 || part.path.empty() || !convertBrokenOffPart || context_.runner.closing()) return;
            const Message question{TextId::brokenOffConvertQuestion, {std::to_string(part.records), files.folder}, {}};
            if (context_.host.ask(question, Answer::yes) == Answer::yes) convertBrokenOffPart(part.path);
        },
        [this, watch] {
            using client::DownloadPhase;
            const auto seen = watch->watcher.look(secondsSince(watch->start));
            const std::string since = duration(seen.elapsedSeconds);
            switch (seen.phase) {
            case DownloadPhase::waitingForLogger:
                context_.setBar(Bar::percent, 0);
                context_.setStatus(text(TextId::waitingForLogger, {since}));
                break;
            case DownloadPhase::receiving:
            case DownloadPhase::ordering:
                context_.setBar(Bar::percent, seen.percent,
                                text(TextId::progressBar, {megabytes(seen.bytes), megabytes(client::kLogImageBytes)}));
                if (seen.phase == DownloadPhase::ordering)
                    context_.setStatus(text(TextId::orderingRecords, {since}));
                else if (seen.secondsLeft < 0)
                    context_.setStatus(text(TextId::readingLog, {since}));
                else
                    context_.setStatus(text(TextId::readingLogLeft, {since, duration(seen.secondsLeft)}));
                break;
            case DownloadPhase::writingText:
                context_.setBar(Bar::percent, 100);
                context_.setStatus(text(TextId::writingText, {since}));
                break;
            }
        });
}

// A readout as the window runs it: the sequence, and what the status line
// says of its steps once it is through.
struct ReadoutCommands::ReadoutRun {
    ReadoutRun(const ReadoutFiles &files, client::ReadoutOptions options, std::shared_ptr<client::FolderLock> lock)
        : readout(files, std::move(options)), lock(std::move(lock))
    {
    }
    client::Readout readout;
    std::shared_ptr<client::FolderLock> lock;  // given up when the run's last step is through
    std::string gpsBabel;                      // of GPSBabel's files
    std::string map;                           // of the map page
    // The log memory's fill and forecast, after a readout of the logger.
    std::optional<client::LogMemoryOutcome> memory;
};

// Konvertieren: the track text in the folder made into the files again, as
// after a readout, but not kept in the history.
void ReadoutCommands::convert(const ReadoutFiles &files)
{
    if (!settleMissingGpsBabel(false)) return;
    // Without its folder there is no text to convert, as the step tells.
    std::error_code ec;
    std::shared_ptr<client::FolderLock> lock;
    if (std::filesystem::is_directory(files.folder, ec) && !(lock = lockFolder(files.folder))) return;
    readoutStep(std::make_shared<ReadoutRun>(files, readoutOptions(false), std::move(lock)));
}

// The library makes only the last folder of the path: the whole path is made here first.
std::shared_ptr<client::FolderLock> ReadoutCommands::makeAndLockFolder(const std::string &folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        context_.message({TextId::folderCannotBeMade, {folder}, {}});
        return nullptr;
    }
    return lockFolder(folder);
}

std::shared_ptr<client::FolderLock> ReadoutCommands::lockFolder(const std::string &folder)
{
    // The window's own run that still holds the folder (a broken-off readout
    // whose part is made into files now) shares its lock.
    const std::string lockFile = client::folderLockFile(folder);
    if (auto held = heldLock_.lock(); held && heldLockFile_ == lockFile) return held;
    auto lock = std::make_shared<client::FolderLock>(client::FolderLock::take(lockFile, kProgramName));
    switch (lock->outcome()) {
    case client::FolderLock::Outcome::held:
        heldLock_ = lock;
        heldLockFile_ = lockFile;
        return lock;
    case client::FolderLock::Outcome::inUse: {
        const auto &holder = lock->holder();
        context_.message({TextId::folderInUse,
                          {folder, holder ? text(TextId::folderHolder, {holder->program, std::to_string(holder->pid)})
                                          : std::string()},
                          {}});
        return nullptr;
    }
    case client::FolderLock::Outcome::cannotLock:
        context_.message({TextId::folderNotWritable, {folder, lock->error()}, {}});
        return nullptr;
    }
    return nullptr;
}

void ReadoutCommands::convertFrom(const ReadoutFiles &files, TextId notStaged, const std::string &source,
                                  std::function<std::string(const std::string &staged)> stage)
{
    if (!settleMissingGpsBabel(false)) return;
    auto lock = makeAndLockFolder(files.folder);
    if (!lock) return;
    readoutStart_.reset();
    context_.call<std::string>(
        TextId::stagingText,
        [stage = std::move(stage), staged = client::stagedTrackText(files)] { return stage(staged); },
        [this, files, notStaged, source, lock](const std::string &error) {
            if (!error.empty()) {
                client::discardStagedTrackText(files);
                context_.message({notStaged, {source, error}, {}});
                return;
            }
            client::ReadoutOptions options = readoutOptions(false);
            options.textStaged = true;
            readoutStep(std::make_shared<ReadoutRun>(files, std::move(options), lock));
        });
}

namespace {

std::string whereToGetGpsBabel()
{
    return client::gpsBabelSource() == client::GpsBabelSource::package
               ? text(TextId::gpsBabelFromPackage, {client::kGpsBabelPackage})
               : text(TextId::gpsBabelFromDownloadPage);
}

}  // namespace

// Minutes of reading must not end in a message that GPSBabel is missing: it
// is asked before, and the answer holds for this command alone.
bool ReadoutCommands::settleMissingGpsBabel(bool readingLogger)
{
    formatsWithoutGpsBabel_.clear();
    const client::ExportOptions formats = readoutOptions(false).formats;
    if (!client::anyGpsBabelFormat(formats) || client::gpsBabelFound()) return true;
    const std::string shown = client::shownFormats(client::exportTargets(ReadoutFiles{}, formats));
    const Message question{TextId::gpsBabelMissingQuestion,
                           {client::kGpsBabelProgram, shown, readingLogger ? "auslesen" : "umwandeln"},
                           whereToGetGpsBabel() + "\n\n" + text(TextId::gpsBabelMissingChoices, {shown})};
    context_.changed();
    if (context_.host.ask(question, Answer::no) != Answer::yes) {
        context_.setStatus(
            text(readingLogger ? TextId::readoutCancelledForGpsBabel : TextId::convertCancelledForGpsBabel, {shown}));
        return false;
    }
    formatsWithoutGpsBabel_ = shown;
    return true;
}

client::ReadoutOptions ReadoutCommands::readoutOptions(bool fromLogger) const
{
    client::ReadoutOptions options;
    const auto checked = [this](ExportOption option) { return context_.view.option(option) == CheckState::checked; };
    options.formats.kml = checked(ExportOption::kml);
    options.formats.plt = checked(ExportOption::plt);
    options.formats.gpx = checked(ExportOption::gpx);
    options.formats.dateInName = checked(ExportOption::dateInName);
    options.formats.perMark = checked(ExportOption::perMark);
    if (!formatsWithoutGpsBabel_.empty()) options.formats.kml = options.formats.plt = options.formats.gpx = false;
    options.rollover = client::RolloverDates::ask;
    options.mapPage = true;
    options.textStaged = fromLogger;
    options.keepUnplacedText = true;
    options.fromLogger = fromLogger;
    // The memory's forecast goes by the settings read at connect.
    options.logMemory = fromLogger;
    options.loggingSettings = [settings = connection_.settings] { return settings; };
    options.programs = programRunner_;
    // The history keeps readouts per logger: by the serial number read at
    // connect, or read now when that failed; under 0 when it is not to be had.
    if (connection_.serial) {
        options.serialNumber = *connection_.serial;
    } else {
        options.serialNumber = client::SerialReader([this, port = connection_.comPort]() -> std::optional<uint32_t> {
            int32_t read = 0;
            std::string firmware;
            const LinkCall information = context_.library.readDeviceInformation(port, read, firmware);
            if (information.result != return_read_device_information_successful) return std::nullopt;
            return static_cast<uint32_t>(read);
        });
    }
    return options;
}

// The readout's next step: the disk's and GPSBabel's on the worker, the
// question here; each outcome put into words before the step after it.
void ReadoutCommands::readoutStep(const std::shared_ptr<ReadoutRun> &run)
{
    client::Readout &readout = run->readout;
    using Step = client::ReadoutStep;
    switch (readout.next()) {
    case Step::placeText:
        if (!textPlaced(readout.placeText(), readout.files())) return;
        break;
    case Step::convert:
        if (!context_.runner.closing()) context_.setBar(Bar::busy);
        context_.call<ConversionOutcome>(
            TextId::writingNmea, [run] { return run->readout.convert(); },
            [this, run](const ConversionOutcome &outcome) {
                context_.setBar(Bar::hidden);
                if (converted(outcome)) readoutStep(run);
            });
        return;
    case Step::askRollover: askRollover(readout); break;
    case Step::gpsBabel: makeGpsBabelFiles(run); return;
    case Step::mapPage: run->map = mapPageWords(readout.writeMapPage(), readout.files()); break;
    case Step::logMemory: run->memory = readout.reportLogMemory(); break;
    case Step::history: keepInHistory(run); return;
    case Step::done: readoutDone(withMapPage(readoutStatus(*run), run->map)); return;
    }
    readoutStep(run);
}

// False when there is nothing to convert (told).
bool ReadoutCommands::textPlaced(const client::PlacedText &placed, const ReadoutFiles &files)
{
    switch (placed.outcome) {
    case client::StagedTextOutcome::placed: return true;
    case client::StagedTextOutcome::emptyKeptEarlier: {
        readoutStart_.reset();
        connection_.readoutSinceConnect = connection_.connected;
        const std::string kept = text(TextId::emptyLoggerKeptFiles);
        context_.setStatus(kept);
        context_.message({TextId::emptyLoggerKept, {kept}, {}});
        return false;
    }
    case client::StagedTextOutcome::cannotPlace:
        readoutStart_.reset();
        context_.message({TextId::cannotPlaceText, {placed.error, client::stagedTrackText(files)}, {}});
        return false;
    }
    return false;
}

// False when the NMEA or mark files could not be made (told in a box).
bool ReadoutCommands::converted(const ConversionOutcome &outcome)
{
    using Failure = ConversionOutcome::Failure;
    switch (outcome.failure) {
    case Failure::none: return true;
    case Failure::trackTextMissing:
        readoutStart_.reset();
        context_.message({TextId::trackTextMissing, {outcome.failedPath}, {}});
        return false;
    case Failure::nmeaNotWritable:
    case Failure::markFileNotWritable:
        readoutStart_.reset();
        context_.message({TextId::fileNotWritable, {outcome.failedPath}, {}});
        return false;
    }
    return false;
}

namespace {

std::string germanDate(int64_t day)
{
    const client::CivilDate date = client::civilFromDays(day);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%02u.%02u.%04d", date.day, date.month, date.year);
    return shown;
}

}  // namespace

// Dates 1024 weeks early are corrected on request before GPSBabel reads the
// NMEA file; a close that was asked for is not held up by the question.
void ReadoutCommands::askRollover(client::Readout &readout)
{
    if (context_.runner.closing()) {
        readout.answerRollover(false);
        return;
    }
    context_.changed();
    const Message question{
        TextId::rolloverQuestion, {germanDate(readout.conversion().newestDay)}, text(TextId::rolloverQuestionDetails)};
    readout.answerRollover(context_.host.ask(question, Answer::no) == Answer::yes);
}

namespace {

// "KML, PLT, GPX": the formats of the outcomes as the window names them.
std::string shownFormats(const std::vector<client::GpsBabelOutcome> &outcomes)
{
    std::vector<client::ExportTarget> targets;
    for (const auto &o : outcomes) targets.push_back(o.target);
    return client::shownFormats(targets);
}

std::string fileName(const std::string &path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

// GPSBabel's files, the same as the command line's, made on the worker and
// checked: the window says what it makes while it runs, then what was made
// and what failed.
void ReadoutCommands::makeGpsBabelFiles(const std::shared_ptr<ReadoutRun> &run)
{
    const std::string shown = client::shownFormats(run->readout.gpsBabelTargets());
    if (!context_.runner.closing()) context_.setBar(Bar::busy);
    context_.call<client::GpsBabelReport>(
        text(TextId::startingGpsBabel, {shown}), [run] { return run->readout.makeGpsBabelFiles(); },
        [this, run, shown](const client::GpsBabelReport &report) {
            context_.setBar(Bar::hidden);
            run->gpsBabel = gpsBabelWords(report, shown);
            readoutStep(run);
        });
}

// What the status line says of GPSBabel's files; each failure is also told in a box.
std::string ReadoutCommands::gpsBabelWords(const client::GpsBabelReport &report, const std::string &formats)
{
    using Kind = client::GpsBabelOutcome::Kind;
    std::vector<std::string> words;
    const bool tell = !context_.runner.closing();
    if (!report.inputError.empty()) {
        if (tell) context_.message({TextId::gpsBabelInputFailed, {report.inputError}, {}});
        return text(TextId::gpsBabelNothingMade);
    }
    if (report.leftOut > 0)
        words.push_back(text(TextId::recordsLeftOut, {std::to_string(report.leftOut),
                                                      std::to_string(report.records + report.leftOut), formats}));
    // No record can be a position: GPSBabel had nothing to make its files of.
    if (report.outcomes.empty()) words.push_back(text(TextId::gpsBabelNothingMade));
    std::vector<client::GpsBabelOutcome> made, failed;
    for (const auto &o : report.outcomes) (o.kind == Kind::made ? made : failed).push_back(o);
    if (!made.empty()) words.push_back(text(TextId::gpsBabelMade, {shownFormats(made)}));
    if (!failed.empty()) words.push_back(text(TextId::gpsBabelNotMade, {shownFormats(failed)}));
    if (!report.waypointsError.empty()) words.push_back(text(TextId::marksNotWaypoints, {report.waypointsError}));
    if (tell) {
        if (report.cannotStart())
            context_.message({TextId::gpsBabelCannotStart, {client::kGpsBabelProgram, whereToGetGpsBabel()}, {}});
        for (const auto &o : failed) {
            if (o.kind == Kind::cannotStart) continue;
            const std::string name = fileName(o.target.output);
            if (o.kind == Kind::cut) {
                context_.message({TextId::gpsBabelCut, {name}, {}});
                continue;
            }
            const std::string why =
                o.status < 0 || !o.error.empty() ? o.error : text(TextId::exitStatus, {std::to_string(o.status)});
            context_.message({TextId::gpsBabelFailed, {name, why}, o.diagnostics});
        }
    }
    std::string joined;
    for (const auto &w : words) joined += (joined.empty() ? "" : " · ") + w;
    return joined;
}

// The map page of the whole log beside the files, with the trips, points and
// distance: what the status line says of it. A page that cannot be written is
// told there, the readout still being complete.
std::string ReadoutCommands::mapPageWords(const client::MapPageOutcome &page, const ReadoutFiles &files)
{
    if (!page.written) return text(TextId::mapPageNotWritten, {fileName(page.path), page.error});
    context_.view.mapPage = page.path;
    std::string summaryError;
    const std::string summary = readoutSummaryWords(files, {}, summaryError);
    const std::string written = text(TextId::mapPageWritten, {fileName(page.path)});
    return summary.empty() ? written : summary + " · " + written;
}

// The status line after the files: the points, the corrected dates and
// GPSBabel's files. The readout's clock stops here.
std::string ReadoutCommands::readoutStatus(const ReadoutRun &run)
{
    const ConversionOutcome &outcome = run.readout.conversion();
    const std::string points = std::to_string(outcome.sentenceLines / 2);
    std::string status = (readoutStart_ ? text(TextId::pointsReadIn, {points, duration(secondsSince(*readoutStart_))})
                                        : text(TextId::pointsRead, {points}));
    for (const std::string &part :
         {outcome.correctedRecords > 0 ? text(TextId::rolloverCorrected, {std::to_string(outcome.correctedRecords)})
                                       : std::string(),
          outcome.markFiles.empty() ? std::string()
                                    : text(TextId::markFilesMade, {std::to_string(outcome.markFiles.size())}),
          run.gpsBabel,
          formatsWithoutGpsBabel_.empty() ? std::string() : text(TextId::gpsBabelSkipped, {formatsWithoutGpsBabel_}),
          run.memory ? memoryWords(*run.memory) : std::string()})
        if (!part.empty()) status += " · " + part;
    readoutStart_.reset();
    return status;
}

// The map page ends the line: "Karte" beside it opens it.
std::string ReadoutCommands::withMapPage(const std::string &line, const std::string &map)
{
    return map.empty() ? line : line + " · " + map;
}

// The readout's copy in the history, then "Fertig ausgelesen".
void ReadoutCommands::keepInHistory(const std::shared_ptr<ReadoutRun> &run)
{
    const std::string status = readoutStatus(*run);
    context_.call<client::HistoryOutcome>(
        TextId::keepingInHistory, [run] { return run->readout.keepInHistory(); },
        [this, run, status](const client::HistoryOutcome &kept) {
            if (!kept.kept()) {
                if (!context_.runner.closing())
                    context_.message({TextId::historyNotKept, {client::historyFolder(), kept.error}, {}});
                if (const auto warning = memoryWarning(run->memory, nullptr); warning && !context_.runner.closing())
                    context_.message(*warning);
                // The erase question then warns as after no readout.
                readoutDone(withMapPage(status + " · " + text(TextId::historyNotKeptShort), run->map), false);
                return;
            }
            // A memory nearly full or records lost: what happened and what to do.
            if (const auto warning = memoryWarning(run->memory, &kept.comparison);
                warning && !context_.runner.closing())
                context_.message(*warning);
            readoutDone(
                withMapPage(status + " · " + text(TextId::keptInHistory, {kept.entry}) +
                                (kept.serialUnknown ? " " + text(TextId::serialUnknownInHistory) : std::string()) +
                                " · " + comparisonWords(kept.comparison),
                            run->map));
        });
}

void ReadoutCommands::readoutDone(const std::string &status, bool safe)
{
    // The readout of the connected logger is complete (not a conversion run on
    // its own); the erase question warns unless its records are safe too.
    if (readoutRunning) connection_.readoutSinceConnect = safe && connection_.connected;
    context_.setStatus(status);
    // A close that was asked for is not held up by a box nobody waits for.
    if (!context_.runner.closing()) context_.message({TextId::readoutDone, {}, context_.view.status, true});
}

void ReadoutCommands::openMapPage()
{
    if (context_.view.mapPage.empty()) return;
    if (!context_.host.openUrl(context_.view.mapPage)) mapPageNotOpened(context_.view.mapPage);
}

void ReadoutCommands::mapPageNotOpened(const std::string &page)
{
    const std::string words = text(TextId::mapPageCannotOpen, {page});
    context_.setStatus(words);
    context_.message({TextId::mapPageCannotOpen, {page}, {}});
}

}  // namespace trk7700::form
