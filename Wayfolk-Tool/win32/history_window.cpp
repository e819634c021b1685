/*
 * Shows the history rows in a modal pop-up list and returns the index of the row chosen for
 * export. runHistoryDialog builds the pop-up, its list and two buttons, then runs its own message
 * loop until the DialogState it shares with historyProc is marked done. historyProc reaches that
 * state through the window's user data, and finish records the selection and destroys the pop-up.
 * The owner stays disabled for the whole loop.
 */
#include "history_window.h"

#include "text_codec.h"

#include <commctrl.h>

#include <array>

namespace wayfolk::win32 {

namespace {

constexpr wchar_t kHistoryClass[] = L"WayfolkToolHistory";
// Export and Close take the standard IDOK and IDCANCEL ids, so IsDialogMessageW in the loop turns
// Enter into Export and Escape into Close without any key handling here.
constexpr int kListId = 1, kExportId = IDOK, kCloseId = IDCANCEL;

// Lives on runHistoryDialog's stack and is reached by historyProc through GWLP_USERDATA; chosen
// stays empty unless a row was exported.
struct DialogState {
    HWND list = nullptr;
    bool done = false;
    std::optional<size_t> chosen;
};

// Closes the pop-up, or, for an export with no row selected, returns and leaves it open so the
// user can still pick one.
void finish(HWND dialog, DialogState &state, bool exportChosen)
{
    if (exportChosen) {
        // Asks for the first selected item after index -1, that is from the top; with single
        // selection this is the only one, or -1 when none.
        const LRESULT selected = SendMessageW(state.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
        if (selected < 0) return;  // exporting needs a row
        state.chosen = static_cast<size_t>(selected);
    }
    state.done = true;
    DestroyWindow(dialog);
}

LRESULT CALLBACK historyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for the few messages that come before WM_NCCREATE, which is why every case below checks
    // it.
    auto *state = reinterpret_cast<DialogState *>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        // The last argument of CreateWindowExW (&state) arrives here as lpCreateParams and is kept
        // for all later messages.
        SetWindowLongPtrW(dialog, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams));
        break;
    case WM_COMMAND:
        if (state != nullptr && (LOWORD(wParam) == kExportId || LOWORD(wParam) == kCloseId))
            finish(dialog, *state, LOWORD(wParam) == kExportId);
        return 0;
    case WM_NOTIFY:
        // A double click on the list exports the selected row, like the Export button.
        if (state != nullptr && reinterpret_cast<NMHDR *>(lParam)->code == NM_DBLCLK) finish(dialog, *state, true);
        return 0;
    case WM_CLOSE:
        if (state != nullptr) finish(dialog, *state, false);
        return 0;
    case WM_DESTROY:
        // Also when the window that owns it goes.
        if (state != nullptr) state->done = true;
        break;
    default: break;
    }
    return DefWindowProcW(dialog, message, wParam, lParam);
}

}  // namespace

std::optional<size_t> runHistoryDialog(HWND owner, HFONT font, const std::vector<trk7700::form::HistoryRow> &rows)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = historyProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kHistoryClass;
    // A second opening finds the class already registered, which is not an error.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return std::nullopt;

    DialogState state;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // 640 by 360 is the client area; AdjustWindowRectEx grows it to the outer size that the
    // caption and frame need.
    RECT frame{0, 0, 640, 360};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    RECT ownerRect{};
    GetWindowRect(owner, &ownerRect);
    // Placed 20 pixels right of and below the owner's top-left corner.
    HWND dialog = CreateWindowExW(WS_EX_DLGMODALFRAME, kHistoryClass, L"Verlauf \u2013 Wayfolk-Tool", style,
                                  ownerRect.left + 20, ownerRect.top + 20, frame.right - frame.left,
                                  frame.bottom - frame.top, owner, nullptr, instance, &state);
    if (dialog == nullptr) return std::nullopt;
    const auto child = [&](const wchar_t *cls, const wchar_t *text, DWORD more, int x, int y, int w, int h, int id) {
        HWND control = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | more, x, y, w, h, dialog,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return control;
    };
    child(L"STATIC",
          L"Gesicherte Auslesungen, die neueste zuerst. Die gewählte wird mit eigenem Namen in den Zielordner "
          L"exportiert.",
          SS_LEFT, 10, 8, 620, 30, -1);
    state.list = child(WC_LISTVIEWW, L"", WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 10,
                       40, 620, 270, kListId);
    SendMessageW(state.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    // Each pair is a column's heading and its width in pixels.
    const std::array<std::pair<const wchar_t *, int>, 4> columns = {
        {{L"Logger", 70}, {L"Ausgelesen", 150}, {L"Punkte", 90}, {L"Zeitraum", 300}}};
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<wchar_t *>(columns[static_cast<size_t>(c)].first);
        column.cx = columns[static_cast<size_t>(c)].second;
        SendMessageW(state.list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
    // Row r becomes list item r, so the selected item's index is also the index into rows that the
    // dialog returns.
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::wstring cells[] = {wide(rows[r].logger), wide(rows[r].time), wide(rows[r].points),
                                      wide(rows[r].span)};
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(r);
        item.pszText = const_cast<wchar_t *>(cells[0].c_str());
        // LVM_INSERTITEMW sets only column 0; the other three cells are set one by one on the same
        // item.
        SendMessageW(state.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        for (int c = 1; c < 4; ++c) {
            item.iSubItem = c;
            item.pszText = const_cast<wchar_t *>(cells[c].c_str());
            SendMessageW(state.list, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
        }
    }
    // The first row starts selected and focused, so Enter exports it at once; an empty history
    // leaves Export doing nothing.
    if (!rows.empty()) {
        LVITEMW selected{};
        selected.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        selected.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(state.list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&selected));
    }
    child(L"BUTTON", L"Exportieren", WS_TABSTOP | BS_DEFPUSHBUTTON, 420, 320, 100, 28, kExportId);
    child(L"BUTTON", L"Schließen", WS_TABSTOP | BS_PUSHBUTTON, 530, 320, 100, 28, kCloseId);

    // Modal: the window waits beneath it.
    EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    SetFocus(state.list);
    MSG message{};
    BOOL got = 1;
    // Ends when done is set or GetMessageW returns 0 (WM_QUIT) or -1; got remembers which.
    while (!state.done && (got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The program's end asked for meanwhile belongs to the window's own loop.
    if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
    // Empty for Close, Escape, closing the pop-up or its owner, and when the pop-up could not be
    // made.
    return state.chosen;
}

}  // namespace wayfolk::win32
