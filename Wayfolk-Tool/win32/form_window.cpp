/*
 * Builds and runs the main form window. create registers the window class, measures the screen
 * DPI, picks a font in which the captions fit, and builds each child from controlTable() with
 * twips turned into pixels. It then stacks the children and attaches tool tips. The member
 * functions wrap each control behind its ControlId: text, enabled state, check state, port list,
 * progress bar and the fitted status line. handle turns window messages into the FormEvents
 * callbacks. lastFocus_ remembers the focused child so focus can return after deactivation, or
 * after the focused control is disabled. handleKey lets the message loop give Tab presses to
 * moveFocus, which walks the table's tab order.
 */
#include "form_window.h"

#include "resources.h"
#include "status_fit.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>
#include <iterator>

namespace wayfolk::win32 {

namespace {

constexpr wchar_t kFormClass[] = L"WayfolkToolForm1";
// A message in the application range. post() can queue it, and handle() passes its wParam and
// lParam to events_.posted on the window's own thread.
constexpr UINT kPostedMessage = WM_APP + 1;
constexpr UINT_PTR kTickTimer = 1;
// No sizing border or maximize box: the layout is fixed in twips and never reflows.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Multiplied by 15 where it is used, giving 3000 twips, which is 200 pixels at 96 dpi.
constexpr int kComboListPixels = 200;  // the open list below a drop-down combo box

// The kinds that Tab can land on. Labels, frames, pictures, picture buttons and the status
// controls are skipped.
bool isFocusable(Kind kind)
{
    switch (kind) {
    case Kind::CheckBox:
    case Kind::GreyCheckBox:
    case Kind::Option:
    case Kind::TextBox:
    case Kind::ComboBox:
    case Kind::Command: return true;
    default: return false;
    }
}

// Returns null if the resource cannot be loaded. setImage and the destructor both check for null
// before use.
HBITMAP loadBitmap(HINSTANCE instance, int id)
{
    return static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// A negative height asks for that character height without internal leading. 7200 is 100
// hundredths times 72 points per inch. Example: 800 at 96 dpi gives MulDiv(800, 96, 7200) = 11, so
// the height is -11.
HFONT makeFont(const wchar_t *face, int hundredthsOfPoints, int dpi)
{
    return CreateFontW(-MulDiv(hundredthsOfPoints, dpi, 7200), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
}

// The family of the font file that really draws a font (a system may draw a
// face it lacks with another one).
std::wstring drawnFamily(HDC dc)
{
    // A first call with no buffer returns the size needed. 0 means the selected font has no
    // outline metrics, and the empty result then fails the Tahoma check in pickWindowFont.
    const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
    if (size == 0) return {};
    std::vector<char> buffer(size);
    auto *metrics = reinterpret_cast<OUTLINETEXTMETRICW *>(buffer.data());
    if (GetOutlineTextMetricsW(dc, size, metrics) == 0) return {};
    // otmpFamilyName holds an offset from the start of the structure, not an address, so it is
    // added to the buffer's start.
    return reinterpret_cast<const wchar_t *>(buffer.data() + reinterpret_cast<uintptr_t>(metrics->otmpFamilyName));
}

// The longest texts the model writes into the labels it fills.
constexpr std::pair<ControlId, const wchar_t *> kLongestTexts[] = {
    {ControlId::Label19, L"Verbunden mit COM  = 256"},
    {ControlId::Label16, L"Seriennummer = 4294967295"},
    {ControlId::Label15, L"FW Ver = 31.7"},
    {ControlId::Label17, L"Bin File FW Version = 31.7"},
};

// Whether every caption of the table's labels and check boxes, and the
// longest text of each label the model fills, is whole in its place in the
// font selected into dc: on one line, or wrapped where the control wraps.
bool captionsFit(HDC dc, int dpi)
{
    for (const ControlPlace &place : controlTable()) {
        // A label listed in kLongestTexts is measured with its longest possible text instead of
        // its caption.
        std::wstring text = place.caption == nullptr ? L"" : place.caption;
        for (const auto &[id, longest] : kLongestTexts)
            if (id == place.id) text = longest;
        // Twips to pixels: 1440 twips per inch, so 1440 twips is 96 pixels at 96 dpi.
        int width = MulDiv(place.width, dpi, 1440);
        const int height = MulDiv(place.height, dpi, 1440);
        bool wraps = false;
        switch (place.kind) {
        case Kind::Label:
        // The same 24-pixel limit createControl uses to choose between wrapping and single-line
        // labels.
        case Kind::WindowLabel: wraps = height >= 24; break;
        case Kind::CheckBox:
            width -= GetSystemMetrics(SM_CXMENUCHECK) + 4;  // the box and its gap
            wraps = true;
            break;
        // Only labels and check boxes are measured; other kinds are accepted as they are.
        default: continue;
        }
        if (text.empty() || place.hidden) continue;
        // With the width fixed, DT_CALCRECT reports wrapped text through a taller bottom and
        // single-line text through a wider right.
        RECT needed{0, 0, width, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                  DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
        if (needed.right > width || needed.bottom > height) return false;
    }
    return true;
}

// The window's font: Tahoma 8 points where the system has it and every
// caption is whole in it; else (a system that draws Tahoma with a wider
// face) a condensed face, and where none fits at 8 points, the first that
// fits a little smaller.
HFONT pickWindowFont(int dpi, const wchar_t *&chosenFace)
{
    chosenFace = L"Tahoma";
    // Sizes go from 8 points down to 6 in steps of half a point. The size loop is the outer one,
    // so every face is tried at 8 points before any face is tried smaller.
    for (const int hundredths : {800, 750, 700, 650, 600}) {
        for (const wchar_t *face : {L"Tahoma", L"DejaVu Sans Condensed", L"Liberation Sans Narrow", L"Arial Narrow"}) {
            HFONT font = makeFont(face, hundredths, dpi);
            HDC screen = GetDC(nullptr);
            HGDIOBJ old = SelectObject(screen, font);
            const std::wstring family = drawnFamily(screen);
            const bool fits = captionsFit(screen, dpi);
            SelectObject(screen, old);
            ReleaseDC(nullptr, screen);
            // Tahoma counts only if the font really drawn is Tahoma. The other faces are taken
            // once their captions fit, whatever family draws them.
            if (fits && (family.starts_with(face) || std::wstring_view(face) != L"Tahoma")) {
                chosenFace = face;
                return font;
            }
            DeleteObject(font);
        }
    }
    // Nothing fitted even at 6 points, so Tahoma 8 is used anyway.
    return makeFont(L"Tahoma", 800, dpi);
}

// Children of a frame lie above it; within one container the table's order
// is the stacking order, topmost first.
void appendStackOrder(ControlId container, std::vector<ControlId> &order)
{
    // Example: frame F holding a and b, followed by label c, gives the order a, b, F, c, so a
    // frame's children sit above it.
    for (const ControlPlace &place : controlTable()) {
        if (place.container != container) continue;
        if (place.kind == Kind::Frame) appendStackOrder(place.id, order);
        order.push_back(place.id);
    }
}

}  // namespace

// The window and its controls go first, because WM_SETFONT and STM_SETIMAGE let them use these
// fonts and bitmaps without owning them.
FormWindow::~FormWindow()
{
    destroy();
    for (HGDIOBJ object :
         {static_cast<HGDIOBJ>(font_), static_cast<HGDIOBJ>(folderFont_), static_cast<HGDIOBJ>(captionFont_),
          static_cast<HGDIOBJ>(windowBrush_), static_cast<HGDIOBJ>(faces_.released),
          static_cast<HGDIOBJ>(faces_.pressed), static_cast<HGDIOBJ>(photo_)})
        if (object != nullptr) DeleteObject(object);
}

// At 96 dpi 15 twips make a pixel; at 120 dpi, 12 twips.
int FormWindow::pixels(int twips) const { return MulDiv(twips, dpi_, 1440); }

bool FormWindow::create(HINSTANCE instance, int show, FormEvents events)
{
    instance_ = instance;
    events_ = std::move(events);

    INITCOMMONCONTROLSEX common{sizeof common, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&common);
    // Picture buttons use their own window class, which must exist before createControls.
    if (!registerPictureButtonClass(instance)) return false;

    WNDCLASSEXW formClass{};
    formClass.cbSize = sizeof formClass;
    formClass.lpfnWndProc = windowProc;
    formClass.hInstance = instance;
    formClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_WAYFOLK_TOOL));
    formClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_WAYFOLK_TOOL), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    formClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    formClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    formClass.lpszClassName = kFormClass;
    // An earlier create already registered the class, which is accepted.
    if (RegisterClassExW(&formClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

    HDC screen = GetDC(nullptr);
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // DPI below 96 is raised to 96, so layouts are never drawn smaller than at 96 dpi.
    if (dpi_ < 96) dpi_ = 96;

    const wchar_t *face = nullptr;
    font_ = pickWindowFont(dpi_, face);
    // 8.25-point Tahoma, used only for the folder field Text1.
    folderFont_ = makeFont(L"Tahoma", 825, dpi_);
    // The words on the picture buttons keep 8 points of the window's face,
    // dark enough on the faces whatever size the labels need.
    captionFont_ = makeFont(face, 800, dpi_);
    windowBrush_ = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    faces_.released = loadBitmap(instance, IDB_BUTTON_RELEASED);
    faces_.pressed = loadBitmap(instance, IDB_BUTTON_PRESSED);
    photo_ = loadBitmap(instance, IDB_DEVICE_PHOTO);

    // The client size is given in twips. AdjustWindowRectEx adds the caption and borders to get
    // the outer size for CreateWindowExW.
    RECT frame{0, 0, pixels(kClientTwipsWidth), pixels(kClientTwipsHeight)};
    AdjustWindowRectEx(&frame, kFormStyle, FALSE, 0);
    // this travels as the creation parameter, and windowProc stores it on WM_NCCREATE.
    window_ = CreateWindowExW(0, kFormClass, kWindowTitle, kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (window_ == nullptr) return false;
    createControls();
    ShowWindow(window_, show);
    UpdateWindow(window_);
    // Nothing has focus yet, so the walk starts at the first usable control in tab order.
    moveFocus(false);
    return true;
}

// WM_DESTROY then clears window_, the controls and the tool tip handle.
void FormWindow::destroy()
{
    if (window_ != nullptr) DestroyWindow(window_);
}

HWND FormWindow::createControl(const ControlPlace &place)
{
    const TwipsPoint origin = windowOrigin(place.id);
    int x = pixels(origin.x);
    int y = pixels(origin.y);
    int width = pixels(place.width);
    int height = pixels(place.height);
    // Visibility and the enabled state come from the table; the model changes them later.
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (place.hidden ? 0 : WS_VISIBLE) | (place.disabled ? WS_DISABLED : 0);
    DWORD extended = 0;
    const wchar_t *windowClass = L"STATIC";
    LPVOID parameter = nullptr;
    switch (place.kind) {
    case Kind::Frame:
        windowClass = L"BUTTON";
        style |= BS_GROUPBOX;
        break;
    case Kind::Label:
    // Labels at least 24 pixels tall wrap at word breaks. Shorter ones stay on one line, centred
    // vertically.
    case Kind::WindowLabel: style |= SS_NOPREFIX | (height >= 24 ? SS_LEFT : SS_LEFTNOWORDWRAP | SS_CENTERIMAGE); break;
    case Kind::CheckBox:
        windowClass = L"BUTTON";
        style |= BS_AUTOCHECKBOX | BS_MULTILINE | BS_VCENTER | WS_TABSTOP;
        break;
    case Kind::GreyCheckBox:
        windowClass = L"BUTTON";
        style |= BS_AUTO3STATE | WS_TABSTOP;
        break;
    case Kind::Option:
        windowClass = L"BUTTON";
        style |= BS_AUTORADIOBUTTON | WS_TABSTOP;
        break;
    case Kind::TextBox:
        windowClass = L"EDIT";
        style |= ES_AUTOHSCROLL | WS_TABSTOP;
        extended |= WS_EX_CLIENTEDGE;
        break;
    case Kind::ComboBox:
        windowClass = L"COMBOBOX";
        style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
        // A drop-down combo box's window height includes its open list, so the list's 200 pixels
        // at 96 dpi are added.
        height += pixels(kComboListPixels * 15);
        break;
    case Kind::Command:
        windowClass = L"BUTTON";
        style |= BS_PUSHBUTTON | BS_MULTILINE | BS_NOTIFY | WS_TABSTOP;
        break;
    case Kind::PictureButton: {
        windowClass = kPictureButtonClass;
        const CaptionPlace &caption = place.captionPlace;
        // The setup holds the shared button faces and the caption box in pixels. Its address goes
        // to the control as the creation parameter, which is why the vector must never reallocate.
        pictureSetups_.push_back(PictureButtonSetup{&faces_, RECT{pixels(caption.left), pixels(caption.top),
                                                                  pixels(caption.left + caption.width),
                                                                  pixels(caption.top + caption.height)}});
        parameter = &pictureSetups_.back();
        break;
    }
    case Kind::Picture: style |= SS_BITMAP | SS_REALSIZECONTROL; break;
    case Kind::StatusText: style |= SS_LEFT | SS_NOPREFIX | SS_NOTIFY; break;
    case Kind::StatusBar:
        windowClass = PROGRESS_CLASSW;
        style |= PBS_SMOOTH;
        break;
    }
    HWND control = CreateWindowExW(extended, windowClass, place.caption, style, x, y, width, height, window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + static_cast<int>(place.id))),
                                   instance_, parameter);
    if (control == nullptr) return nullptr;
    HFONT font = place.id == ControlId::Text1 ? folderFont_ : place.kind == Kind::PictureButton ? captionFont_ : font_;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // A grey check box starts in the indeterminate state.
    if (place.kind == Kind::GreyCheckBox) SendMessageW(control, BM_SETCHECK, BST_INDETERMINATE, 0);
    return control;
}

void FormWindow::createControls()
{
    // Every picture button keeps a pointer into pictureSetups_.
    pictureSetups_.reserve(kControlCount);
    // controls_ is indexed by ControlId. A failed creation stores null, and callers check for it.
    for (const ControlPlace &place : controlTable()) controls_[static_cast<size_t>(place.id)] = createControl(place);

    // Skips a missing control or a bitmap that failed to load.
    auto setImage = [this](ControlId id, HBITMAP image) {
        if (control(id) != nullptr && image != nullptr)
            SendMessageW(control(id), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
    };
    setImage(ControlId::Picture1, photo_);
    setImage(ControlId::Picture3, faces_.pressed);
    setImage(ControlId::Picture4, faces_.released);
    // The commands behind "Log Auslesen", "Wayfolk leeren" and "Einst.
    // Speichern" are not offered until a connection.
    for (ControlId id : {ControlId::Picture6, ControlId::Picture9, ControlId::Picture2}) setOffered(id, false);

    stackControls();
    addToolTips();
}

// Z order follows appendStackOrder: the first control goes to the top, and each later one is
// placed just below the one before it.
void FormWindow::stackControls()
{
    std::vector<ControlId> order;
    appendStackOrder(ControlId::None, order);
    HWND above = HWND_TOP;
    for (ControlId id : order) {
        HWND child = control(id);
        if (child == nullptr) continue;
        SetWindowPos(child, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        above = child;
    }
}

void FormWindow::addToolTips()
{
    // Owned by the form, so it is destroyed along with the form.
    toolTips_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
    if (toolTips_ == nullptr) return;
    // A maximum width of 4500 twips (300 pixels at 96 dpi) makes long tips wrap onto several
    // lines.
    SendMessageW(toolTips_, TTM_SETMAXTIPWIDTH, 0, pixels(300 * 15));
    for (const ControlPlace &place : controlTable()) {
        if (place.toolTip == nullptr || control(place.id) == nullptr) continue;
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // TTF_IDISHWND makes uId the control's handle. TTF_SUBCLASS lets the tool tip watch that
        // control's mouse messages itself.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(control(place.id));
        tool.lpszText = const_cast<wchar_t *>(place.toolTip);
        SendMessageW(toolTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void FormWindow::moveFocus(bool backwards)
{
    std::vector<const ControlPlace *> order;
    for (const ControlPlace &place : controlTable())
        if (place.tabIndex >= 0 && isFocusable(place.kind)) order.push_back(&place);
    // A stable sort keeps table order among controls that share a tabIndex.
    std::stable_sort(order.begin(), order.end(),
                     [](const ControlPlace *a, const ControlPlace *b) { return a->tabIndex < b->tabIndex; });
    // A control that was disabled while it had the focus (a command runs)
    // left none: the walk goes on from it.
    HWND focus = GetFocus();
    if ((focus == nullptr || focus == window_) && lastFocus_ != nullptr) focus = lastFocus_;
    int current = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        HWND candidate = control(order[i]->id);
        // IsChild also matches a combo box, whose inner edit control holds the focus. The loop
        // does not stop, so the last match wins.
        if (candidate != nullptr && (candidate == focus || IsChild(candidate, focus))) current = static_cast<int>(i);
    }
    const int count = static_cast<int>(order.size());
    for (int step = 1; step <= count; ++step) {
        // Example with 10 controls: forwards from 9 gives (9 + 1) % 10 = 0, and backwards from 0
        // gives (-1 % 10 + 10) % 10 = 9. With no current control, forwards starts at 0 and
        // backwards at 9.
        int index = current < 0 ? (backwards ? count - step : step - 1)
                                : ((current + (backwards ? -step : step)) % count + count) % count;
        HWND candidate = control(order[static_cast<size_t>(index)]->id);
        // Hidden or disabled controls are passed over. If all count steps fail, the focus stays
        // where it is.
        if (candidate == nullptr || !IsWindowVisible(candidate) || !IsWindowEnabled(candidate)) continue;
        SetFocus(candidate);
        // Selects the whole text of a text box on entry, the usual behavior when tabbing into a
        // field.
        if (order[static_cast<size_t>(index)]->kind == Kind::TextBox) SendMessageW(candidate, EM_SETSEL, 0, -1);
        lastFocus_ = candidate;
        return;
    }
}

bool FormWindow::handleKey(const MSG &message)
{
    // Only a Tab key-down is handled. Returning true tells the caller the message was consumed and
    // must not be dispatched.
    if (window_ == nullptr || message.message != WM_KEYDOWN || message.wParam != VK_TAB) return false;
    if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) return false;
    if (message.hwnd != nullptr && GetAncestor(message.hwnd, GA_ROOT) != window_) return false;
    // The high bit, which makes the value negative, means Shift is down, so Shift+Tab walks
    // backwards.
    moveFocus(GetKeyState(VK_SHIFT) < 0);
    return true;
}

bool FormWindow::post(WPARAM wParam, LPARAM lParam) const
{
    // False once the window is gone or the queue refuses the message.
    return window_ != nullptr && PostMessageW(window_, kPostedMessage, wParam, lParam) != 0;
}

void FormWindow::setText(ControlId id, std::wstring_view text)
{
    // Copied so the text has the terminating null that a string_view need not have.
    std::wstring copy(text);
    SetWindowTextW(control(id), copy.c_str());
}

std::wstring FormWindow::text(ControlId id) const
{
    HWND child = control(id);
    const int length = GetWindowTextLengthW(child);
    // One extra character for the terminator. The result is then cut to the count actually copied,
    // and a failed copy gives an empty string.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(child, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(copied, 0)));
    return text;
}

void FormWindow::setEnabled(ControlId id, bool enabled) { EnableWindow(control(id), enabled ? TRUE : FALSE); }

bool FormWindow::enabled(ControlId id) const { return IsWindowEnabled(control(id)) != 0; }

void FormWindow::setVisible(ControlId id, bool visible) { ShowWindow(control(id), visible ? SW_SHOWNA : SW_HIDE); }

void FormWindow::setCheckState(ControlId id, int state)
{
    // States are 0 unchecked, 1 checked and 2 indeterminate; any other value counts as unchecked.
    // checkState uses the same numbers.
    const WPARAM check = state == 1 ? BST_CHECKED : state == 2 ? BST_INDETERMINATE : BST_UNCHECKED;
    SendMessageW(control(id), BM_SETCHECK, check, 0);
}

int FormWindow::checkState(ControlId id) const
{
    const LRESULT check = SendMessageW(control(id), BM_GETCHECK, 0, 0);
    return check == BST_CHECKED ? 1 : check == BST_INDETERMINATE ? 2 : 0;
}

void FormWindow::setOffered(ControlId pictureButton, bool offered)
{
    SendMessageW(control(pictureButton), kSetOffered, offered ? TRUE : FALSE, 0);
}

void FormWindow::setToolTip(ControlId id, const std::wstring &text)
{
    // One held string per control. Equal text is skipped, so repeated draws send no updates.
    std::wstring &held = toolTipTexts_[static_cast<size_t>(id)];
    if (toolTips_ == nullptr || control(id) == nullptr || held == text) return;
    held = text;  // the tool tip keeps a pointer to it
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control(id));
    tool.lpszText = held.data();
    SendMessageW(toolTips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void FormWindow::setStatusText(const std::wstring &text)
{
    HWND status = control(ControlId::StatusText);
    if (status == nullptr) return;
    RECT room{};
    GetClientRect(status, &room);
    HDC dc = GetDC(status);
    HGDIOBJ old = SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // The number of whole text lines that fit. Example: 40 pixels of height and a 13-pixel line
    // height give 3. At least one line is always used.
    const int lines = std::max(1, static_cast<int>(room.bottom / std::max<LONG>(1, metrics.tmHeight)));
    const std::wstring shown = fittedToLines(dc, text, room.right, lines);
    SelectObject(dc, old);
    ReleaseDC(status, dc);
    if (this->text(ControlId::StatusText) != shown) setText(ControlId::StatusText, shown);
    // When the status line had to be shortened, the full text goes into the tool tip. Otherwise
    // the tip is set to empty.
    setToolTip(ControlId::StatusText, shown == text ? std::wstring() : text);
}

void FormWindow::setPortList(const std::vector<std::wstring> &entries)
{
    HWND combo = control(ControlId::Combo1);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const std::wstring &entry : entries)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    // No selection after a refill; the binding then selects the view's port.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

int FormWindow::selectedPort() const
{
    const LRESULT index = SendMessageW(control(ControlId::Combo1), CB_GETCURSEL, 0, 0);
    // -1 when nothing is selected.
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

// A negative percent shows a moving marquee instead of a position. The marquee style is changed
// only when the mode changes, with a 50 ms animation step.
void FormWindow::showBar(int percent)
{
    HWND bar = control(ControlId::StatusBar);
    const LONG_PTR style = GetWindowLongPtrW(bar, GWL_STYLE);
    const bool busy = percent < 0;
    if (((style & PBS_MARQUEE) != 0) != busy) {
        SetWindowLongPtrW(bar, GWL_STYLE, busy ? (style | PBS_MARQUEE) : (style & ~static_cast<LONG_PTR>(PBS_MARQUEE)));
        SendMessageW(bar, PBM_SETMARQUEE, busy ? TRUE : FALSE, 50);
    }
    if (!busy) {
        SendMessageW(bar, PBM_SETRANGE32, 0, 100);
        // The range is always 0 to 100, and values are clamped: 130 shows as 100, and -5 as 0.
        SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(percent, 0, 100)), 0);
    }
    ShowWindow(bar, SW_SHOWNA);
}

// Acts only when no child has the focus and the form is the active window, so focus is never taken
// from another window.
void FormWindow::restoreFocus()
{
    HWND focus = GetFocus();
    if (focus != nullptr && focus != window_) return;
    if (GetActiveWindow() != window_ || lastFocus_ == nullptr || !IsWindow(lastFocus_)) return;
    if (IsWindowVisible(lastFocus_) && IsWindowEnabled(lastFocus_)) SetFocus(lastFocus_);
}

// busyCursor_ is read in WM_SETCURSOR, which then shows the wait cursor over the form.
void FormWindow::setBusyCursor(bool busy)
{
    if (busyCursor_ == busy) return;
    busyCursor_ = busy;
    POINT at;
    GetCursorPos(&at);
    SetCursorPos(at.x, at.y);  // the cursor shape follows at once
}

// The fixed timer id means a second call replaces the running timer instead of adding one.
void FormWindow::startTicking(UINT milliseconds) { SetTimer(window_, kTickTimer, milliseconds, nullptr); }

void FormWindow::stopTicking()
{
    if (window_ != nullptr) KillTimer(window_, kTickTimer);
}

void FormWindow::hideBar() { ShowWindow(control(ControlId::StatusBar), SW_HIDE); }

LRESULT CALLBACK FormWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE carries the FormWindow given to CreateWindowExW. Messages before it find no
    // pointer and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto *self = static_cast<FormWindow *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto *self = reinterpret_cast<FormWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // After WM_DESTROY clears the pointer, or for a handle that is not this form, messages get
    // default handling.
    if (self == nullptr || self->window_ != window) return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT FormWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: {
        const int index = LOWORD(wParam) - kFirstId;
        // Ids outside the control range, such as menu or accelerator commands, are ignored.
        if (index < 0 || index >= kControlCount) return 0;
        const auto id = static_cast<ControlId>(index);
        switch (HIWORD(wParam)) {
        case BN_CLICKED:
            if (events_.clicked) events_.clicked(id);
            break;
        // Buttons created with BS_NOTIFY report focus changes. The focused handle is kept so focus
        // can return to it later.
        case BN_SETFOCUS:
            lastFocus_ = reinterpret_cast<HWND>(lParam);
            if (events_.focused) events_.focused(id);
            break;
        case BN_KILLFOCUS:
            // Losing focus reports ControlId::None, which clears the model's hidden-button state.
            if (events_.focused) events_.focused(ControlId::None);
            break;
        case EN_CHANGE:
            if (events_.edited) events_.edited(id);
            break;
        case CBN_SELCHANGE:
            if (events_.selected) events_.selected(id);
            break;
        default: break;
        }
        return 0;
    }
    case WM_SETCURSOR:
        if (busyCursor_) {
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
            // TRUE stops default processing, which would otherwise set the class arrow cursor
            // again.
            return TRUE;
        }
        break;
    case WM_TIMER:
        if (wParam == kTickTimer && events_.ticked) events_.ticked();
        return 0;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) - kFirstId;
        // Labels of kind WindowLabel get window colours and the window brush. All other statics
        // get the button-face colours.
        if (id >= 0 && id < kControlCount && placeOf(static_cast<ControlId>(id)).kind == Kind::WindowLabel) {
            SetBkColor(dc, GetSysColor(COLOR_WINDOW));
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(windowBrush_);
        }
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ACTIVATE:
        // On deactivation the focused child is saved. On activation it gets the focus back, and
        // returning 0 keeps the default handling from focusing the form itself.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(window_, focus)) lastFocus_ = focus;
        } else if (lastFocus_ != nullptr && IsWindow(lastFocus_)) {
            SetFocus(lastFocus_);
            return 0;
        }
        break;
    case kPostedMessage:
        if (events_.posted) events_.posted(wParam, lParam);
        return 0;
    case WM_CLOSE:
        // With a closeRequested handler the caller decides whether to close; without one the form
        // is destroyed at once.
        if (events_.closeRequested)
            events_.closeRequested();
        else
            destroy();
        return 0;
    case WM_DESTROY:
        // The children and the tool tip die with the form, so their handles are cleared.
        // PostQuitMessage ends the message loop.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        toolTips_ = nullptr;  // owned by the window, destroyed with it
        window_ = nullptr;
        controls_.fill(nullptr);
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace wayfolk::win32
