// The "Verlauf" dialog on Windows: the readouts kept in the history, newest
// first, in a list with logger, time, points and span; "Exportieren" hands
// back the chosen row. Modal over the window that owns it.
#pragma once

#include "form_host.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace wayfolk::win32 {

std::optional<size_t> runHistoryDialog(HWND owner, HFONT font, const std::vector<trk7700::form::HistoryRow> &rows);

}  // namespace wayfolk::win32
