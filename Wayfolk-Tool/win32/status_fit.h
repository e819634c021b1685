// How much of a text a wrapping static control shows: whole lines only, as
// many as its height holds, the last one ending in "…" when the text goes on.
#pragma once

#include <windows.h>

#include <string>

namespace wayfolk::win32 {

// The lines of the text wrapped at words into width pixels with the font
// selected into dc: how many, and how high each is.
int wrappedLines(HDC dc, const std::wstring &text, int width);

// The text cut at a word so that it and "…" fill at most `lines` lines of
// width pixels; the text itself when it fits.
std::wstring fittedToLines(HDC dc, const std::wstring &text, int width, int lines);

}  // namespace wayfolk::win32
