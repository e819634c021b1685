// trk7700-bench-readout: the work after the stream of a full log (249,856
// records), step by step, as both front ends take it: the track text takes
// its name, the NMEA and mark files, GPSBabel's KML, PLT and GPX files with
// the map page beside them, and the history's copy. Each readout is paired
// with GPSBabel alone making the same three formats from the same NMEA file
// in one run, right after it on the same machine: the figure is their ratio
// (median of the pairs), not a time, so a busy machine slows both alike.
// Each readout runs in a process of its own, whose own peak memory (VmHWM,
// GPSBabel's processes not counted) and CPU time are printed beside it.
#include "log/log_image.h"
#include "log/track_text.h"
#include "sim/track_generator.h"
#include "folder/readout_folder.h"
#include "gpsbabel/track_export.h"
#include "readout/readout.h"
#include "system/program_runner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace trk7700;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// User plus system CPU for RUSAGE_SELF or RUSAGE_CHILDREN; seconds and microseconds are summed
// apart, e.g. 1 s 700000 µs + 2 s 500000 µs gives 3 + 1.2 = 4.2 s.
double cpuSeconds(int who)
{
    // Zeroed, so a failing getrusage yields 0 seconds rather than garbage.
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts the process's peak resident size (VmHWM) afresh at its present size.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); 0 when not there.
long statusKilobytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    const std::string wanted = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(wanted, 0) == 0) return std::atol(line.c_str() + wanted.size());
    return 0;
}

// What one readout measured, sent from its process as plain numbers.
enum Figure {
    // The six times come first in step order and the five peaks follow in the same order, so
    // figure + placeTextPeak - placeText turns a step's time slot into its peak slot; kStepNames
    // must keep that order too.
    placeText,
    convert,
    gpsBabel,
    mapPage,
    history,
    afterStream,
    placeTextPeak,
    convertPeak,
    gpsBabelPeak,
    mapPagePeak,
    historyPeak,
    // CPU seconds of the readout process itself, and of the GPSBabel runs it started and waited
    // for.
    ownCpu,
    gpsBabelCpu,
    startKilobytes,
    peakKilobytes,
    // Not a figure: it is the count that sizes the Figures array sent through the pipe.
    figureCount
};
using Figures = std::array<double, figureCount>;

// Indexed by Figure from placeText to history, one name for each step that has its own time.
const char *const kStepNames[] = {"track text takes its name", "NMEA and mark files (the one pass)",
                                  "GPSBabel: GPX, PLT+KML (map page beside)", "map page (waits for it)",
                                  "history copy (waits for it, names it)"};

// The readout's steps in this process; false when one failed.
bool runReadout(const client::ReadoutFiles &files, const client::ReadoutOptions &options, Figures &figures)
{
    client::Readout readout(files, options);
    bool ok = true;
    const auto start = Clock::now();
    // next() yields the steps in turn until done, and each step's action is called in the loop
    // body before asking for the next.
    for (client::ReadoutStep step; (step = readout.next()) != client::ReadoutStep::done;) {
        // The peak is read before the reset, so a high reached before this step still counts
        // toward the run's peak.
        const long kilobytesBefore = statusKilobytes("VmHWM");
        // After the reset, VmHWM read after the step is the peak of this step alone.
        resetPeakMemory();
        const auto stepStart = Clock::now();
        // Steps without a figure of their own, the rollover answer and the log memory report, add
        // into afterStream, which is overwritten by the total after the loop.
        Figure figure = afterStream;
        switch (step) {
        case client::ReadoutStep::placeText:
            // The step is called before "&& ok", so each later step still runs after an earlier
            // one failed.
            ok = readout.placeText().outcome == client::StagedTextOutcome::placed && ok;
            figure = placeText;
            break;
        case client::ReadoutStep::convert:
            ok = readout.convert().ok() && ok;
            figure = convert;
            break;
        // The rollover question is always answered no.
        case client::ReadoutStep::askRollover: readout.answerRollover(false); break;
        case client::ReadoutStep::gpsBabel:
            ok = readout.makeGpsBabelFiles().allMade() && ok;
            figure = gpsBabel;
            break;
        case client::ReadoutStep::mapPage:
            ok = readout.writeMapPage().written && ok;
            figure = mapPage;
            break;
        case client::ReadoutStep::logMemory: readout.reportLogMemory(); break;
        case client::ReadoutStep::history:
            ok = readout.keepInHistory().kept() && ok;
            figure = history;
            break;
        case client::ReadoutStep::done: break;
        }
        figures[figure] += secondsSince(stepStart);
        // E.g. mapPage (3) + placeTextPeak (6) - placeText (0) = 9, the mapPagePeak slot.
        if (figure != afterStream)
            figures[figure + placeTextPeak - placeText] = static_cast<double>(statusKilobytes("VmHWM"));
        // The whole run's peak stays the highest of the steps'.
        figures[peakKilobytes] = std::max({figures[peakKilobytes], static_cast<double>(kilobytesBefore),
                                           static_cast<double>(statusKilobytes("VmHWM"))});
    }
    figures[afterStream] = secondsSince(start);
    return ok;
}

