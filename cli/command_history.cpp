// trk7700 history: the readouts kept, each with its records and their first
// and last time, and the removal of one entry after a question.
#include "commands.h"
#include "history/readout_comparison.h"
#include "history/readout_history.h"
#include "memory_words.h"
#include "options.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace trk7700::cli {
namespace {

struct HistoryOptions {
    std::string remove;  // --remove ENTRY
    bool yes = false;
};

// "12,345 records, 2026-11-20 09:23 CET to 2026-11-20 17:02 CET"
std::string spanWords(const client::RecordSpan &span)
{
    std::string words = groupedNumber(span.records) + (span.records == 1 ? " record" : " records");
    if (span.dated()) words += ", " + localMinute(span.oldest) + " to " + localMinute(span.newest);
    return words;
}

// Lists the kept readouts: listHistory() decides whether anything is kept and names the entry used
// in the two hints, while historyWithSpans() gives the rows that are printed.
int showHistory()
{
    const auto entries = client::listHistory();
    // Returning here when nothing is kept also keeps entries.back() at the end of this function
    // from meeting an empty list.
    if (entries.empty()) {
        std::printf("No readout kept yet in %s\n", client::historyFolder().c_str());
        return kExitOk;
    }
    std::printf("Readouts kept in %s (logger serial number / time of the readout, UTC):\n",
                client::historyFolder().c_str());
    // Each entry's records and their first and last time (local), and what
    // was new or lost against the entry before of the same logger.
    for (const auto &row : client::historyWithSpans()) {
        // A row that cannot be read shows its error where the count, times and comparison would
        // stand.
        const std::string records =
            row.readable ? spanWords(row.span) + ", " + comparisonCell(row.comparison) : "cannot be read: " + row.error;
        // The name is padded to 40 columns and the compressed size to 9, so the record columns
        // line up while names stay within that width.
        std::printf("  %-40s %-9s %s\n", row.entry.name.c_str(), byteSize(row.entry.compressedBytes).c_str(),
                    records.c_str());
    }
    std::printf("Export one again with: trk7700 convert %s DIR [--gpx ...]\n", entries.back().name.c_str());
    std::printf("Remove one with: trk7700 history --remove %s\n", entries.back().name.c_str());
    return kExitOk;
}

// Steps run in the order find, check that a confirmation is possible, ask, remove; nothing is
// touched before removeHistoryEntry, so each early return leaves the history as it was.
int removeEntry(RunContext &context, const HistoryOptions &options)
{
    const auto rows = client::historyWithSpans();
    // Only an exact match of the whole entry name counts, e.g. "12345/2026-12-10T12-00-00Z".
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const auto &r) { return r.entry.name == options.remove; });
    if (row == rows.end())
        return context.fail("the history holds no entry " + options.remove +
                            " (see trk7700 history). Nothing was "
                            "removed.");
    // Without --yes, and with no one able to answer, the command fails instead of asking into the
    // void.
    if (!options.yes && !RunContext::someoneCanAnswer())
        return context.fail("removing a readout needs a confirmation: add --yes when no one can answer. Nothing was "
                            "removed.");
    const std::string question = "Remove the readout " + row->entry.name + " (" +
                                 (row->readable ? spanWords(row->span) : "unreadable") +
                                 ") from the history? Its track text cannot be made again from it.";
    // With --yes the question is still passed to note, with "(--yes)" appended, so the run records
    // what was removed without asking.
    if (options.yes)
        context.note(question + " (--yes)");
    else if (!context.ask(question)) {
        // A declined question ends with kExitFailed, not kExitOk, because the asked removal did
        // not happen.
        std::fprintf(stderr, "Nothing removed.\n");
        return kExitFailed;
    }
    std::string error;
    if (!client::removeHistoryEntry(options.remove, error))
        return context.fail("cannot remove " + options.remove + ": " + error);
    std::printf("Removed %s from the history.\n", options.remove.c_str());
    return kExitOk;
}

}  // namespace

void addHistoryCommand(CLI::App &app, RunContext &context, CommandRunner &chosen)
{
    CLI::App *command = app.add_subcommand(
        "history", "the readouts kept: every complete readout's track text, compressed, per logger under "
                   "$XDG_DATA_HOME/trk7700/history (~/.local/share/trk7700/history), each with its records and "
                   "their first and last time");
    // The options live in a shared_ptr because CLI11 writes into its fields while parsing and the
    // callbacks, which copy the pointer, read them after this function has returned.
    auto options = std::make_shared<HistoryOptions>();
    command
        ->add_option("--remove", options->remove,
                     "remove the entry ENTRY, like 12345/2026-12-10T12-00-00Z, from the history (asks first)")
        ->type_name("ENTRY")
        ->check(nonEmptyPath());
    // needs("--remove") makes CLI11 refuse --yes given without --remove.
    command->add_flag("-y,--yes", options->yes, "remove without asking (needed when no one can answer)")
        ->needs("--remove");
    addQuietOption(*command, context);
    // An empty remove selects the listing; any entry name selects removeEntry with the same
    // options object.
    command->callback([&chosen, &context, options] {
        if (options->remove.empty())
            chosen = showHistory;
        else
            chosen = [&context, options] { return removeEntry(context, *options); };
    });
}

}  // namespace trk7700::cli
