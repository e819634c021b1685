// trk7700-bench-log: the log readout on a full log of 249,856 records against
// the simulated logger on a pseudo-terminal, split into its steps, printed as
// a table, then the conversion of that log into the NMEA file and GPSBabel's
// KML, PLT and GPX files. --long adds a download paced at 115200 baud (about
// six minutes).
#include "TRK7700_DLL.h"
#include "folder/readout_folder.h"
#include "readout/nmea_files.h"
#include "system/file_ops.h"
#include "system/program_runner.h"
#include "gpsbabel/gpsbabel_run.h"
#include "gpsbabel/track_export.h"
#include "gpsbabel/gpsbabel_files.h"
#include "dumpmode/dump_mode.h"
#include "frame/work_folder.h"
#include "log/log_image.h"
#include "log/log_operations.h"
#include "log/track_text.h"
#include "sim/simulated_logger.h"
#include "sim/track_generator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace trk7700;

namespace {

// The COM number the simulated logger serves and every library call below addresses.
constexpr int kCom = 3;
// 8N1 sends 10 bits per byte (start, eight data, stop): 115200 / 10 = 11,520 bytes per second.
constexpr double kLineBytesPerSecond = 115200.0 / 10.0;  // 8N1

double secondsOf(const std::function<bool()> &work, bool &ok)
{
    const auto start = std::chrono::steady_clock::now();
    // work runs before ok is read, so every step still runs and is timed after a failure; ok only
    // turns false and stays false.
    ok = work() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
    std::vector<double> runs;
    // runs is never empty here, since --runs is clamped to at least 1 and the paced figure gets
    // exactly one run.
    double best() const { return *std::min_element(runs.begin(), runs.end()); }
    double median() const
    {
        auto sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        // For an even count this takes the upper middle: four sorted runs a, b, c, d give c.
        return sorted[sorted.size() / 2];
    }
};

std::string machine()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model = "unknown processor";
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0) {
            // Takes what follows the first ": " of the first "model name" line.
            model = line.substr(line.find(':') + 2);
            break;
        }
    return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " cores";
}

void row(const char *what, const Figures &f, const char *goal)
{
    std::printf("| %-38s | %9.3f s | %9.3f s | %-10s |\n", what, f.best(), f.median(), goal);
}

// Runs a step in the work folder.
bool inFolder(const fs::path &folder, const std::function<bool()> &step)
{
    // The previous current directory is restored after the step, so the next step starts where the
    // caller was.
    const auto previous = fs::current_path();
    fs::current_path(folder);
    const bool ok = step();
    fs::current_path(previous);
    return ok;
}

