#pragma once
// What each of the library's results means, apart from any words: one table
// by which the window and the command line both decide and choose their words.
#include <cstdint>

namespace trk7700::client {

enum class ResultMeaning {
    success,             // the operation did what it was asked (each operation has its own result)
    portUnavailable,     // the port could not be opened
    dumpModeRefused,     // the port opened but the logger did not enter dump mode
    outOfMemory,         // the computer ran out of memory
    fileFault,           // a file in the target folder could not be made or read back
    noAnswer,            // the logger did not answer (when the port went away, the library closed it)
    connectionLost,      // the library has no connection: not in dump mode
    checksumFault,       // the logger reported a checksum error for an upload
    settingRefused,      // a setting outside what the logger takes
    voicePromptFault,    // the voice prompt files are missing, incomplete or too large
    informationInvalid,  // the logger's device information was invalid
    imageFault,          // the firmware image failed its check
    unknown,             // a value outside the library's table
};

ResultMeaning resultMeaning(int32_t result);

inline bool isSuccess(int32_t result) { return resultMeaning(result) == ResultMeaning::success; }

// The results by which an operation says that the logger did not answer.
inline bool isNoAnswer(int32_t result) { return resultMeaning(result) == ResultMeaning::noAnswer; }

// The failures of the firmware image check: the image itself, or the memory to read it.
inline bool isImageCheckFailure(int32_t result)
{
    const ResultMeaning meaning = resultMeaning(result);
    return meaning == ResultMeaning::imageFault || meaning == ResultMeaning::outOfMemory;
}

// The refusals of a settings store that are told by number and name: the
// values, the voice prompts, the memory, the connection.
inline bool isToldByName(int32_t result)
{
    switch (resultMeaning(result)) {
    case ResultMeaning::settingRefused:
    case ResultMeaning::voicePromptFault:
    case ResultMeaning::outOfMemory:
    case ResultMeaning::connectionLost: return true;
    default: return false;
    }
}

}  // namespace trk7700::client
