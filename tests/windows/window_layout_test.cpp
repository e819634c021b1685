// The Win32 window's controls as Windows (here Wine) draws them: every
// caption whole within its control, measured in the control's own font, and
// the status line in whole lines within the window, whole in its tool tip.
#include "control_table.h"
#include "form_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace wayfolk::win32;

// What the text needs in the control's font: wrapped into width, or on one line.
SIZE needed(HWND control, const std::wstring &text, int width, bool wraps)
{
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT rect{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CALCRECT | DT_NOPREFIX | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

RECT clientRect(HWND control)
{
    RECT rect{};
    GetClientRect(control, &rect);
    return rect;
}

class WindowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.create(GetModuleHandleW(nullptr), SW_SHOWNOACTIVATE, {})); }
    FormWindow window;
};

// Labels, check boxes and frames show their whole caption; the labels the
// model fills are measured with the longest texts it writes there. (The
// original command buttons lie under the picture buttons or the photo: their
// words are the pictures' captions.)
TEST_F(WindowLayoutTest, EveryCaptionIsWholeInItsControl)
{
    window.setText(ControlId::Label19, L"Verbunden mit COM  = 256");
    window.setText(ControlId::Label16, L"Seriennummer = 4294967295");
    window.setText(ControlId::Label15, L"FW Ver = 31.7");
    window.setText(ControlId::Label17, L"Bin File FW Version = 31.7");
    int measured = 0;
    for (const ControlPlace &place : controlTable()) {
        HWND control = window.control(place.id);
        if (control == nullptr || !IsWindowVisible(control)) continue;
        const std::wstring text = window.text(place.id);
        if (text.empty()) continue;
        const RECT room = clientRect(control);
        int width = room.right, height = room.bottom;
        bool wraps = false;
        switch (place.kind) {
        case Kind::Label:
        case Kind::WindowLabel: wraps = height >= 24; break;
        case Kind::CheckBox:
            width -= GetSystemMetrics(SM_CXMENUCHECK) + 4;  // the box and its gap
            wraps = true;
            break;
        case Kind::Command:
            // The buttons of this window's own beside the picture buttons; the others lie under pictures.
            if (place.id != ControlId::MapButton && place.id != ControlId::HistoryButton) continue;
            width -= 6;
            height -= 4;
            break;
        case Kind::Frame:
            width -= 16;  // the caption sits in the border, inset from both corners
            height = 1000;
            break;
        default: continue;
        }
        const SIZE need = needed(control, text, width, wraps);
        EXPECT_LE(need.cx, width) << place.name << " \"" << std::string(text.begin(), text.end()) << "\" is cut";
        EXPECT_LE(need.cy, height) << place.name << " needs " << need.cy << " pixels of height";
        ++measured;
    }
    EXPECT_GT(measured, 20);
}

// A final readout line is far longer than the status line: it shows whole
// lines only, ends in "…", stays inside the window, and its tool tip holds all of it.
TEST_F(WindowLayoutTest, StatusLineShowsWholeLinesAndTheRestInItsToolTip)
{
    const std::wstring longLine =
        L"Fertig ausgelesen: 4713 Punkte in 6 min 2 s \u00b7 GPSBabel hat KML, PLT, GPX erstellt \u00b7 Speicher 12 % "
        L"voll (4713 von 249856 Punkten) \u00b7 voll nach etwa 36 Tagen weiterer Aufzeichnung bei einem Punkt alle 5 s "
        L"\u00b7 im Verlauf gesichert als 1234/2026-12-13T12-00-00.txt.gz \u00b7 4713 neue Punkte seit der Auslesung "
        L"vom 01.12.2026 \u00b7 3 Fahrten, 4713 Punkte, 123,4 km \u00b7 Karte: Wayfolk.html";
    HWND status = window.control(ControlId::StatusText);
    const RECT room = clientRect(status);
    for (const std::wstring &text : {longLine, std::wstring(L"Verbunden mit COM3. Seriennummer 1234, Firmware 1.2.")}) {
        window.setStatusText(text);
        const std::wstring shown = window.text(ControlId::StatusText);
        const SIZE need = needed(status, shown, room.right, true);
        EXPECT_LE(need.cy, room.bottom) << "a line of the status text is cut";
        if (text == longLine) {
            EXPECT_EQ(shown.back(), L'\u2026');
            EXPECT_EQ(window.toolTip(ControlId::StatusText), longLine);
        } else {
            EXPECT_EQ(shown, text);
            EXPECT_TRUE(window.toolTip(ControlId::StatusText).empty());
        }
    }
    // The status line lies within the window's client area.
    RECT inWindow{};
    GetWindowRect(status, &inWindow);
    MapWindowPoints(HWND_DESKTOP, window.window(), reinterpret_cast<POINT *>(&inWindow), 2);
    const RECT client = clientRect(window.window());
    EXPECT_GE(inWindow.left, 0);
    EXPECT_LE(inWindow.right, client.right);
    EXPECT_LE(inWindow.bottom, client.bottom);
}

}  // namespace
