/*
 * Turns the library's track text into NMEA files and drives GPSBabel for the other formats.
 * convertTrackText reads the text line by line, skips its two header lines, and writes each
 * sentence to the whole-log file and, when asked, to one file per mark. Meanwhile a
 * RecordAssembler counts impossible records and the newest day. Every output is written under a
 * partial name and renamed into place only when complete, so a failure leaves any earlier file
 * under the real name. gpsBabelRun builds the argument list, and runGpsBabelChecked redirects its
 * outputs to fresh partial files, runs the program and checks each output before renaming it.
 */
#include "conversion/track_conversion.h"

#include "conversion/track_records.h"

#include "conversion/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace trk7700::client {
namespace {

std::string twoDigits(int value)
{
    // The buffer holds any int, so snprintf never cuts: 7 gives "07", and 123 stays "123".
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

const std::string kLineEnd = "\r\n";
// A record line is a three-character mark, one separating character, then the sentence: in "001
// $GPRMC,..." the mark is "001" and the sentence starts at index 4. kUnmarked is the mark of lines
// that have none.
constexpr size_t kMarkColumnWidth = 4;
constexpr size_t kMarkTextWidth = 3;
const std::string kUnmarked = "---";

// The mark text becomes part of a file name. One that holds a character no
// file name can hold (the separator, '/' or NUL; the library never writes such
// a mark) gets no file of its own: its lines go to the whole-log file only.
bool canNameFile(const std::string &markText)
{
    // The two-argument string is needed to put a NUL in the set, because a plain literal would end
    // before it.
    return markText.find_first_of(std::string("/\0", 2) + kFolderSeparator) == std::string::npos;
}

}  // namespace

// Returns false only at end of file with nothing read, so a last line without '\n' still counts,
// and a blank line gives true with an empty line. Bytes past kMaxTrackLineBytes are read and
// dropped, which keeps the next call at the next line, and tooLong tells the caller.
bool readBoundedLine(std::FILE *file, std::string &line, bool &tooLong)
{
    line.clear();
    tooLong = false;
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < kMaxTrackLineBytes)
            line += static_cast<char>(c);
        else
            tooLong = true;
    }
    // One CR is dropped, so CR LF and LF texts read the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

std::string makeDateStamp(const std::tm &t)
{
    // Day and month take two digits but the hour does not: 5 March at 09:07:03 gives
    // "05_03-9_07_03". tm_mon counts from 0, hence the + 1.
    return twoDigits(t.tm_mday) + "_" + twoDigits(t.tm_mon + 1) + "-" + std::to_string(t.tm_hour) + "_" +
           twoDigits(t.tm_min) + "_" + twoDigits(t.tm_sec);
}

std::string makeDateStampNow() { return makeDateStamp(localCalendarTime(std::time(nullptr))); }

ReadoutFiles readoutFiles(const std::string &folder, const std::string &stamp)
{
    ReadoutFiles f;
    f.folder = folder;
    f.stamp = stamp;
    // Every readout file shares this base, so one stamp ties them together.
    const std::string base = inFolder(folder, "Wayfolk" + stamp);
    f.trackText = base + ".txt";
    f.nmea = base + ".nmea";
    f.kml = base + ".kml";
    f.plt = base + ".plt";
    f.gpx = base + ".gpx";
    return f;
}

std::string ReadoutFiles::markFile(const std::string &markText) const
{
    return inFolder(folder, "wayfolk(TAG" + markText + ")" + stamp + ".nmea");
}

std::string partialName(const std::string &path) { return path + ".partial"; }

// Inserts .partial before the extension, keeping the extension last: "a/b.gpx" becomes
// "a/b.partial.gpx". A dot only in a folder name, as in "d.x/track", is no extension, so that path
// becomes "d.x/track.partial".
std::string gpsBabelPartialName(const std::string &output)
{
    const auto dot = output.rfind('.');
    const auto slash = output.find_last_of(std::string("/") + kFolderSeparator);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return output + ".partial";
    return output.substr(0, dot) + ".partial" + output.substr(dot);
}

namespace {

// An output file written under its partial name and renamed into place when
// complete. Whatever stood under either name (a planted link, a FIFO) is
// replaced, never written through or waited on.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;
    ~ReplacingFile() { abandon(); }