void usage(FILE *out)
{
    std::fprintf(out, "Usage: trk7700-bench-log [--runs N] [--long]\n"
                      "  --runs N  repetitions of each unpaced measurement (default 5)\n"
                      "  --long    also a download paced at 115200 baud (about 6 minutes)\n");
}

}  // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    bool longMode = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--long")
            longMode = true;
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else {
            usage(stderr);
            return 2;
        }
    }

    char pattern[] = "/tmp/trk7700-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX in pattern in place, and pattern then names the new folder.
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const fs::path ports = root / "ports", work = root / "work";
    fs::create_directories(ports);
    fs::create_directories(work);
    ::setenv("TRK7700_PORT_DIR", ports.c_str(), 1);

    const auto log = sim::generateLog(sim::LogShape::full, 1);
    sim::SimulatedLogger::Options options;
    options.portDirectory = ports.string();
    options.comNumber = kCom;
    // 0 for every run below; only --long sets 115200 for the paced download.
    options.baudRate = 0;
    sim::SimulatedLogger logger(options);
    logger.start();
    logger.withState([&](sim::DeviceState &state) { state.logImage = log.image; });
    // The downloads and the end-to-end readout below need the logger in dump mode first.
    if (QZ_TRK7700_INTO_DUMP_MODE(kCom) != return_into_dump_mode_successful) {
        std::fprintf(stderr, "trk7700-bench-log: the simulated logger did not enter dump mode\n");
        return 1;
    }

    bool ok = true;
    Figures download, ordering, exporting, orderingAndExport, endToEnd;
    for (int r = 0; r < runs; ++r) {
        // Download, ordering and export run in this order within each run, and each is timed on
        // its own.
        const double d = secondsOf([&] { return inFolder(work, [] { return log::downloadLogImage() == 1; }); }, ok);
        const double o = secondsOf([&] { return inFolder(work, [] { return log::SortLogImage() == 1; }); }, ok);
        const double e =
            secondsOf([&] { return inFolder(work, [] { return log::exportTrackTextTo("track.txt") == 1; }); }, ok);
        download.runs.push_back(d);
        ordering.runs.push_back(o);
        exporting.runs.push_back(e);
        // The same run's ordering and export summed, set against the 0.5 s goal.
        orderingAndExport.runs.push_back(o + e);
        const std::string path = (work / "Wayfolk.txt").string();
        // The whole readout through the library's one call, written to Wayfolk.txt in the work
        // folder.
        endToEnd.runs.push_back(
            secondsOf([&] { return QZ_TRK7700_DUMP_DB(kCom, path.c_str()) == return_dump_db_successful; }, ok));
    }

    std::printf("Log readout of a full log: %zu records, %zu bytes, over a pseudo-terminal\n", log::kRecordCount,
                log::kLogImageSize);
    std::printf("Machine: %s; %d runs each\n\n", machine().c_str(), runs);
    std::printf("| %-38s | %11s | %11s | %-10s |\n", "step", "best", "median", "goal");
    std::printf("|%s|%s|%s|%s|\n", std::string(40, '-').c_str(), std::string(13, '-').c_str(),
                std::string(13, '-').c_str(), std::string(12, '-').c_str());
    row("download, unpaced", download, "");
    row("ordering (SortLogImage)", ordering, "");
    row("export (ExportTrackText)", exporting, "");
    row("ordering + export", orderingAndExport, "<= 0.5 s");
    row("QZ_TRK7700_DUMP_DB end to end, unpaced", endToEnd, "<= 2 s");

    // The conversion of the full log's track text, as the command line does it.
    const auto files = client::readoutFiles(work.string(), "");
    Figures nmea, input;
    for (int r = 0; r < runs; ++r) {
        nmea.runs.push_back(secondsOf([&] { return client::convertTrackText(files, false).ok(); }, ok));
        std::string error;
        // A fresh private folder for each run, removed after it, so no run finds the previous
        // run's input; error is not checked.
        const std::string folder = client::makePrivateFolderIn(files.folder, ".bench-", error);
        input.runs.push_back(secondsOf(
            [&] {
                return client::prepareGpsBabelInput(files, client::TrackSplitting{1800, true}, folder).ok();
            },
            ok));
        client::removePrivateFolder(folder);
    }
    row("NMEA file (convertTrackText)", nmea, "");
    row("GPSBabel input (named tracks), trips and days", input, "");

    // GPSBabel once per format, the three side by side, all three in one run,
    // and the readout's own step (one run for formats with the same inputs).
    client::ExportOptions all;
    all.kml = all.plt = all.gpx = true;
    const auto targets = client::exportTargets(files, all);
    auto runGpsBabel = [&](const std::vector<std::string> &arguments) {
        std::string error, diagnostics;
        return client::runAndWait(client::kGpsBabelProgram, arguments, error, diagnostics) == 0;
    };
    std::printf("\nGPSBabel on the full log (%s):\n\n", client::kGpsBabelProgram);
    std::printf("| %-44s | %11s | %-22s |\n", "conversion", "seconds", "output");
    std::vector<client::GpsBabelRun> alone;
    for (const auto &target : targets) {
        alone.push_back(client::exportRun("", "nmea", files.nmea, {target}));
        // A separate flag, so a failed conversion prints "failed" instead of a size, before it is
        // also folded into ok.
        bool made = true;
        const double t = secondsOf([&] { return runGpsBabel(alone.back().arguments); }, made);
        std::error_code ec;
        const auto size = fs::file_size(target.output, ec);
        std::printf("| %-44s | %9.2f s | %-22s |\n", ("GPSBabel " + target.format + " alone").c_str(), t,
                    made ? (std::to_string(size / 1000) + " kB").c_str() : "failed");
        ok = made && ok;
    }
    const double sideBySide = secondsOf(
        [&] {
            std::vector<std::thread> threads;
            // One char per thread rather than vector<bool>, so the threads write separate bytes
            // and never share one.
            std::vector<char> made(alone.size(), 0);
            for (size_t i = 0; i < alone.size(); ++i)
                threads.emplace_back([&, i] { made[i] = runGpsBabel(alone[i].arguments) ? 1 : 0; });
            for (auto &t : threads) t.join();
            return std::all_of(made.begin(), made.end(), [](char m) { return m != 0; });
        },
        ok);
    std::printf("| %-44s | %9.2f s | %-22s |\n", "KML, PLT, GPX side by side", sideBySide, "");
    const double oneRun =
        secondsOf([&] { return runGpsBabel(client::exportRun("", "nmea", files.nmea, targets).arguments); }, ok);
    std::printf("| %-44s | %9.2f s | %-22s |\n", "KML, PLT, GPX in one GPSBabel run", oneRun, "");
    // The readout's step as both front ends take it, with the log's marks as
    // waypoints: KML and GPX in one run, PLT beside it.
    client::GpsBabelChoices choices;
    choices.formats = all;
    const double readoutStep = secondsOf([&] { return client::makeGpsBabelFiles(files, choices).allMade(); }, ok);
    std::printf("| %-44s | %9.2f s | %-22s |\n", "readout step (KML+GPX with marks, PLT beside)", readoutStep, "");

    if (longMode) {
        logger.setBaudRate(115200);
        Figures paced;
        paced.runs.push_back(
            secondsOf([&] { return inFolder(work, [] { return log::downloadLogImage() == 1; }); }, ok));
        // The time the log image needs at the full line rate; a 30 s ideal reached in 30.2 s gives
        // 30 / 30.2 = 0.9934.
        const double ideal = static_cast<double>(log::kLogImageSize) / kLineBytesPerSecond;
        std::printf("\nPaced download at 115200 baud 8N1 (11,520 bytes/s): %.1f s, ideal %.1f s, "
                    "line-rate efficiency %.4f (goal >= 0.99)\n",
                    paced.best(), ideal, ideal / paced.best());
    }

    // Leaves dump mode before the logger stops, then removes the whole temporary tree; ec keeps a
    // failed removal silent.
    QZ_TRK7700_EXIT_DUMP_MODE();
    logger.stop();
    std::error_code ec;
    fs::remove_all(root, ec);
    // The tables are printed either way; a failed step only changes the exit code to 1.
    if (!ok) {
        std::fprintf(stderr, "trk7700-bench-log: a step failed; the figures are not valid\n");
        return 1;
    }
    return 0;
}
