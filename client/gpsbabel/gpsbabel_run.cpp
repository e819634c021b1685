#include "gpsbabel/gpsbabel_run.h"

#include "system/file_ops.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace trk7700::client {

const ExportFormat kExportFormats[3] = {
    {"kml", ",points=0,units=m,track=1,trackdata=0,lines=0", "KML", "--kml",
     "make Wayfolk.kml (Google Earth), the marks as waypoints", &ExportOptions::kml, &ReadoutFiles::kml},
    // pack: every trip into the one file, as a break in its one track.
    {"ozi", ",pack", "PLT", "--plt", "make Wayfolk.plt (Ozi Explorer)", &ExportOptions::plt, &ReadoutFiles::plt},
    {"gpx", "", "GPX", "--gpx", "make Wayfolk.gpx, the marks as waypoints", &ExportOptions::gpx, &ReadoutFiles::gpx},
};

const ExportFormat *exportFormat(const std::string &gpsBabelFormat)
{
    for (const ExportFormat &f : kExportFormats)
        if (gpsBabelFormat == f.gpsBabelFormat) return &f;
    return nullptr;
}

GpsBabelRun gpsBabelRun(const std::string &folder, const GpsBabelInputs &input,
                        const std::vector<ExportTarget> &outputs)
{
    GpsBabelRun run{folder, outputs, {"-p", "", "-w", "-t", "-i", input.format, "-f", input.file}};
    auto &arguments = run.arguments;
    arguments.insert(arguments.end(), input.filters.begin(), input.filters.end());
    // The outputs come last: runGpsBabelChecked puts their partial names there.
    for (const auto &output : outputs)
        arguments.insert(arguments.end(), {"-o", gpsBabelOutputFormat(output.format), "-F", output.output});
    return run;
}

std::string gpsBabelOutputFormat(const std::string &format)
{
    const ExportFormat *known = exportFormat(format);
    return known == nullptr ? format : format + known->gpsBabelOptions;
}

std::vector<ExportTarget> exportTargets(const ReadoutFiles &files, const ExportOptions &options)
{
    std::vector<ExportTarget> targets;
    for (const ExportFormat &f : kExportFormats)
        if (options.*f.chosen) targets.push_back({f.gpsBabelFormat, files.*f.file});
    return targets;
}

