/*
 * Gives the command line's commands their shared services and opens the logger. RunContext prints
 * failures and notes to standard error, builds the progress report, asks yes/no questions, and
 * runs a blocking library call on a worker thread while the calling thread watches for an
 * interrupt signal and ticks progress. Connection uses runOnWorker to put the logger into dump
 * mode, either on the named port or by the library's own search when the port is "auto". Its
 * destructor leaves dump mode only when open succeeded. When the search finds nothing, each port
 * is diagnosed so the user is told why.
 */
#include "run_context.h"

#include "advice.h"
#include "binding/result_meaning.h"
#include "binding/result_text.h"
#include "interrupt.h"
#include "platform.h"
#include "port_words.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace trk7700::cli {

using client::LinkCall;

// Always prints, quiet or not, and returns kExitFailed so that a command can end with return
// fail(...).
int RunContext::fail(const std::string &message) const
{
    std::fprintf(stderr, "trk7700: %s\n", message.c_str());
    return kExitFailed;
}

// Notes are progress words only: quiet drops them, but failures still show.
void RunContext::note(const std::string &message) const
{
    if (!quiet) std::fprintf(stderr, "%s\n", message.c_str());
}

// A call that could not be made (library or entry point not found) has no meaningful result code,
// so callers must check this before reading call.result.
bool RunContext::callMade(const LinkCall &call) const
{
    if (call.made()) return true;
    fail(call.failure + " Build the project or reinstall it so that the library lies beside trk7700 or under lib/.");
    return false;
}

// When quiet, the report goes to the discarding stream, marked as no terminal; without such a
// stream it falls back to standard error even when quiet.
std::unique_ptr<ProgressReport> RunContext::progress() const
{
    std::FILE *nowhere = discardedOutput();
    if (quiet && nowhere != nullptr) return std::make_unique<ProgressReport>(nowhere, false);
    return std::make_unique<ProgressReport>(stderr, standardErrorIsTerminal());
}

// outcome is captured by reference; runWork joins the worker before returning, so the write lands
// before outcome is read.
LinkCall RunContext::runOnWorker(const std::function<LinkCall()> &call, const std::function<void()> &tick,
                                 const std::string &afterwards)
{
    LinkCall outcome;
    runWork([&] { outcome = call(); }, tick, afterwards);
    return outcome;
}

