/*
 * Connects a form model to the Win32 form window in both directions. draw copies the model's
 * current view into the controls, and the handlers clicked, edited, selected and focused pass user
 * input to the model and then redraw. Three tables drive this: each command with its push button
 * and optional picture button, each export option with its check box, and the maintenance buttons
 * whose focus the model hears about. drawing_ is set while draw runs, so notifications raised by
 * draw's own writes (an edit control reports EN_CHANGE on SetWindowText) are ignored rather than
 * fed back into the model.
 */
#include "form_binding.h"

#include "form_geotag.h"
#include "text_codec.h"

#include <array>
#include <optional>

namespace wayfolk::win32 {

using trk7700::form::Bar;
using trk7700::form::CheckState;
using trk7700::form::Command;
using trk7700::form::ExportOption;
using trk7700::form::FormView;

namespace {

// The button behind each command, and the picture button over it.
struct CommandControls {
    Command command;
    ControlId button;
    ControlId picture;  // ControlId::None: no picture button
};
// clicked scans this table in order and acts on the first entry whose button or picture matches
// the clicked id.
constexpr std::array<CommandControls, trk7700::form::kCommandCount> kCommands = {{
    {Command::connect, ControlId::Command1, ControlId::Picture7},
    {Command::autoConnect, ControlId::Command11, ControlId::Picture8},
    {Command::exitDumpMode, ControlId::Command3, ControlId::None},
    {Command::deviceInformation, ControlId::Command2, ControlId::None},
    {Command::readSettings, ControlId::Command10, ControlId::None},
    {Command::upgradeFirmware, ControlId::Command6, ControlId::None},
    {Command::readImageVersion, ControlId::Command7, ControlId::None},
    {Command::readLibraryVersion, ControlId::Command9, ControlId::None},
    {Command::readGpsTime, ControlId::Command12, ControlId::None},
    {Command::chooseFolder, ControlId::Command13, ControlId::Picture5},
    {Command::readout, ControlId::Command5, ControlId::Picture6},
    {Command::convert, ControlId::Command14, ControlId::None},
    {Command::erase, ControlId::Command4, ControlId::Picture9},
    {Command::storeSettings, ControlId::Command8, ControlId::Picture2},
}};

// The export check boxes in the options file's order.
constexpr std::array<std::pair<ExportOption, ControlId>, trk7700::form::kExportOptionCount> kExportBoxes = {{
    {ExportOption::kml, ControlId::Check2},
    {ExportOption::plt, ControlId::Check3},
    {ExportOption::gpx, ControlId::Check4},
    {ExportOption::dateInName, ControlId::Check7},
    {ExportOption::perMark, ControlId::Check8},
}};

// The maintenance buttons that the device photo hides.
constexpr std::array<ControlId, 5> kHiddenButtons = {ControlId::Command3, ControlId::Command6, ControlId::Command7,
                                                     ControlId::Command9, ControlId::Command12};

// Writes only when the shown text differs, so a field the user is typing in keeps its caret and
// raises no change notification when the model keeps the typed text.
void setTextIfChanged(FormWindow &window, ControlId id, const std::string &text)
{
    const std::wstring wanted = wide(text);
    if (window.text(id) != wanted) window.setText(id, wanted);
}

// Compares first so controls whose state is unchanged are not enabled or disabled again on every
// draw.
void setEnabledIfChanged(FormWindow &window, ControlId id, bool enabled)
{
    if (window.enabled(id) != enabled) window.setEnabled(id, enabled);
}

// The status line: what goes on, the bar's words, and the note that stays.
std::string statusLine(const FormView &view)
{
    // Example: status "Lese Log", barText "%p % gelesen", percent 42 gives "Lese Log  42 %
    // gelesen". A note is then added on its own line after CR LF. Each search starts again from
    // the front, which ends because the inserted digits never contain "%p".
    std::string line = view.status;
    if (view.bar != Bar::hidden && !view.barText.empty()) {
        std::string words = view.barText;
        for (size_t at = words.find("%p"); at != std::string::npos; at = words.find("%p"))
            words.replace(at, 2, std::to_string(view.percent));
        line += (line.empty() ? "" : "  ") + words;
    }
    if (!view.note.empty()) line += (line.empty() ? "" : "\r\n") + view.note;
    return line;
}

}  // namespace

// Draws the whole view on each call; each changeable control is compared and written only where it
// differs, so calling it after every event costs little.
void FormBinding::draw()
{
    // With no window (not yet created, or already destroyed) there are no controls to draw into.
    if (window_.window() == nullptr) return;
    const FormView &view = model_.view();
    drawing_ = true;
    for (const CommandControls &controls : kCommands)
        setEnabledIfChanged(window_, controls.button, view.isEnabled(controls.command));
    window_.setOffered(ControlId::Picture7, view.connectOffered);
    window_.setOffered(ControlId::Picture8, view.autoConnectOffered);
    window_.setOffered(ControlId::Picture6, view.readoutOffered);
    window_.setOffered(ControlId::Picture9, view.eraseOffered);
    window_.setOffered(ControlId::Picture2, view.storeOffered);
    window_.setOffered(ControlId::Picture5, view.browseOffered);
    window_.setBusyCursor(view.busy);

    // ports_ caches the last list written, because setPortList empties and refills the combo box
    // and clears its selection. After a rebuild selectedPort() returns -1, so the check below sets
    // the view's selection again.
    if (view.ports != ports_) {
        std::vector<std::wstring> entries;
        for (const std::string &port : view.ports) entries.push_back(wide(port));
        window_.setPortList(entries);
        ports_ = view.ports;
    }
    if (window_.selectedPort() != view.selectedPort) {
        SendMessageW(window_.control(ControlId::Combo1), CB_SETCURSEL, static_cast<WPARAM>(view.selectedPort), 0);
    }
    setTextIfChanged(window_, ControlId::Text1, view.folder);
    for (const auto &[option, box] : kExportBoxes) {
        // The view's state is taken as an int and compared with the box's 0/1/2 state from
        // checkState.
        const int state = static_cast<int>(view.option(option));
        if (window_.checkState(box) != state) window_.setCheckState(box, state);
    }

    setTextIfChanged(window_, ControlId::Label19, view.portCaption);
    setTextIfChanged(window_, ControlId::Label16, view.serialNumber);
    setTextIfChanged(window_, ControlId::Label15, view.firmwareVersion);
    setTextIfChanged(window_, ControlId::Label17, view.imageVersion);
    setTextIfChanged(window_, ControlId::Label20, view.gpsTime);
    setTextIfChanged(window_, ControlId::Label29, view.dateStamp);

    window_.setCheckState(ControlId::Option4, view.logByTime ? 1 : 0);
    window_.setCheckState(ControlId::Option5, view.logByDistance ? 1 : 0);
    setTextIfChanged(window_, ControlId::Text2, view.timeText);
    setTextIfChanged(window_, ControlId::Text3, view.distanceText);
    setTextIfChanged(window_, ControlId::Text4, view.minSpeedText);
    // An empty tip leaves the field's previous tip in place rather than clearing it.
    for (const auto &[field, tip] :
         {std::pair{ControlId::Text2, &view.timeTip}, std::pair{ControlId::Text3, &view.distanceTip},
          std::pair{ControlId::Text4, &view.minSpeedTip}})
        if (!tip->empty()) window_.setToolTip(field, wide(*tip));
    window_.setCheckState(ControlId::Check9, view.vibration ? 1 : 0);
    window_.setCheckState(ControlId::Check1, view.tag ? 1 : 0);

    window_.setStatusText(wide(statusLine(view)));
    switch (view.bar) {
    case Bar::hidden: window_.hideBar(); break;
    case Bar::busy: window_.showBar(-1); break;
    case Bar::percent: window_.showBar(view.percent); break;
    }
    setEnabledIfChanged(window_, ControlId::HistoryButton, view.historyOffered);
    // "Karte" shares its place with the bar, which a running command needs.
    const bool mapShown = !view.mapPage.empty() && view.bar == Bar::hidden;
    ShowWindow(window_.control(ControlId::MapButton), mapShown ? SW_SHOWNA : SW_HIDE);
    if (mapShown) window_.setToolTip(ControlId::MapButton, wide(view.mapPage));
    // Disabling the focused command leaves no focus. restoreFocus puts it back on the last focused
    // control if that control is usable again.
    window_.restoreFocus();
    drawing_ = false;
}

void FormBinding::clicked(ControlId id)
{
    // Clicks raised while draw sets check states are its own echoes, not user input.
    if (drawing_) return;
    for (const CommandControls &controls : kCommands) {
        if (id == controls.button) return model_.press(controls.command);
        if (id == controls.picture) return model_.pressPicture(controls.command);
    }
    for (const auto &[option, box] : kExportBoxes) {
        if (id != box) continue;
        // The box has toggled itself; the model takes the new state and the
        // view draws what it decides.
        model_.setExportOption(option, window_.checkState(box) == 1 ? CheckState::checked : CheckState::unchecked);
        return draw();
    }
    switch (id) {
    case ControlId::MapButton: model_.openMapPage(); break;
    case ControlId::GeotagButton:
        // Only shows a message; the model is unchanged, so there is no redraw.
        MessageBoxW(window_.window(), wide(trk7700::form::kGeotagLinuxOnly).c_str(), L"Fotos verorten",
                    MB_OK | MB_ICONINFORMATION);
        return;
    case ControlId::HistoryButton: return model_.showHistory();
    case ControlId::Option4: model_.setLogByTime(true); break;
    case ControlId::Option5: model_.setLogByTime(false); break;
    case ControlId::Check9: model_.setVibration(window_.checkState(id) == 1); break;
    case ControlId::Check1: model_.setTag(window_.checkState(id) == 1); break;
    // Other controls have no click action, and nothing is redrawn.
    default: return;
    }
    draw();
}

// The typed text goes to the model as UTF-8 without checks here. The redraw then shows whatever
// the model decided, and setTextIfChanged leaves the field untouched when that matches what was
// typed.
void FormBinding::edited(ControlId id)
{
    if (drawing_) return;
    const std::string text = utf8(window_.text(id));
    switch (id) {
    case ControlId::Text1: model_.editFolder(text); break;
    case ControlId::Text2: model_.editTimeInterval(text); break;
    case ControlId::Text3: model_.editDistanceInterval(text); break;
    case ControlId::Text4: model_.editMinSpeed(text); break;
    default: return;
    }
    draw();
}

void FormBinding::selected(ControlId id)
{
    // Only the port combo box reports selection changes that matter here.
    if (drawing_ || id != ControlId::Combo1) return;
    model_.selectPort(window_.selectedPort());
    draw();
}

// When one of the hidden maintenance buttons gets the focus, the model receives that button's
// caption. Any other id clears it, including ControlId::None, which the window sends when a button
// loses focus.
void FormBinding::focused(ControlId id)
{
    for (ControlId hidden : kHiddenButtons) {
        if (id != hidden) continue;
        model_.focusHiddenButton(utf8(window_.text(id)));
        return draw();
    }
    model_.focusHiddenButton(std::nullopt);
    draw();
}

}  // namespace wayfolk::win32