namespace {

std::string bareName(const std::string &path)
{
    const auto slash = path.find_last_of(std::string("/") + kFolderSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the completeness check needs of an output, read in blocks: a full
// log's GPX is far larger than the memory the run may take.
struct OutputScan {
    size_t lines = 0;  // line feeds
    bool holdsTrackPoint = false;
    bool empty = true;
    std::string tail;  // the file's last bytes
};

constexpr size_t kTailKept = 256;

// False when the path is no regular file or cannot be read.
bool scanRegularFile(const std::string &path, OutputScan &scan)
{
    std::FILE *file = openRegularForReading(path);
    if (file == nullptr) return false;
    static constexpr std::string_view kTrackPoint = "<trkpt";
    std::string carry;  // the end of the block before, for a tag cut by a block's edge
    std::vector<char> buffer(65536);
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
        const std::string_view block(buffer.data(), n);
        scan.empty = false;
        scan.lines += static_cast<size_t>(std::count(block.begin(), block.end(), '\n'));
        if (!scan.holdsTrackPoint) {
            const std::string joined = carry + std::string(block.substr(0, std::min(n, kTrackPoint.size())));
            scan.holdsTrackPoint =
                joined.find(kTrackPoint) != std::string::npos || block.find(kTrackPoint) != std::string_view::npos;
        }
        const size_t keep = std::min(n, kTrackPoint.size() - 1);
        carry.assign(block.substr(n - keep));
        scan.tail.append(block.substr(n - std::min(n, kTailKept)));
        if (scan.tail.size() > kTailKept) scan.tail.erase(0, scan.tail.size() - kTailKept);
    }
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

bool endsWithClosingTag(const std::string &content, const std::string &tag)
{
    const auto last = content.find_last_not_of(" \t\r\n");
    return last != std::string::npos && last + 1 >= tag.size() &&
           content.compare(last + 1 - tag.size(), tag.size(), tag) == 0;
}

// The PLT file: six header lines, then one whole line (CR LF) per point.
bool pltHoldsPoints(const OutputScan &scan, size_t expectedPoints)
{
    const std::string &tail = scan.tail;
    if (tail.size() < 2 || tail.compare(tail.size() - 2, 2, "\r\n") != 0) return false;
    return scan.lines >= 6 && scan.lines - 6 == expectedPoints;
}

}  // namespace

bool gpsBabelOutputComplete(const std::string &format, const std::string &path, size_t expectedPoints)
{
    OutputScan scan;
    if (!scanRegularFile(path, scan)) return false;
    // GPSBabel drops sentences it cannot take (a wrong checksum) and still
    // exits 0: a GPX of a log with points must hold points.
    if (format == "gpx")
        return endsWithClosingTag(scan.tail, "</gpx>") && (expectedPoints == 0 || scan.holdsTrackPoint);
    if (format == "kml") return endsWithClosingTag(scan.tail, "</kml>");
    if (format == "ozi") return pltHoldsPoints(scan, expectedPoints);
    return !scan.empty;
}

std::vector<GpsBabelOutcome> runGpsBabelChecked(const GpsBabelRun &run, size_t expectedPoints,
                                                const std::function<void(pid_t)> &started, ProgramRunner &runner)
{
    using Kind = GpsBabelOutcome::Kind;
    std::vector<GpsBabelOutcome> outcomes;
    // The partial names in the private folder, as GPSBabel is given them and as they are found.
    std::vector<std::string> partialNames, partials;
    for (const auto &target : run.outputs) {
        outcomes.push_back({target, Kind::failed, 0, {}, {}});
        partialNames.push_back(gpsBabelPartialName(bareName(target.output)));
        partials.push_back(inFolder(run.folder, partialNames.back()));
    }
    auto failAll = [&](Kind kind, int status, const std::string &error, const std::string &diagnostics) {
        for (auto &o : outcomes) {
            o.kind = kind;
            o.status = status;
            o.error = error;
            o.diagnostics = diagnostics;
        }
        for (const auto &partial : partials) removeFile(partial);
        return outcomes;
    };
    // "-o FORMAT -F OUTPUT" for each output ends the list: each output's own
    // name gives way to its partial one. A list of another shape is not run,
    // so that GPSBabel never writes a real name unchecked.
    std::vector<std::string> arguments = run.arguments;
    const size_t outputArguments = 4 * run.outputs.size();
    if (arguments.size() < outputArguments) return failAll(Kind::failed, 0, "the outputs do not end the list", {});
    const size_t firstOutput = arguments.size() - outputArguments;
    for (size_t i = 0; i < partials.size(); ++i) {
        const size_t at = firstOutput + 4 * i;
        if (arguments[at] != "-o" || arguments[at + 2] != "-F" || arguments[at + 3] != run.outputs[i].output)
            return failAll(Kind::failed, 0, "the outputs do not end the list", {});
        arguments[at + 3] = partialNames[i];
    }
    bool programMissing = false;
    std::string error, diagnostics;
    const int status =
        runner.run(gpsBabelProgram(), arguments, error, diagnostics, started, &programMissing, run.folder);
    if (programMissing) return failAll(Kind::cannotStart, status, error, diagnostics);
    if (status != 0) return failAll(Kind::failed, status, error, diagnostics);
    // Nobody else could reach the folder's names, unless it was swapped for another meanwhile.
    if (!isPrivateFolder(run.folder)) return failAll(Kind::failed, -1, run.folder + " was replaced", diagnostics);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        auto &o = outcomes[i];
        o.diagnostics = diagnostics;
        if (!gpsBabelOutputComplete(o.target.format, partials[i], expectedPoints))
            o.kind = Kind::cut;
        else if (!replaceFile(partials[i], o.target.output, o.error))
            o.kind = Kind::failed;
        else
            o.kind = Kind::made;
        if (o.kind != Kind::made) removeFile(partials[i]);
    }
    return outcomes;
}

}  // namespace trk7700::client
