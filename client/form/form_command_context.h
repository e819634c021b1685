#pragma once
// What every command of the window works through: the runner that lets one
// command run at a time, the library calls on the executor's worker, the
// messages and questions, the status line and its bar. The command families
// (connection, maintenance, settings, readout) share one context.
#include "form_executor.h"
#include "form_host.h"
#include "form_library.h"
#include "form_places.h"
#include "form_texts.h"
#include "form_view.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace trk7700::form {

// One command at a time; its calls run on the executor's worker in order.
// A command is over when its action and the handlers of all its calls have
// returned and no call is outstanding.
class CommandRunner {
public:
    CommandRunner(FormExecutor &executor, std::function<void()> runningChanged)
        : executor_(executor), runningChanged_(std::move(runningChanged))
    {
    }

    bool running() const { return running_; }
    bool closing() const { return phase_ != Phase::open; }

    bool start(const std::function<void()> &action)
    {
        if (running_ || phase_ != Phase::open) return false;
        runCommand(action);
        return true;
    }

    // No further command starts and the running one makes no further calls
    // (unless it asked to finish); once it is over, `last` runs as the final command.
    void close(const std::function<void()> &last)
    {
        if (phase_ != Phase::open) return;
        lastCommand_ = last;
        phase_ = Phase::waitingForCommand;
        if (running_) return;
        phase_ = Phase::lastCommand;
        runCommand(lastCommand_);
    }

    // The running command's further calls still run when closing begins, so
    // that work which must not stop halfway (a readout and its conversion) completes.
    void finishEvenWhenClosing() { finishEvenWhenClosing_ = running_; }

    bool callsAllowed() const { return phase_ != Phase::waitingForCommand || finishEvenWhenClosing_; }

    void post(std::function<void()> work, std::function<void()> done, std::function<void()> whileRunning)
    {
        ++outstanding_;
        const bool ticking = static_cast<bool>(whileRunning);
        if (ticking) executor_.startTicking(std::move(whileRunning));
        executor_.run(std::move(work), [this, done = std::move(done), ticking] {
            if (ticking) executor_.stopTicking();
            --outstanding_;
            ++handlersActive_;
            done();
            --handlersActive_;
            finishIfDone();
        });
    }

private:
    enum class Phase { open, waitingForCommand, lastCommand };

    void runCommand(const std::function<void()> &action)
    {
        running_ = true;
        runningChanged_();
        ++handlersActive_;
        action();
        --handlersActive_;
        finishIfDone();
    }

    void finishIfDone()
    {
        if (!running_ || handlersActive_ > 0 || outstanding_ > 0) return;
        running_ = false;
        finishEvenWhenClosing_ = false;
        runningChanged_();
        if (phase_ == Phase::waitingForCommand) {
            phase_ = Phase::lastCommand;
            runCommand(lastCommand_);
        }
    }

    FormExecutor &executor_;
    std::function<void()> runningChanged_;
    bool running_ = false;
    int outstanding_ = 0;
    int handlersActive_ = 0;
    Phase phase_ = Phase::open;
    bool finishEvenWhenClosing_ = false;
    std::function<void()> lastCommand_;
};

// The library call inside a result: the result itself, its member `call`, or none.
template <typename Result>
const LinkCall *linkCallOf(const Result &result)
{
    if constexpr (std::is_same_v<Result, LinkCall>)
        return &result;
    else if constexpr (requires { result.call; })
        return &result.call;
    else
        return nullptr;
}

class CommandContext {
public:
    // refreshControls: what can act now, after a command started or ended.
    CommandContext(FormLibrary &library, FormExecutor &executor, FormHost &host, FormPlaces places,
                   std::function<void()> refreshControls);
    CommandContext(const CommandContext &) = delete;
    CommandContext &operator=(const CommandContext &) = delete;

    FormLibrary &library;
    FormHost &host;
    const FormPlaces places;
    FormView view;
    CommandRunner runner;
    const std::function<void()> refreshControls;

    // A library call on the worker: the status line says what runs, a binding
    // failure is told, then `then` handles the result on the window's thread.
    template <typename Result>
    void call(const std::string &status, std::function<Result()> work, std::function<void(const Result &)> then,
              std::function<void()> whileRunning = {});
    template <typename Result>
    void call(TextId status, std::function<Result()> work, std::function<void(const Result &)> then,
              std::function<void()> whileRunning = {})
    {
        call<Result>(text(status), std::move(work), std::move(then), std::move(whileRunning));
    }

    void changed();
    // A box's words also stay in the status line when the command said nothing else there.
    void message(Message message);
    void setStatus(const std::string &text);
    void setBar(Bar bar, int percent = 0, const std::string &barText = {});
    // For a call of unknown length: a busy bar now, and a ticker that shows
    // the time elapsed since now.
    std::function<void()> busyWithElapsed(TextId what);
    // A call the binding could not make is told; true then.
    bool tellBindingFailure(const LinkCall &call);

private:
    // Each command's status line starts empty; a command that ends without
    // words of its own leaves its last box's words there, so the line never
    // shows an earlier command's outcome as this one's.
    void commandStartedOrEnded();
    std::string lastMessageWords_;
};

template <typename Result>
void CommandContext::call(const std::string &status, std::function<Result()> work,
                          std::function<void(const Result &)> then, std::function<void()> whileRunning)
{
    if (!runner.callsAllowed()) return;
    auto result = std::make_shared<Result>();
    setStatus(status);
    runner.post([work = std::move(work), result] { *result = work(); },
                [this, then = std::move(then), result] {
                    setStatus({});
                    if (const LinkCall *made = linkCallOf(*result)) tellBindingFailure(*made);
                    then(*result);
                },
                std::move(whileRunning));
}

}  // namespace trk7700::form
