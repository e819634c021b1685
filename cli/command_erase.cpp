// trk7700 erase: the logger's whole log memory, after a question.
#include "advice.h"
#include "commands.h"
#include "options.h"

#include "binding/result_meaning.h"

#include <cstdio>

namespace trk7700::cli {
namespace {

struct EraseOptions {
    bool yes = false;
};

// The confirmation rule and the question both come before the port is opened, so a refusal or a
// missing answer never touches the logger; only then is the erase run on a worker while the
// progress line shows its phase.
int erase(RunContext &context, const EraseOptions &options)
{
    // With no one to answer the question, only --yes lets the erase go ahead; without it the run
    // fails before anything is sent.
    if (!options.yes && !RunContext::someoneCanAnswer())
        return context.fail("erasing needs a confirmation: add --yes when no one can answer. Nothing was erased.");
    // Each run connects anew, so the log was never read since connecting: its
    // records are gone unless an earlier readout kept them.
    const std::string question = "Erase every track on the logger? The log was not read since connecting: records "
                                 "logged after the last readout are lost ('trk7700 download --erase' reads them "
                                 "first). This cannot be undone.";
    // --yes skips the question but still prints its warning as a note.
    if (options.yes)
        context.note("The log was not read since connecting: records logged after the last readout are lost. "
                     "(--yes)");
    else if (!context.ask(question)) {
        std::fprintf(stderr, "Nothing erased.\n");
        // A declined question ends with the failed status, never 0.
        return kExitFailed;
    }
    Connection connection(context);
    if (!connection.open()) return kExitFailed;
    auto progress = context.progress();
    const auto call = context.runOnWorker([&] { return context.library.eraseAllDb(connection.comPort()); },
                                          [&] { progress->phase("Erasing (this can take a few minutes)..."); },
                                          "The erase was broken off: the log may be partly erased.");
    progress->finish("");
    // When callMade rejects the call, the run ends failed with no message of its own here.
    if (!context.callMade(call)) return kExitFailed;
    // Any result isSuccess does not accept is turned into words by explainFailure.
    if (!client::isSuccess(call.result)) return context.fail("the erase failed: " + explainFailure(call.result));
    std::printf("The logger's log memory is erased.\n");
    return kExitOk;
}

}  // namespace

void addEraseCommand(CLI::App &app, RunContext &context, CommandRunner &chosen)
{
    CLI::App *command =
        app.add_subcommand("erase", "erase every track on the logger (asks first, warning that the log was not read)");
    auto options = std::make_shared<EraseOptions>();
    command->add_flag("-y,--yes", options->yes, "erase without asking (needed when no one can answer)");
    addPortOption(*command, context);
    addQuietOption(*command, context);
    // The callback only picks this run; the erase happens when chosen is called later, and the
    // lambda's copy of the shared pointer keeps the options alive until then.
    command->callback(
        [&chosen, &context, options] { chosen = [&context, options] { return erase(context, *options); }; });
}

}  // namespace trk7700::cli
