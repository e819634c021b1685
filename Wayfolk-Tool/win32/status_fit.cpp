/*
 * Cuts a text so it fits a wrapping static control of a given width and line count. wrappedLines
 * measures with DrawTextW in DT_CALCRECT mode and rounds the height up to whole lines;
 * fittedToLines uses it to binary-search the longest word-boundary prefix that still fits with "
 * …" appended.
 */
#include "status_fit.h"

#include <algorithm>
#include <vector>

namespace wayfolk::win32 {

int wrappedLines(HDC dc, const std::wstring &text, int width)
{
    if (text.empty()) return 0;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    RECT needed{0, 0, std::max(width, 1), 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    const int lineHeight = std::max(1, static_cast<int>(metrics.tmHeight));
    // Rounds up: a height of 46 with 15-pixel lines gives (46 + 14) / 15 = 4 lines.
    return (needed.bottom - needed.top + lineHeight - 1) / lineHeight;
}

std::wstring fittedToLines(HDC dc, const std::wstring &text, int width, int lines)
{
    if (wrappedLines(dc, text, width) <= lines) return text;
    // The longest cut at a blank that still fits with "…": the cuts are
    // ordered, so a binary search over them finds it.
    std::vector<size_t> cuts;
    for (size_t at = 0; at < text.size(); ++at)
        if (text[at] == L' ' && (cuts.empty() || cuts.back() + 1 != at)) cuts.push_back(at);
    const auto shownAt = [&text](size_t cut) { return text.substr(0, cut) + L" \u2026"; };
    size_t low = 0, high = cuts.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (wrappedLines(dc, shownAt(cuts[middle]), width) <= lines)
            low = middle + 1;
        else
            high = middle;
    }
    // low counts the cuts that fit; with none, only the ellipsis is left.
    return low == 0 ? std::wstring(L"\u2026") : shownAt(cuts[low - 1]);
}

}  // namespace wayfolk::win32