    bool open(const std::string &path)
    {
        // Any file still open is abandoned first, and a fresh file is made under the partial name;
        // the real name is not touched until commit.
        abandon();
        path_ = path;
        failed_ = false;
        file_ = createFreshFile(partialName(path));
        return file_ != nullptr;
    }
    bool isOpen() const { return file_ != nullptr; }
    void write(const std::string &text)
    {
        // A short write is latched in failed_ and surfaces at commit.
        if (file_ != nullptr && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
    }
    // Closes the file and gives it its real name; false when anything failed.
    bool commit()
    {
        if (file_ == nullptr) return false;
        // Flush, the latched write failure and the stream's error flag all count; the close result
        // counts too, since buffered data may fail there.
        const bool written = std::fflush(file_) == 0 && !failed_ && std::ferror(file_) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        const std::string partial = partialName(path_);
        std::string error;
        // On any failure the partial file is removed, leaving whatever stood under the real name.
        if (written && closed && replaceFile(partial, path_, error)) return true;
        removeFile(partial);
        return false;
    }
    void abandon()
    {
        // Runs from the destructor as well, so an early return of the converter drops every
        // partial file it had open.
        if (file_ == nullptr) return;
        std::fclose(file_);
        file_ = nullptr;
        removeFile(partialName(path_));
    }

private:
    std::string path_;
    std::FILE *file_ = nullptr;
    bool failed_ = false;
};

}  // namespace

ConversionOutcome convertTrackText(const ReadoutFiles &files, bool perMark)
{
    // -1 asks for no week rollover correction.
    return convertTrackText(files, ConversionChoices{perMark, -1});
}

ConversionOutcome convertTrackText(const ReadoutFiles &files, const ConversionChoices &choices)
{
    const bool perMark = choices.perMark;
    ConversionOutcome outcome;
    RecordAssembler records([&outcome](const SentenceRecord &r) {
        // Impossible records are only counted. Every other record with a day sets newestDay in
        // turn, so it ends as the day of the last such record.
        if (!r.possible()) {
            ++outcome.impossibleRecords;
        } else if (const int64_t day = sentenceDay(r.rmc); day >= 0) {
            outcome.newestDay = day;
        }
    });
    // A missing or irregular track text fails before any output is made.
    std::FILE *in = openRegularForReading(files.trackText);
    if (in == nullptr) {
        outcome.failure = ConversionOutcome::Failure::trackTextMissing;
        outcome.failedPath = files.trackText;
        return outcome;
    }
    // Closes the input; the ReplacingFile destructors then drop the partial outputs as the return
    // leaves scope.
    auto fail = [&](ConversionOutcome::Failure failure, const std::string &path) {
        std::fclose(in);
        outcome.failure = failure;
        outcome.failedPath = path;
        return outcome;
    };
    ReplacingFile nmea;
    if (!nmea.open(files.nmea)) return fail(ConversionOutcome::Failure::nmeaNotWritable, files.nmea);
    ReplacingFile markFile;
    std::string markPath;
    std::string previousMark = kUnmarked;
    size_t lineNumber = 0;
    bool tooLong = false;
    for (std::string line; readBoundedLine(in, line, tooLong);) {
        ++lineNumber;
        // No record line is that long: such a line is no record (convert refuses the text).
        if (lineNumber <= 2 || tooLong) continue;  // the two header lines
        const std::string mark = line.substr(0, kMarkTextWidth);
        // A change of mark closes the previous mark file and opens the next. A change to "---" or
        // to an unnameable mark leaves no file open, so those lines go to the whole log only.
        if (mark != previousMark && perMark) {
            if (markFile.isOpen() && !markFile.commit())
                return fail(ConversionOutcome::Failure::markFileNotWritable, markPath);
            if (mark != kUnmarked && canNameFile(mark)) {
                markPath = files.markFile(mark);
                if (!markFile.open(markPath)) return fail(ConversionOutcome::Failure::markFileNotWritable, markPath);
                outcome.markFiles.push_back(markPath);
            }
        }
        // A line of four characters or fewer carries no sentence: it is not given to the records,
        // but it is still written as an empty line and counted.
        const std::string asGiven = line.size() > kMarkColumnWidth ? line.substr(kMarkColumnWidth) : std::string();
        if (!asGiven.empty()) records.add(asGiven);
        std::string sentence = asGiven;
        // Correction runs only when a day is given; the records see the sentence as read, and the
        // output gets the corrected one.
        if (choices.rolloverToday >= 0) {
            sentence = correctWeekRollover(asGiven, choices.rolloverToday);
            if (sentence != asGiven) ++outcome.correctedRecords;
        }
        nmea.write(sentence + kLineEnd);
        ++outcome.sentenceLines;
        if (mark != kUnmarked) ++outcome.markedLines;
        if (markFile.isOpen()) markFile.write(sentence + kLineEnd);
        previousMark = mark;
    }
    // The last open mark file is committed before the whole log, and a failure of either fails the
    // conversion.
    if (markFile.isOpen() && !markFile.commit()) return fail(ConversionOutcome::Failure::markFileNotWritable, markPath);
    if (!nmea.commit()) return fail(ConversionOutcome::Failure::nmeaNotWritable, files.nmea);
    std::fclose(in);
    records.finish();
    return outcome;
}

