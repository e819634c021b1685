/*
 * Converts between UTF-8 and UTF-16 with the two Windows conversion calls, each called twice: once
 * to measure the result's length and once to fill a string of exactly that size. Empty input
 * returns an empty string without any call.
 */
#include "text_codec.h"

#include <windows.h>

namespace wayfolk::win32 {

std::wstring wide(std::string_view utf8)
{
    if (utf8.empty()) return {};
    // The length is counted for exactly utf8.size() bytes, not up to a terminator, so the result
    // holds no trailing null.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
    return text;
}

std::string utf8(std::wstring_view wide)
{
    if (wide.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
    return text;
}

}  // namespace wayfolk::win32
