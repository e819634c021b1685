#include "gpsbabel/gpsbabel_run.h"

#include "system/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace trk7700::client {

const ExportFormat kExportFormats[3] = {
    {"kml", ",points=0,units=m,track=1,trackdata=0,lines=0", "KML", "--kml",
     "make Wayfolk.kml (Google Earth), the marks as waypoints", false, &ExportOptions::kml, &ReadoutFiles::kml},
    {"ozi", "", "PLT", "--plt", "make Wayfolk.plt (Ozi Explorer)", true, &ExportOptions::plt, &ReadoutFiles::plt},
    {"gpx", "", "GPX", "--gpx", "make Wayfolk.gpx, the marks as waypoints", false, &ExportOptions::gpx,
     &ReadoutFiles::gpx},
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

// The whole file, or nothing when it is not a regular file.
bool readRegularFile(const std::string &path, std::string &content)
{
    std::FILE *file = openRegularForReading(path);
    if (file == nullptr) return false;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) content.append(buffer, n);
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
bool pltHoldsPoints(const std::string &content, size_t expectedPoints)
{
    if (content.size() < 2 || content.compare(content.size() - 2, 2, "\r\n") != 0) return false;
    size_t lines = 0;
    for (char c : content) lines += c == '\n' ? 1 : 0;
    return lines >= 6 && lines - 6 == expectedPoints;
}

}  // namespace

bool gpsBabelOutputComplete(const std::string &format, const std::string &path, size_t expectedPoints)
{
    std::string content;
    if (!readRegularFile(path, content)) return false;
    // GPSBabel drops sentences it cannot take (a wrong checksum) and still
    // exits 0: a GPX of a log with points must hold points.
    if (format == "gpx")
        return endsWithClosingTag(content, "</gpx>") &&
               (expectedPoints == 0 || content.find("<trkpt") != std::string::npos);
    if (format == "kml") return endsWithClosingTag(content, "</kml>");
    if (format == "ozi") return pltHoldsPoints(content, expectedPoints);
    return !content.empty();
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
