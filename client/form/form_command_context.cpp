/*
 * Holds what a form's commands share: the library, the host, the view state and a runner that
 * calls back whenever a command starts or ends. Messages go to the host and are also kept as one
 * line of words, so that a command ending with an empty status shows its last message there. Every
 * setter of status or bar reports the change to the host through changed().
 */
#include "form_command_context.h"

#include "form_model_parts.h"

#include <chrono>

namespace trk7700::form {

CommandContext::CommandContext(FormLibrary &library, FormExecutor &executor, FormHost &host, FormPlaces places,
                               std::function<void()> refreshControls)
    : library(library), host(host), places(std::move(places)), runner(executor,
                                                                      [this] {
                                                                          // The status is settled from the kept message before
                                                                          // the controls are refreshed.
                                                                          commandStartedOrEnded();
                                                                          this->refreshControls();
                                                                      }),
      refreshControls(std::move(refreshControls))
{
}

bool CommandContext::tellBindingFailure(const LinkCall &call)
{
    // False when the call was made, so a caller can stop on true.
    if (call.made()) return false;
    // While closing, nobody is left to act on it.
    if (!runner.closing()) message({TextId::plain, {call.failure}, {}});
    return true;
}

void CommandContext::changed() { host.viewChanged(); }

void CommandContext::message(Message message)
{
    // On one line: each run of line breaks becomes a blank.
    std::string words;
    // "Saved\n\nfile" becomes "Saved file"; a break before any word adds nothing, since words is
    // still empty.
    for (const char c : fullText(message)) {
        if (c != '\n')
            words += c;
        else if (!words.empty() && words.back() != ' ')
            words += ' ';
    }
    lastMessageWords_ = words;
    changed();
    host.message(message);
}

void CommandContext::commandStartedOrEnded()
{
    // A starting command clears the status and forgets earlier messages, so only its own message
    // can fill the status when it ends.
    if (runner.running()) {
        view.status.clear();
        lastMessageWords_.clear();
    } else if (view.status.empty() && !lastMessageWords_.empty()) {
        view.status = lastMessageWords_;
    }
}

void CommandContext::setStatus(const std::string &status)
{
    view.status = status;
    changed();
}

void CommandContext::setBar(Bar bar, int percent, const std::string &barText)
{
    view.bar = bar;
    view.percent = percent;
    view.barText = barText;
    changed();
}

std::function<void()> CommandContext::busyWithElapsed(TextId what)
{
    // While closing, the bar is left as it is, though the returned function still sets it when
    // called.
    if (!runner.closing()) setBar(Bar::busy);
    const auto start = std::chrono::steady_clock::now();
    // Each call shows the text for what with the time since start; it captures this, so it must
    // not be called once the context is gone.
    return [this, what, start] {
        view.bar = Bar::busy;
        setStatus(text(TextId::elapsed, {text(what), duration(secondsSince(start))}));
    };
}

}  // namespace trk7700::form
