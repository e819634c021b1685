/*
 * Serves the model's requests to the user through Windows dialogs, each owned by the main window
 * so they sit above it. Messages and questions get the model's full message text converted to
 * UTF-16; folder and file choices come back as UTF-8 paths, or empty when the user cancels. The
 * history choice goes to runHistoryDialog with the window's font, closeWindow destroys the window,
 * and endProgram ends the process.
 */
#include "window_host.h"

#include "history_window.h"
#include "text_codec.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

namespace wayfolk::win32 {

using trk7700::form::Answer;
using trk7700::form::fullText;
using trk7700::form::Message;

namespace {

// The folder dialog opens in the current target folder.
int CALLBACK folderDialogStarted(HWND dialog, UINT message, LPARAM, LPARAM startFolder)
{
    // startFolder is the pointer chooseFolder stores in BROWSEINFOW::lParam; 0 means no start
    // folder, and the dialog opens at its default place.
    if (message == BFFM_INITIALIZED && startFolder != 0) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, startFolder);
    return 0;
}

}  // namespace

// The model reports a change and the whole form is redrawn through the draw function passed in.
void WindowHost::viewChanged() { draw_(); }

void WindowHost::message(const Message &message)
{
    const std::wstring text = wide(fullText(message));
    MessageBoxW(window_.window(), text.c_str(), kWindowTitle, MB_OK);
}

Answer WindowHost::ask(const Message &question, Answer defaultAnswer)
{
    // A task dialog names its buttons "Ja" and "Nein" whatever the system's
    // language, and Escape (or closing it) answers no.
    const std::wstring text = wide(fullText(question));
    const TASKDIALOG_BUTTON buttons[] = {{IDYES, L"Ja"}, {IDNO, L"Nein"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = window_.window();
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = kWindowTitle;
    config.pszContent = text.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.cButtons = 2;
    config.pButtons = buttons;
    // The button Enter presses matches the model's default answer.
    config.nDefaultButton = defaultAnswer == Answer::yes ? IDYES : IDNO;
    // Stays IDNO if the dialog fails or returns no button.
    int pressed = IDNO;
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) {
        // Without task dialogs: a plain box, no as the default.
        pressed =
            MessageBoxW(window_.window(), text.c_str(), kWindowTitle,
                        MB_YESNO | MB_ICONQUESTION | (defaultAnswer == Answer::yes ? MB_DEFBUTTON1 : MB_DEFBUTTON2));
    }
    // Any other result, such as a cancelled box, counts as no.
    return pressed == IDYES ? Answer::yes : Answer::no;
}

std::optional<std::string> WindowHost::chooseFolder(const std::string &startFolder)
{
    const std::wstring start = wide(startFolder);
    BROWSEINFOW browse{};
    browse.hwndOwner = window_.window();
    browse.lpszTitle = L"Wählen Sie einen Ordner aus";
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    browse.lpfn = folderDialogStarted;
    // start is local and outlives SHBrowseForFolderW, so the pointer handed to the callback stays
    // valid while the dialog is open.
    browse.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (chosen == nullptr) return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    const bool hasPath = SHGetPathFromIDListW(chosen, path) != FALSE;
    // The item list returned by the dialog belongs to the caller and is freed with CoTaskMemFree
    // once the path has been read.
    CoTaskMemFree(chosen);
    // An item without a file-system path counts as no choice.
    if (!hasPath) return std::nullopt;
    return utf8(path);
}

std::optional<size_t> WindowHost::chooseHistoryEntry(const std::vector<trk7700::form::HistoryRow> &rows)
{
    return runHistoryDialog(window_.window(), window_.font(), rows);
}

std::optional<std::string> WindowHost::chooseImageFile(const std::string &startFolder, const std::string &imageName)
{
    const std::wstring start = wide(startFolder);
    const std::wstring name = wide(imageName);
    // "Firmware-Abbild (TRK7700_Encode.Bin)\0TRK7700_Encode.Bin\0Alle Dateien\0*.*\0\0"
    std::wstring filter = L"Firmware-Abbild (" + name + L")";
    // Each part ends in an explicit null; the string's own terminator after the last one gives the
    // double null that ends the list.
    filter += L'\0';
    filter += name;
    filter += L'\0';
    filter += L"Alle Dateien";
    filter += L'\0';
    filter += L"*.*";
    filter += L'\0';
    wchar_t path[MAX_PATH] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_.window();
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    // An empty start folder passes an empty string, and the dialog picks its own folder.
    dialog.lpstrInitialDir = start.c_str();
    dialog.lpstrTitle = L"Firmware-Abbild wählen";
    // OFN_NOCHANGEDIR keeps the process's current directory where it was after the user browses.
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog)) return std::nullopt;
    return utf8(path);
}

bool WindowHost::openUrl(const std::string &path)
{
    const std::wstring target = wide(path);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(window_.window(), L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a value above 32 on success and 32 or less on failure.
    return result > 32;
}

void WindowHost::closeWindow() { window_.destroy(); }

void WindowHost::endProgram()
{
    // At once, a library call still running on the worker: no clean-up that
    // could wait for it.
    TerminateProcess(GetCurrentProcess(), 0);
}

}  // namespace wayfolk::win32