void RunContext::runWork(const std::function<void()> &work, const std::function<void()> &tick,
                         const std::string &afterwards)
{
    // A signal that came before the work begins ends the run before it.
    if (interruptSignal() != 0) endInterruptedRun(afterwards);
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // The worker sets done under the mutex before notifying, so the waiting loop cannot miss the
    // finish between its check and its wait.
    std::thread worker = startWorker([&] {
        work();
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    // nextTick starts at now, so the first tick comes after the first 50 ms wait that ends
    // unfinished; for work of 500 ms the ticks fall near 50, 250 and 450 ms.
    auto nextTick = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex);
    while (!done) {
        // Short waits: a signal is noticed within 50 ms.
        finished.wait_for(lock, std::chrono::milliseconds(50));
        // wait_for also returns on timeout or spuriously, so done is read again under the lock.
        if (done) break;
        if (interruptSignal() != 0) {
            // The lock is released before the run is ended, so the worker can still take it to
            // mark itself done.
            lock.unlock();
            endInterruptedRun(afterwards);
        }
        if (std::chrono::steady_clock::now() >= nextTick) {
            lock.unlock();
            // tick runs unlocked, so a slow tick does not keep the worker from finishing.
            tick();
            lock.lock();
            // Measured from after the tick, so ticks are at least 200 ms apart however long tick
            // takes.
            nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        }
    }
    lock.unlock();
    // The worker may still be returning after setting done; join waits for it, so work's captures
    // stay valid.
    worker.join();
    // A signal to the terminal's group ends a program the work started as
    // well: the work then ends at the same moment and must not count as done.
    if (interruptSignal() != 0) endInterruptedRun(afterwards);
}

bool RunContext::someoneCanAnswer() { return standardInputIsTerminal(); }

// Without a terminal on standard input nobody can answer, so the default no is returned without a
// prompt.
bool RunContext::ask(const std::string &question) const
{
    if (!someoneCanAnswer()) return false;
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string answer;
    char c = 0;
    for (;;) {
        const InputRead got = readInputCharacter(c);
        if (interruptSignal() != 0) endInterruptedRun();
        // A broken read is retried, not taken as the end of the answer.
        if (got == InputRead::broken) continue;
        if (got == InputRead::end || c == '\n') break;
        answer += c;
    }
    // Only these four exact answers mean yes: "YES", " y" or an empty line all give no.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

namespace {

// The search tries COM0 to COM256, as the library does.
constexpr int kHighestSearchedPort = 256;
// Of the ports that are there, this many are told.
constexpr size_t kPortsTold = 6;

// Why the search found no logger, port by port, as --port N words a port: the
// ports that are there, each held by a program, silent, or not to be used.
std::string explainSearchFailure()
{
    using Reason = client::PortDiagnosis::Reason;
    // present counts every port that exists; told keeps words for the first kPortsTold of them
    // only.
    std::vector<std::string> told;
    size_t present = 0;
    for (int number = 1; number <= kHighestSearchedPort; ++number) {
        const client::PortDiagnosis d = client::diagnosePort(number);
        // These reasons mean the number names no port here, so such numbers are neither counted
        // nor told.
        switch (d.reason) {
        case Reason::numberedFromOne:
        case Reason::variableEmpty:
        case Reason::notInVariableFolder:
        case Reason::notInPortFolder:
        case Reason::notNumbered:
        case Reason::missingOnWindows: continue;
        default: break;
        }
        // Counting goes on past the told ones: with 9 ports present, 6 are told and the text ends
        // "(and 3 more ports)".
        if (++present > kPortsTold) continue;
        // A port that opens was searched and stayed silent: no logger greeted on it.
        told.push_back(d.reason == Reason::opensNow
                           ? d.port + " opens, but no logger greeted on it (it stayed silent, or the device on it "
                                      "is no logger)."
                           : explainPortFailure(d));
    }
    if (present == 0) return "No port is there at all: the logger is unplugged, or its cable is not recognized.";
    std::string words;
    for (const std::string &line : told) words += (words.empty() ? "" : " ") + line;
    if (present > told.size()) words += " (and " + std::to_string(present - told.size()) + " more ports)";
    return words;
}

}  // namespace

// open_ is set only after a successful open, so a failed open leaves nothing to exit; the exit's
// result is ignored.
Connection::~Connection()
{
    if (open_) context_.library.exitDumpMode();
}

bool Connection::open()
{
    LinkCall call;
    int32_t found = 0;
    if (context_.port == "auto") {
        context_.note("Searching the ports for a logger...");
        // The empty tick prints nothing, but the wait still notices an interrupt.
        call = context_.runOnWorker([&] { return context_.library.autoIntoDumpMode(found); }, [] {});
    } else {
        // atoi gives 0 for a text that is no number, and that 0 goes to the library as the port.
        found = std::atoi(context_.port.c_str());
        call = context_.runOnWorker([&] { return context_.library.intoDumpMode(found); }, [] {});
    }
    if (!context_.callMade(call)) return false;
    // Three wordings: a failed search explains every port, an unavailable named port explains that
    // port, and any other result is explained by its meaning.
    if (!client::isSuccess(call.result)) {
        if (context_.port == "auto" && client::resultMeaning(call.result) == client::ResultMeaning::portUnavailable)
            context_.fail("no logger found on any port (" + client::resultText(call.result) + "). " +
                          explainSearchFailure() +
                          " Check that it is switched on and connected; 'trk7700 ports' lists the ports.");
        else if (client::resultMeaning(call.result) == client::ResultMeaning::portUnavailable)
            context_.fail("cannot connect on COM" + context_.port + ": " + client::resultText(call.result) + ". " +
                          explainPortFailure(found));
        else
            context_.fail("cannot connect on COM" + context_.port + ": " + explainFailure(call.result));
        return false;
    }
    // Recorded only after success, because the destructor depends on open_.
    comPort_ = found;
    open_ = true;
    const std::string device = portDevicePath(found);
    setLoggerDevice(device);
    // An empty device path is left out of the note.
    context_.note("Connected to the logger on COM" + std::to_string(found) +
                  (device.empty() ? "" : " (" + device + ")") + ".");
    return true;
}

}  // namespace trk7700::cli
