/*
 * Turns a library result code into the text the command line prints: the result's own text, then a
 * colon and a sentence of what to do. whatToDo first sorts the code into a meaning group with
 * client::resultMeaning. Groups that hold several codes pick their sentence through a helper keyed
 * on the exact code, and the helper's default case covers the rest of that group. Success and
 * unknown results get no sentence, so explainFailure returns the result text alone.
 * gpsBabelInstallAdvice separately says how to get GPSBabel, worded by where the program is told
 * to find it.
 */
#include "advice.h"

#include "TRK7700_DLL.h"
#include "binding/result_meaning.h"
#include "binding/result_text.h"
#include "gpsbabel/gpsbabel_run.h"
#include "system/program_runner.h"

namespace trk7700::cli {
namespace {

using client::ResultMeaning;

// Reached only for file-fault codes; the two create cases share one sentence, and every other
// file-fault code gets the read-back sentence from the default.
const char *fileAdvice(int32_t result)
{
    switch (result) {
    case return_can_not_create_db_file:
        return "The log file could not be created. Check the target folder: it must be writable.";
    case return_can_not_create_sort_db_file:
    case return_can_not_create_output_file:
        return "A file in the target folder could not be written. Check the folder's permissions and free space.";
    default: return "A working file in the target folder could not be read back. Check the folder and retry.";
    }
}

// Only no-answer codes come here: the two named codes are connection problems, and the default
// covers the remaining no-answer case, the receiver's missing time.
const char *noAnswerAdvice(int32_t result)
{
    switch (result) {
    case return_device_time_out:
        return "The logger stopped answering. Check the connection (cable, Bluetooth range) and retry.";
    case return_device_information_no_answer:
        return "The logger did not answer the information request. Check the connection and retry.";
    default: return "The logger's GPS receiver has no valid time yet. Give it a view of the sky and retry.";
    }
}

// The limits in these sentences restate what each refusal code names; the default covers any other
// refused setting, the time-and-distance conflict.
const char *settingAdvice(int32_t result)
{
    switch (result) {
    case return_timeInterval_over_3600second_error: return "The time interval can be at most 3600 seconds.";
    case return_displacementinterval_over_3000meter_error: return "The distance interval can be at most 3000 metres.";
    case return_log_min_speed_over_20_knot_error: return "The minimum speed can be at most 36 km/h (20 knots).";
    default: return "Give either a time interval or a distance interval, not both.";
    }
}

// The 131,327-byte figure is the combined limit the user must meet; it is not checked here, only
// reported.
const char *voicePromptAdvice(int32_t result)
{
    switch (result) {
    case return_uncompleted_wave_files:
        return "The voice prompt files are incomplete: reinstall the tool so that its wav folder holds all eight.";
    case return_file_size_over_128K_bytes:
        return "The voice prompt files are too large together (at most 131,327 bytes).";
    default: return "The voice prompt folder cannot be entered: reinstall the tool.";
    }
}

// Each named image code gets its own sentence; the default covers the remaining image fault, the
// checksum error.
const char *imageAdvice(int32_t result)
{
    switch (result) {
    case return_error_bin_file_path: return "The firmware folder cannot be entered. Check the folder name.";
    case return_can_not_open_bin_file: return "The folder holds no readable firmware image TRK7700_Encode.Bin.";
    case return_bin_file_size_error: return "The firmware image must be exactly 65,536 bytes long; this one is not.";
    case return_not_correct_bin_file: return "This file is not a firmware image for the TRK-7700.";
    default: return "The firmware image is damaged (checksum error). Get a fresh copy.";
    }
}

// An empty string means that there is no advice, and explainFailure then appends nothing.
const char *whatToDo(int32_t result)
{
    switch (client::resultMeaning(result)) {
    case ResultMeaning::success:
    case ResultMeaning::unknown: return "";
    case ResultMeaning::portUnavailable:
        return "No logger could be opened there. Check that it is switched on and connected, that the port "
               "number is right (see 'trk7700 ports'), that no other program uses the port, and that you may "
               "use serial ports (group 'dialout').";
    case ResultMeaning::dumpModeRefused:
        return "The port opened but the logger did not enter its dump mode. Switch the logger off and on "
               "again, then retry.";
    case ResultMeaning::outOfMemory: return "The computer ran out of memory. Close other programs and retry.";
    case ResultMeaning::fileFault: return fileAdvice(result);
    case ResultMeaning::noAnswer: return noAnswerAdvice(result);
    case ResultMeaning::connectionLost: return "The logger is not in dump mode. Connect again.";
    case ResultMeaning::checksumFault:
        return "The logger reported a checksum error for the upload. Retry; if it repeats, check the connection.";
    case ResultMeaning::settingRefused: return settingAdvice(result);
    case ResultMeaning::voicePromptFault: return voicePromptAdvice(result);
    case ResultMeaning::informationInvalid:
        return "The logger sent invalid device information. Switch it off and on again, then retry.";
    case ResultMeaning::imageFault: return imageAdvice(result);
    }
    // Reached only if the meaning holds a value outside its enumerators; the switch has no default
    // so that a new meaning without a case can be flagged at compile time.
    return "";
}

}  // namespace

std::string explainFailure(int32_t result)
{
    // The result text always comes first, and the advice is appended after ": " only when it is
    // non-empty, so there is no dangling colon.
    std::string text = client::resultText(result);
    const std::string advice = whatToDo(result);
    if (!advice.empty()) text += ": " + advice;
    return text;
}

std::string gpsBabelInstallAdvice()
{
    // A packaged GPSBabel is fixed by installing the named package; any other source gets the
    // PATH-or-beside-the-exe wording instead.
    if (client::gpsBabelSource() == client::GpsBabelSource::package)
        return std::string("install the Debian package '") + client::kGpsBabelPackage + "'";
    return "install GPSBabel and put the folder that holds gpsbabel.exe on the program search path (PATH), or put "
           "gpsbabel.exe beside trk7700.exe";
}

}  // namespace trk7700::cli
