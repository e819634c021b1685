#include "gpsbabel/gpsbabel_files.h"

#include "system/file_ops.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <thread>

namespace trk7700::client {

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
    return known == nullptr ? std::size(kExportFormats) : static_cast<size_t>(known - kExportFormats);
}

}  // namespace

GpsBabelReport makeGpsBabelFiles(const ReadoutFiles &files, const GpsBabelChoices &choices, const ProgramWatch &watch,
                                 ProgramRunner &runner)
{
    GpsBabelReport report;
    if (!anyGpsBabelFormat(choices.formats)) return report;
    // Everything GPSBabel reads and writes lies in a folder of this run that
    // nobody else can enter, removed with all in it however the step ends.
    const std::string folder = makePrivateFolderIn(files.folder, gpsBabelFolderPrefix(files), report.inputError);
    if (folder.empty()) return report;
    struct Cleanup {
        const std::string &folder;
        ~Cleanup() { removePrivateFolder(folder); }
    } cleanup{folder};
    GpsBabelInputNeeds needs;
    needs.tracks = needs.whole = false;
    for (const auto &target : exportTargets(files, choices.formats)) {
        const ExportFormat *format = exportFormat(target.format);
        (format != nullptr && format->oneTrack ? needs.whole : needs.tracks) = true;
    }
    // The runs go side by side, each waited for on a thread of its own but
    // the last; every thread is joined, however the step ends.
    // Deques: a thread's run and outcomes stay where they are while more are added.
    std::deque<std::vector<GpsBabelOutcome>> results;
    auto runOne = [&watch, &runner](const GpsBabelRun &run, size_t expectedPoints,
                                    std::vector<GpsBabelOutcome> &outcomes) {
        pid_t started = 0;
        outcomes = runGpsBabelChecked(
            run, expectedPoints,
            [&](pid_t pid) {
                started = pid;
                if (watch.started) watch.started(pid);
            },
            runner);
        if (started != 0 && watch.ended) watch.ended(started);
    };
    std::deque<GpsBabelRun> runs;
    struct Joiner {
        std::vector<std::thread> threads;
        ~Joiner()
        {
            for (auto &t : threads)
                if (t.joinable()) t.join();
        }
    } sideBySide;
    auto startBeside = [&](GpsBabelRun run, size_t expectedPoints) {
        runs.push_back(std::move(run));
        results.emplace_back();
        std::function<void()> work = [&runOne, &run = runs.back(), expectedPoints, &out = results.back()] {
            runOne(run, expectedPoints, out);
        };
        sideBySide.threads.push_back(watch.startThread ? watch.startThread(std::move(work))
                                                       : std::thread(std::move(work)));
    };
    // The NMEA file vouched for whole: its one-track run needs nothing more.
    const bool oneTrackAtOnce = needs.whole && choices.wholeNmeaRecords && *choices.wholeNmeaRecords > 0;
    if (oneTrackAtOnce) {
        std::error_code ec;
        GpsBabelInput whole;
        whole.folder = folder;
        whole.whole = std::filesystem::absolute(files.nmea, ec).string();
        ExportOptions oneTrack = choices.formats;
        oneTrack.kml = oneTrack.gpx = false;
        for (GpsBabelRun &run : exportRuns(files, oneTrack, whole))
            startBeside(std::move(run), *choices.wholeNmeaRecords);
        needs.whole = false;
    }
    // The formats of more than one track carry the marks as waypoints.
    if (needs.tracks) needs.waypoints = markWaypoints(files.trackText, report.waypointsError, choices.rolloverToday);
    const GpsBabelInput input = prepareGpsBabelInput(files, choices.splitting, folder, needs);
    report.records = input.records;
    report.leftOut = input.leftOut;
    if (!input.ok()) report.inputError = input.error;
    std::vector<GpsBabelOutcome> lastOutcomes;
    if (input.ok() && input.records > 0) {
        ExportOptions rest = choices.formats;
        if (oneTrackAtOnce) rest.plt = false;
        auto lastRuns = exportRuns(files, rest, input);
        for (size_t i = 1; i < lastRuns.size(); ++i) startBeside(std::move(lastRuns[i]), input.records);
        if (!lastRuns.empty()) runOne(lastRuns.front(), input.records, lastOutcomes);
    }
    // A run started at once is told also when the GPX input could not be made.
    for (auto &t : sideBySide.threads) t.join();
    results.push_back(std::move(lastOutcomes));
    for (auto &outcomes : results) report.outcomes.insert(report.outcomes.end(), outcomes.begin(), outcomes.end());
    std::stable_sort(report.outcomes.begin(), report.outcomes.end(),
                     [](const GpsBabelOutcome &a, const GpsBabelOutcome &b) {
                         return tablePlace(a.target.format) < tablePlace(b.target.format);
                     });
    return report;
}

}  // namespace trk7700::client