// Each entry names a GPSBabel format, the options appended to it and words for the user. It also
// holds member pointers to the option that chooses it and to the ReadoutFiles path it is written
// to.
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

GpsBabelRun gpsBabelRun(const std::string &nmea, const std::vector<ExportTarget> &outputs, const GpsBabelInputs &inputs)
{
    GpsBabelRun run{outputs, {"-p", "", "-w"}};
    auto &arguments = run.arguments;
    if (inputs.tracks) arguments.push_back("-t");
    arguments.insert(arguments.end(), {"-i", "nmea", "-f", nmea});
    for (const auto &more : inputs.moreNmea) arguments.insert(arguments.end(), {"-f", more});
    if (!inputs.waypointsGpx.empty()) arguments.insert(arguments.end(), {"-i", "gpx", "-f", inputs.waypointsGpx});
    arguments.insert(arguments.end(), inputs.filters.begin(), inputs.filters.end());
    // The outputs come last: runGpsBabelChecked puts their partial names there.
    for (const auto &output : outputs)
        arguments.insert(arguments.end(), {"-o", gpsBabelOutputFormat(output.format), "-F", output.output});
    return run;
}

std::string gpsBabelOutputFormat(const std::string &format)
{
    const ExportFormat *known = exportFormat(format);
    // A known format gets its options appended, so "kml" becomes
    // "kml,points=0,units=m,track=1,trackdata=0,lines=0"; an unknown one passes unchanged.
    return known == nullptr ? format : format + known->gpsBabelOptions;
}

std::vector<ExportTarget> exportTargets(const ReadoutFiles &files, const ExportOptions &options)
{
    std::vector<ExportTarget> targets;
    // The member pointers pick each chosen format's flag and path, in table order: kml, then ozi,
    // then gpx.
    for (const ExportFormat &f : kExportFormats)
        if (options.*f.chosen) targets.push_back({f.gpsBabelFormat, files.*f.file});
    return targets;
}

