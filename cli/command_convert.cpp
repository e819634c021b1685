// trk7700 convert: the files of a readout again, without the logger, from a
// saved track text, a raw log that a failed readout left ("DB.sr"), or an
// entry of the readout history.
#include "commands.h"
#include "convert_input.h"
#include "interrupt.h"
#include "system/file_ops.h"
#include "history/readout_comparison.h"
#include "history/readout_history.h"
#include "memory_words.h"
#include "readout/broken_readout.h"
#include "readout/readout_progress.h"
#include "readout/readout.h"
#include "readout/raw_log_text.h"
#include "readout/readout_staging.h"
#include "log/log_image.h"
#include "log/track_text.h"
#include "options.h"
#include "readout_export.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace trk7700::cli {
namespace {

struct ConvertOptions {
    std::string input;
    std::string folder;
    ExportChoices exports;
};

// The library's own ordering and export steps, in a folder of this run's own
// whose work files a signal removes. A part that broke off is first ordered
// oldest first by its records' time; note says so when that turned its order.
bool rawLogToTrackText(const std::string &rawLog, const std::string &target, std::string &error, std::string &note)
{
    const client::RawLogText made = client::trackTextFromRawLog(rawLog, target, [](const std::string &scratch) {
        for (const char *name : client::kLibraryWorkFiles) addScratchFile(client::inFolder(scratch, name));
        addScratchFile(client::inFolder(scratch, "ordered.sr"));
        addScratchFolder(scratch);
    });
    if (!made.scratchError.empty())
        error = "cannot make a folder for the conversion in " + made.scratchError;
    else if (!made.orderError.empty())
        error = made.orderError;
    else if (!made.made)
        error = "the raw log could not be turned into a track text: " + std::string(trk7700_result_name(made.result));
    if (made.made && made.reordered)
        note = "The " + std::to_string(made.records) + " records of the broken-off part " + rawLog +
               " are ordered oldest first by their time: the log memory had wrapped, so they begin at slot " +
               std::to_string(made.oldestSlot) + " and go round to slot 0.";
    return made.made;
}

// A copy of the track text, no longer than a full log's.
bool copyTrackText(const std::string &from, const std::string &to, std::string &error)
{
    std::FILE *in = client::openRegularForReading(from);
    std::FILE *out = in != nullptr ? client::createFreshFile(to) : nullptr;
    if (in == nullptr || out == nullptr) {
        error = "cannot copy " + from + " to " + to + ": " + std::strerror(errno);
        if (in != nullptr) std::fclose(in);
        return false;
    }
    bool ok = true;
    uint64_t total = 0;
    char buffer[65536];
    for (size_t got; ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        total += got;
        ok = total <= client::kMaxTrackTextBytes && std::fwrite(buffer, 1, got, out) == got;
    }
    ok = std::ferror(in) == 0 && ok;
    std::fclose(in);
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        error = "cannot copy " + from + " to " + to + " (is the disk full?)";
        client::removeFile(to);
    }
    return ok;
}

// The input's track text under the staged name; false (and error) when not.
// note: what the user learns of the way it was made.
bool stageTrackText(const ConvertInput &input, const std::string &given, const std::string &staged, std::string &error,
                    std::string &note)
{
    switch (input.kind) {
    case ConvertInput::Kind::trackText: return copyTrackText(input.path, staged, error);
    case ConvertInput::Kind::rawLog: return rawLogToTrackText(input.path, staged, error, note);
    case ConvertInput::Kind::historyEntry: break;
    }
    if (!client::decompressTrackText(input.path, staged, error)) return false;
    std::string problem;
    if (isTrackText(staged, problem)) return true;
    error = given + " is compressed but holds no track text as the library writes it: " + problem;
    return false;
}

}  // namespace

bool trackTextFromSource(const std::string &input, const std::string &target, std::string &error)
{
    ConvertInput recognized;
    std::string note;
    return recognizeConvertInput(input, recognized, error) && stageTrackText(recognized, input, target, error, note);
}

namespace {

int convert(RunContext &context, const ConvertOptions &options)
{
    // What the input is, is known before anything is written.
    ConvertInput input;
    std::string refusal;
    if (!recognizeConvertInput(options.input, input, refusal)) return context.fail(refusal + ". Nothing was written.");
    const std::string folder = fs::absolute(options.folder).lexically_normal().string();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        return context.fail("cannot create the folder " + folder + ": " + ec.message());
    // One run at a time into a folder.
    client::FolderLock lock;
    if (!lockReadoutFolder(context, folder, lock, "Nothing was written.")) return kExitFailed;
    const auto files = client::readoutFiles(folder, options.exports.dateInName ? client::makeDateStampNow() : "");
    // The input is never scratch, whatever its name.
    registerScratch(files, input.path);
    const std::string staged = client::stagedTrackText(files);
    const std::string unchanged = "The files in " + folder + " were left as they were.";

    std::string error, note;
    bool stagedText = false;
    context.runWork([&] { stagedText = stageTrackText(input, options.input, staged, error, note); }, [] {}, unchanged);
    if (!stagedText) {
        client::discardStagedTrackText(files);
        return context.fail(error + ". " + unchanged);
    }
    if (!note.empty()) context.note(note);

    ExportChoices choices = options.exports;
    choices.verb = "Converted";
    client::ReadoutOptions readoutOptions = choices.readoutOptions();
    // A raw log is the log memory itself: how full it was is known.
    readoutOptions.logMemory = input.kind == ConvertInput::Kind::rawLog;
    client::Readout readout(files, readoutOptions);
    const client::PlacedText placed = readout.placeText();
    switch (placed.outcome) {
    case client::StagedTextOutcome::emptyKeptEarlier:
        std::printf("%s holds no records; the files of the earlier readout in %s are kept as they were.\n",
                    options.input.c_str(), folder.c_str());
        return kExitOk;
    case client::StagedTextOutcome::cannotPlace: return context.fail("cannot write the track text " + placed.error);
    case client::StagedTextOutcome::placed: break;
    }
    return exportReadout(context, readout, choices, "The track text is complete.", "").exitCode;
}

}  // namespace

void addConvertCommand(CLI::App &app, RunContext &context, CommandRunner &chosen)
{
    CLI::App *command = app.add_subcommand(
        "convert", "make the files of a readout again without the logger, exactly as a readout would: from a saved "
                   "Wayfolk.txt, a raw DB.sr that a failed readout left, or an entry of the readout history");
    auto options = std::make_shared<ConvertOptions>();
    command
        ->add_option("FILE", options->input,
                     "the track text, the raw log, or a history entry like 12345/2026-12-10T12-00-00Z")
        ->required()
        ->check(nonEmptyPath());
    command->add_option("DIR", options->folder, "the target folder, made when missing")
        ->required()
        ->check(nonEmptyPath());
    addExportOptions(*command, options->exports);
    addQuietOption(*command, context);
    command->callback(
        [&chosen, &context, options] { chosen = [&context, options] { return convert(context, *options); }; });
}

}  // namespace trk7700::cli
