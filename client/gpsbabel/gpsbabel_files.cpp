/*
 * Runs the GPSBabel step of a readout. prepareGpsBabelInput makes a private folder and GPSBabel's
 * input in it. makeGpsBabelFiles takes that input, or makes it, and runs each of exportRuns' runs
 * side by side. It gathers their outcomes into one report in the format table's order.
 * PreparedGpsBabelInput owns the folder: a move hands it over by clearing the source's folder, and
 * its destructor removes a folder it still holds.
 */
#include "gpsbabel/gpsbabel_files.h"

#include "system/file_ops.h"

#include <algorithm>
#include <thread>

namespace trk7700::client {

// An empty ReadoutFiles is enough here: only whether any target comes back matters, not its paths.
bool anyGpsBabelFormat(const ExportOptions &formats) { return !exportTargets(ReadoutFiles{}, formats).empty(); }

std::string shownFormats(const std::vector<ExportTarget> &targets)
{
    std::string shown;
    for (const auto &target : targets)
        if (const ExportFormat *format = exportFormat(target.format))
            shown += (shown.empty() ? "" : ", ") + std::string(format->shownName);
    return shown;
}

bool GpsBabelReport::allMade() const
{
    // With no outcomes and no input error this is true, as when no format was checked.
    return inputError.empty() && std::all_of(outcomes.begin(), outcomes.end(), [](const GpsBabelOutcome &o) {
               return o.kind == GpsBabelOutcome::Kind::made;
           });
}

bool GpsBabelReport::cannotStart() const
{
    return std::any_of(outcomes.begin(), outcomes.end(),
                       [](const GpsBabelOutcome &o) { return o.kind == GpsBabelOutcome::Kind::cannotStart; });
}

std::vector<std::string> GpsBabelReport::made() const
{
    std::vector<std::string> paths;
    for (const auto &o : outcomes)
        if (o.kind == GpsBabelOutcome::Kind::made) paths.push_back(o.target.output);
    return paths;
}

namespace {

// The table's place of a format, for putting outcomes in its order.
size_t tablePlace(const std::string &format)
{
    const ExportFormat *known = exportFormat(format);
    // The pointer difference is the entry's index (gpx gives 2); an unknown format gets 3, one
    // past the table, so it sorts behind all known ones.
    return known == nullptr ? std::size(kExportFormats) : static_cast<size_t>(known - kExportFormats);
}

}  // namespace

PreparedGpsBabelInput::PreparedGpsBabelInput(PreparedGpsBabelInput &&other) noexcept
    : input(std::move(other.input)), inputError(std::move(other.inputError)),
      waypointsError(std::move(other.waypointsError))
{
    // Without this the moved-from object's destructor would remove the folder this one now owns.
    other.input.folder.clear();
}

PreparedGpsBabelInput &PreparedGpsBabelInput::operator=(PreparedGpsBabelInput &&other) noexcept
{
    if (this != &other) {
        // The folder held until now has no other owner, so it goes before the other's is taken.
        if (!input.folder.empty()) removePrivateFolder(input.folder);
        input = std::move(other.input);
        inputError = std::move(other.inputError);
        waypointsError = std::move(other.waypointsError);
        other.input.folder.clear();
    }
    return *this;
}

PreparedGpsBabelInput::~PreparedGpsBabelInput()
{
    if (!input.folder.empty()) removePrivateFolder(input.folder);
}

PreparedGpsBabelInput prepareGpsBabelInput(const ReadoutFiles &files, const GpsBabelChoices &choices)
{
    PreparedGpsBabelInput prepared;
    // Everything GPSBabel reads and writes lies in a folder of this run that
    // nobody else can enter, removed with all in it however the step ends.
    const std::string folder = makePrivateFolderIn(files.folder, gpsBabelFolderPrefix(files), prepared.inputError);
    // With no folder nothing else is prepared, and makeGpsBabelFiles then runs nothing.
    if (folder.empty()) return prepared;
    // KML and GPX carry the marks as waypoints.
    GpsBabelInputNeeds needs;
    needs.everyValue = choices.formats.gpx;
    needs.positions = choices.formats.kml || choices.formats.plt;
    if (choices.formats.kml || choices.formats.gpx)
        needs.waypoints = markWaypoints(files.trackText, prepared.waypointsError, choices.rolloverToday);
    // The folder is stored on the returned input so that this object's destructor removes it.
    prepared.input = prepareGpsBabelInput(files, choices.splitting, folder, needs, choices.rolloverToday);
    prepared.input.folder = folder;
    if (!prepared.input.ok()) prepared.inputError = prepared.input.error;
    return prepared;
}

GpsBabelReport makeGpsBabelFiles(const ReadoutFiles &files, const GpsBabelChoices &choices, const ProgramWatch &watch,
                                 ProgramRunner &runner, PreparedGpsBabelInput prepared)
{
    GpsBabelReport report;
    if (!anyGpsBabelFormat(choices.formats)) return report;
    // Only an input never prepared is made here; one that failed keeps its error and is not tried
    // again.
    if (!prepared.made()) prepared = prepareGpsBabelInput(files, choices);
    report.inputError = prepared.inputError;
    report.waypointsError = prepared.waypointsError;
    if (prepared.input.folder.empty()) return report;
    const GpsBabelInput &input = prepared.input;
    report.records = input.records;
    report.leftOut = input.leftOut;
    // With zero records outcomes stay empty.
    if (!input.ok() || input.records == 0) return report;
    const auto runs = exportRuns(files, choices.formats, input);
    std::vector<std::vector<GpsBabelOutcome>> results(runs.size());
    auto runOne = [&](size_t i) {
        // Stays 0 when no process started, so ended is only told of a pid that started was told
        // of.
        pid_t started = 0;
        results[i] = runGpsBabelChecked(
            runs[i], input.records,
            [&](pid_t pid) {
                started = pid;
                if (watch.started) watch.started(pid);
            },
            runner);
        if (started != 0 && watch.ended) watch.ended(started);
    };
    // The runs go side by side; every thread is joined, also when starting one fails.
    struct Joiner {
        std::vector<std::thread> threads;
        // A std::thread still joinable when destroyed ends the program.
        ~Joiner()
        {
            for (auto &t : threads)
                if (t.joinable()) t.join();
        }
    } sideBySide;
    // Run 0 goes on this thread, so a single run starts no thread; each thread writes only its own
    // slot of results, which needs no lock.
    for (size_t i = 1; i < runs.size(); ++i) {
        std::function<void()> work = [&runOne, i] { runOne(i); };
        sideBySide.threads.push_back(watch.startThread ? watch.startThread(std::move(work))
                                                       : std::thread(std::move(work)));
    }
    if (!runs.empty()) runOne(0);
    for (auto &t : sideBySide.threads) t.join();
    for (auto &outcomes : results) report.outcomes.insert(report.outcomes.end(), outcomes.begin(), outcomes.end());
    // Outcomes are regrouped by table place while each place keeps its run order: runs [gpx, kml]
    // and [ozi] give KML, PLT, GPX.
    std::stable_sort(report.outcomes.begin(), report.outcomes.end(),
                     [](const GpsBabelOutcome &a, const GpsBabelOutcome &b) {
                         return tablePlace(a.target.format) < tablePlace(b.target.format);
                     });
    return report;
}

}  // namespace trk7700::client
