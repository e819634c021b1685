/*
 * Asks FormatMessageA for the system's text of a code, letting the system allocate the buffer,
 * then trims trailing line ends and blanks.
 */
#include "system/windows_error.h"

#include <windows.h>

namespace trk7700::client {

std::string windowsErrorText(unsigned long code)
{
    char *text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    // The text is copied here, before LocalFree releases the system's buffer.
    std::string words = text != nullptr ? text : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
    return words;
}

}  // namespace trk7700::client
