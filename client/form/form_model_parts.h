/*
 * Helpers the model's command files use to turn library results and measured figures into the
 * window's German. A result code becomes "name: sentence". Firmware image faults each get a
 * sentence naming the folder or image concerned. Byte counts become megabytes with a decimal
 * comma, and elapsed seconds come from the steady clock. The FormModel call templates forward
 * unchanged to the command context, so status, work, handler and the optional while-running
 * callback behave exactly as the context's call does.
 */
#pragma once
// What the form model's command files share, and nothing the views see: the
// command context, the command families, and how results are sorted and put
// into words. Included only by form_*.cpp of the model.
#include "form_command_context.h"
#include "form_connection.h"
#include "form_maintenance.h"
#include "form_model.h"
#include "form_settings.h"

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

inline std::string imageFailureWords(const std::string &imageFolder, int32_t result)
{
    // Plain concatenation adds no separator; this relies on the folder already ending in one, as
    // FormPlaces keeps firmwareFolder.
    const std::string image = imageFolder + kFirmwareImageName;
    // The folder fault names the folder, the memory fault names nothing, and any other code falls
    // to the generic unreadable-image sentence.
    switch (result) {
    case return_error_bin_file_path: return resultWords(result, text(TextId::imageFolderMissing, {imageFolder}));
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
    // For example, 2560000 bytes gives 2.56, printed as "2.6" and shown as "2,6"; even the largest
    // uint64_t fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(bytes) / 1e6);
    std::string shown = buffer;
    for (char &c : shown)
        if (c == '.') c = ',';
    return shown;
}

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    // A double duration keeps the fractional seconds that duration() then formats.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A settings field's entry without the blanks around it.
inline std::string trimmedEntry(const std::string &entry)
{
    const size_t first = entry.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // For "  abc \t", first is 2 and the last non-blank is 4, so the length is 3 and the result is
    // "abc"; an all-blank entry returns empty.
    return entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
}

template <typename Result>
void FormModel::call(TextId status, std::function<Result()> work, std::function<void(const Result &)> then,
                     std::function<void()> whileRunning)
{
    context_->call<Result>(status, std::move(work), std::move(then), std::move(whileRunning));
}

template <typename Result>
void FormModel::call(const std::string &status, std::function<Result()> work, std::function<void(const Result &)> then,
                     std::function<void()> whileRunning)
{
    context_->call<Result>(status, std::move(work), std::move(then), std::move(whileRunning));
}

}  // namespace trk7700::form