// The readout in a child process, so that its peak memory is its own.
bool measuredReadout(const client::ReadoutFiles &files, const client::ReadoutOptions &options, Figures &figures)
{
    // The child sends its figures back through this pipe as raw doubles.
    int channel[2];
    if (::pipe(channel) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    // The child measures from its own start, sends the array and leaves with _exit, so the parent
    // state it copied is not torn down twice.
    if (child == 0) {
        ::close(channel[0]);
        Figures measured{};
        measured[startKilobytes] = static_cast<double>(statusKilobytes("VmRSS"));
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        const bool ok = runReadout(files, options, measured);
        measured[ownCpu] = cpuSeconds(RUSAGE_SELF) - cpuBefore;
        // Counts only children that have ended and been waited for, here the GPSBabel runs the
        // readout started.
        measured[gpsBabelCpu] = cpuSeconds(RUSAGE_CHILDREN);
        measured[peakKilobytes] = std::max(measured[peakKilobytes], static_cast<double>(statusKilobytes("VmHWM")));
        // Raw bytes are enough: parent and child are the same program, so the array's layout
        // matches.
        const bool sent =
            ::write(channel[1], measured.data(), sizeof measured) == static_cast<ssize_t>(sizeof measured);
        ::_exit(ok && sent ? 0 : 1);
    }
    ::close(channel[1]);
    // A single read of the whole array; a child that dies before writing gives 0 bytes at end of
    // file, which marks the run failed.
    const bool received = ::read(channel[0], figures.data(), sizeof figures) == static_cast<ssize_t>(sizeof figures);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Success needs the full array and a child exit status of 0, which the child gives only when
    // every step and the send succeeded.
    return received && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The upper middle for an even count: of four sorted values it picks the third.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    int pairs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc) {
            // At least one pair: atoi of a non-number gives 0, which becomes 1.
            pairs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "Usage: trk7700-bench-readout [--pairs N]  (default 3)\n");
            return 2;
        }
    }
    char pattern[] = "/tmp/trk7700-bench-readout-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    // XDG_DATA_HOME points into the temporary folder for this process and every child it forks.
    const fs::path folder = pattern;
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    // The library's text of a full log, as it lies after the stream.
    {
        // The generated log lives only in this block, so its image is freed before any readout is
        // forked.
        const auto log = sim::generateLog(sim::LogShape::full, 1);
        std::ofstream out(folder / "DB.sr", std::ios::binary);
        out.write(reinterpret_cast<const char *>(log.image.data()), static_cast<std::streamsize>(log.image.size()));
    }
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    // The working folder is restored before the check, as in the export above.
    const bool exported = log::SortLogImage() == 1 && log::exportTrackTextTo("text.txt") == 1;
    fs::current_path(before);
    if (!exported) {
        std::fprintf(stderr, "trk7700-bench-readout: the full log could not be exported\n");
        return 1;
    }
    const auto files = client::readoutFiles((folder / "out").string(), "");
    fs::create_directories(files.folder);

    // As the command line: --kml --plt --gpx --map --per-mark --trips 30m.
    client::ReadoutOptions options;
    options.formats.kml = options.formats.plt = options.formats.gpx = true;
    options.formats.perMark = true;
    // 30 × 60 = 1800 seconds, the "--trips 30m" of the command line.
    options.splitting.tripGapSeconds = 30 * 60;
    options.mapPage = true;
    options.fromLogger = true;
    options.serialNumber = uint32_t{12345};

    client::ExportOptions formats;
    formats.kml = formats.plt = formats.gpx = true;
    // Built once, but run only after each readout, when that readout has written the NMEA file it
    // reads.
    const auto alone = client::exportRun("", "nmea", files.nmea, client::exportTargets(files, formats));

    bool ok = true;
    std::vector<Figures> readouts;
    std::vector<double> ratios, gpsBabelAlone, gpsBabelAloneCpu;
    for (int p = 0; p < pairs; ++p) {
        // Each pair starts from a fresh copy of the same exported text, overwriting any staged
        // copy left by the pair before.
        fs::copy_file(folder / "text.txt", client::stagedTrackText(files), fs::copy_options::overwrite_existing);
        Figures figures{};
        ok = measuredReadout(files, options, figures) && ok;
        const auto start = Clock::now();
        // The readout child was already waited for, so its CPU is in this starting value, and the
        // difference counts this GPSBabel run alone.
        const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
        std::string error, diagnostics;
        ok = client::runAndWait(client::kGpsBabelProgram, alone.arguments, error, diagnostics) == 0 && ok;
        gpsBabelAlone.push_back(secondsSince(start));
        gpsBabelAloneCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - cpuBefore);
        readouts.push_back(figures);
        // E.g. 12 s after the stream against 10 s for GPSBabel alone gives 1.20; a busy machine
        // slows both sides, so the ratio holds steadier than either time.
        ratios.push_back(figures[afterStream] / gpsBabelAlone.back());
    }

    std::error_code ec;
    // With an error code, file_size returns the largest uintmax_t on failure instead of throwing.
    std::printf("The work after the stream of a full log (%zu records, track text %ju bytes), %d pairs,\n"
                "%u cores: the readout to KML, PLT, GPX, map page and history with marks and trips of 30 minutes,\n"
                "then GPSBabel alone making KML, PLT and GPX from the same NMEA file in one run.\n\n",
                log::kRecordCount, static_cast<uintmax_t>(fs::file_size(folder / "text.txt", ec)), pairs,
                std::thread::hardware_concurrency());
    std::printf("| %-56s |", "step (seconds)");
    for (int p = 0; p < pairs; ++p) std::printf(" pair %d |", p + 1);
    // 58 dashes span "| " plus the 56-wide name plus " ", and 8 dashes span " pair N |" for a
    // one-digit N.
    std::printf("\n|%s|", std::string(58, '-').c_str());
    for (int p = 0; p < pairs; ++p) std::printf("%s|", std::string(8, '-').c_str());
    std::printf("\n");
    // A table row: its label, its value for pair p, and the printf format of one cell.
    struct Row {
        std::string name;
        std::function<double(int)> value;
        const char *format;
    };
    std::vector<Row> rows;
    for (int f = placeText; f <= history; ++f)
        rows.push_back({kStepNames[f], [&, f](int p) { return readouts[p][f]; }, " %6.2f |"});
    const char *seconds = " %6.2f |", *mebibytes = " %6.1f |";
    rows.push_back({"after the stream, in all", [&](int p) { return readouts[p][afterStream]; }, seconds});
    rows.push_back({"GPSBabel alone, KML+PLT+GPX in one run", [&](int p) { return gpsBabelAlone[p]; }, seconds});
    rows.push_back({"ratio: readout / GPSBabel alone", [&](int p) { return ratios[p]; }, seconds});
    rows.push_back({"trk7700's own CPU (s)", [&](int p) { return readouts[p][ownCpu]; }, seconds});
    rows.push_back(
        {"CPU of the readout's GPSBabel runs (s)", [&](int p) { return readouts[p][gpsBabelCpu]; }, seconds});
    rows.push_back({"CPU of GPSBabel alone (s)", [&](int p) { return gpsBabelAloneCpu[p]; }, seconds});
    // Both sides count every process involved: trk7700's own CPU plus its GPSBabel runs, against
    // GPSBabel alone.
    rows.push_back({"CPU ratio: readout in all / GPSBabel alone",
                    [&](int p) { return (readouts[p][ownCpu] + readouts[p][gpsBabelCpu]) / gpsBabelAloneCpu[p]; },
                    seconds});
    // Kilobytes divided by 1024 gives MiB.
    rows.push_back(
        {"trk7700's peak memory (MiB, VmHWM)", [&](int p) { return readouts[p][peakKilobytes] / 1024; }, mebibytes});
    for (int f = placeText; f <= history; ++f)
        rows.push_back({"  peak in: " + std::string(kStepNames[f]),
                        [&, f](int p) { return readouts[p][f + placeTextPeak - placeText] / 1024; }, mebibytes});
    rows.push_back({"  at the start (VmRSS)", [&](int p) { return readouts[p][startKilobytes] / 1024; }, mebibytes});
    for (const Row &row : rows) {
        std::printf("| %-56s |", row.name.c_str());
        for (int p = 0; p < pairs; ++p) std::printf(row.format, row.value(p));
        std::printf("\n");
    }
    std::vector<double> peaks;
    for (const auto &r : readouts) peaks.push_back(r[peakKilobytes] / 1024);
    // max_element is never given an empty range, since pairs is at least 1.
    std::printf("\nMedian ratio %.2f (goal <= 1.00); highest peak %.1f MiB (goal <= 64)\n", median(ratios),
                *std::max_element(peaks.begin(), peaks.end()));
    // The folder is removed even when a step failed, before that failure is reported.
    fs::remove_all(folder, ec);
    if (!ok) {
        std::fprintf(stderr, "trk7700-bench-readout: a step failed; the figures are not valid\n");
        return 1;
    }
    return 0;
}