namespace {

// The whole file, or nothing when it is not a regular file.
bool readRegularFile(const std::string &path, std::string &content)
{
    std::FILE *file = openRegularForReading(path);
    if (file == nullptr) return false;
    char buffer[65536];
    // Reads in chunks until fread returns 0, appending to content; a read error makes the whole
    // result false.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) content.append(buffer, n);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

bool endsWithClosingTag(const std::string &content, const std::string &tag)
{
    // Trailing blanks and line ends are ignored, so "...</kml>\r\n" ends with "</kml>"; content
    // shorter than the tag gives false before any index is formed.
    const auto last = content.find_last_not_of(" \t\r\n");
    return last != std::string::npos && last + 1 >= tag.size() &&
           content.compare(last + 1 - tag.size(), tag.size(), tag) == 0;
}

// The PLT file: six header lines, then one whole line (CR LF) per point.
bool pltHoldsPoints(const std::string &content, size_t expectedPoints)
{
    // Points are the newline count less the six header lines: 10 points need 16 newlines and a
    // final CR LF.
    if (content.size() < 2 || content.compare(content.size() - 2, 2, "\r\n") != 0) return false;
    size_t lines = 0;
    for (char c : content) lines += c == '\n' ? 1 : 0;
    return lines >= 6 && lines - 6 == expectedPoints;
}

}  // namespace

bool gpsBabelOutputComplete(const std::string &format, const std::string &path, size_t expectedPoints)
{
    std::string content;
    // A partial name that is no regular file counts as incomplete.
    if (!readRegularFile(path, content)) return false;
    // GPSBabel drops sentences it cannot take (a wrong checksum) and still
    // exits 0: a GPX of a log with points must hold points.
    if (format == "gpx")
        return endsWithClosingTag(content, "</gpx>") &&
               (expectedPoints == 0 || content.find("<trkpt") != std::string::npos);
    if (format == "kml") return endsWithClosingTag(content, "</kml>");
    if (format == "ozi") return pltHoldsPoints(content, expectedPoints);
    // Any other format only needs to be non-empty.
    return !content.empty();
}

namespace {

class WaitingRunner : public ProgramRunner {
public:
    int run(const std::string &program, const std::vector<std::string> &arguments, std::string &error,
            std::string &diagnostics, const std::function<void(pid_t)> &started, bool *programMissing) override
    {
        return runAndWait(program, arguments, error, diagnostics, started, programMissing);
    }
};

}  // namespace

ProgramRunner &waitingProgramRunner()
{
    // One runner serves the whole process; it has no members to share.
    static WaitingRunner runner;
    return runner;
}

std::vector<GpsBabelOutcome> runGpsBabelChecked(const GpsBabelRun &run, size_t expectedPoints,
                                                const std::function<void(pid_t)> &started, ProgramRunner &runner)
{
    using Kind = GpsBabelOutcome::Kind;
    std::vector<GpsBabelOutcome> outcomes;
    std::vector<std::string> partials;
    // Every outcome starts as failed, and each output gets its partial name up front, so failAll
    // can remove all of them.
    for (const auto &target : run.outputs) {
        outcomes.push_back({target, Kind::failed, 0, {}, {}});
        partials.push_back(gpsBabelPartialName(target.output));
    }
    // Gives every output the same failure and removes every partial file, including ones not yet
    // made.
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
    // Two outputs claim the last eight arguments, and each group of four must be -o, a format, -F
    // and exactly that output's name.
    const size_t outputArguments = 4 * run.outputs.size();
    if (arguments.size() < outputArguments) return failAll(Kind::failed, 0, "the outputs do not end the list", {});
    const size_t firstOutput = arguments.size() - outputArguments;
    for (size_t i = 0; i < partials.size(); ++i) {
        const size_t at = firstOutput + 4 * i;
        if (arguments[at] != "-o" || arguments[at + 2] != "-F" || arguments[at + 3] != run.outputs[i].output)
            return failAll(Kind::failed, 0, "the outputs do not end the list", {});
        arguments[at + 3] = partials[i];
    }
    // GPSBabel opens the partial names that we made fresh regular files.
    for (const auto &partial : partials) {
        // The partial files are made before the run; if any cannot be made, GPSBabel is never run.
        std::FILE *fresh = createFreshFile(partial);
        if (fresh == nullptr) {
            const std::string error = partial + ": " + std::strerror(errno);
            return failAll(Kind::failed, 0, error, {});
        }
        std::fclose(fresh);
    }
    bool programMissing = false;
    std::string error, diagnostics;
    const int status = runner.run(gpsBabelProgram(), arguments, error, diagnostics, started, &programMissing);
    // A missing program and a non-zero status fail every output alike; only a clean exit leads to
    // the per-output checks.
    if (programMissing) return failAll(Kind::cannotStart, status, error, diagnostics);
    if (status != 0) return failAll(Kind::failed, status, error, diagnostics);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        auto &o = outcomes[i];
        o.diagnostics = diagnostics;
        // An incomplete output is marked cut; a complete one is renamed into place, and a failed
        // rename marks it failed with its error.
        if (!gpsBabelOutputComplete(o.target.format, partials[i], expectedPoints))
            o.kind = Kind::cut;
        else if (!replaceFile(partials[i], o.target.output, o.error))
            o.kind = Kind::failed;
        else
            o.kind = Kind::made;
        // An output that was not made leaves no partial file behind.
        if (o.kind != Kind::made) removeFile(partials[i]);
    }
    return outcomes;
}

void removePlantedEntry(const std::string &path)
{
    // Only a planted entry is removed; anything else under the path stays.
    if (isPlantedEntry(path)) removeFile(path);
}

}  // namespace trk7700::client
