#pragma once
// What the form model's command files share, and nothing the views see: the
// command runner, the library call, and how results are sorted and put into
// words. Included only by form_*.cpp of the model.
#include "form_model.h"

#include "binding/result_meaning.h"
#include "binding/result_text.h"
#include "readout/readout_progress.h"
#include "settings/settings_fields.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace trk7700::form {

inline constexpr int kListedPorts = 37;

// What results mean is the one table's; the model words them.
using client::isImageCheckFailure;
using client::isNoAnswer;
using client::isToldByName;

inline std::string resultName(int32_t result) { return client::resultText(result); }

// "<number> <name>: <sentence>"
inline std::string resultWords(int32_t result, const std::string &sentence)
{
    return resultName(result) + ": " + sentence;
}

inline std::string imageFailureWords(const FormPlaces &places, int32_t result)
{
    const std::string image = places.firmwareFolder + kFirmwareImageName;
    switch (result) {
    case return_error_bin_file_path:
        return resultWords(result, text(TextId::imageFolderMissing, {places.firmwareFolder}));
    case return_can_not_open_bin_file: return resultWords(result, text(TextId::imageMissing, {image}));
    case return_bin_file_size_error: return resultWords(result, text(TextId::imageSize, {image}));
    case return_not_correct_bin_file: return resultWords(result, text(TextId::imageWrong, {image}));
    case return_bin_file_checksum_error: return resultWords(result, text(TextId::imageChecksum, {image}));
    case return_pc_not_enough_memory: return resultWords(result, text(TextId::pcMemory));
    default: return resultWords(result, text(TextId::imageUnreadable));
    }
}

inline std::string duration(double seconds) { return client::formatDuration(seconds); }

inline std::string megabytes(uint64_t bytes)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(bytes) / 1e6);
    std::string shown = buffer;
    for (char &c : shown)
        if (c == '.') c = ',';
    return shown;
}

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A settings field's entry without the blanks around it.
inline std::string trimmedEntry(const std::string &entry)
{
    const size_t first = entry.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
}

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

// One command at a time; its calls run on the executor's worker in order.
// A command is over when its action and the handlers of all its calls have
// returned and no call is outstanding.
class FormModel::Runner {
public:
    Runner(FormExecutor &executor, std::function<void()> runningChanged)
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

template <typename Result>
void FormModel::call(TextId status, std::function<Result()> work, std::function<void(const Result &)> then,
                     std::function<void()> whileRunning)
{
    call<Result>(text(status), std::move(work), std::move(then), std::move(whileRunning));
}

template <typename Result>
void FormModel::call(const std::string &status, std::function<Result()> work, std::function<void(const Result &)> then,
                     std::function<void()> whileRunning)
{
    if (!runner_->callsAllowed()) return;
    auto result = std::make_shared<Result>();
    setStatus(status);
    runner_->post([work = std::move(work), result] { *result = work(); },
                  [this, then = std::move(then), result] {
                      setStatus({});
                      if (const LinkCall *made = linkCallOf(*result)) tellBindingFailure(*made);
                      then(*result);
                  },
                  std::move(whileRunning));
}

}  // namespace trk7700::form
