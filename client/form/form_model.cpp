/*
 * FormModel owns the command objects, which all share one CommandContext, and turns the window's
 * presses and edits into their commands. The context gets refreshControls as its callback, and
 * each command object is built from *context_. The connection reaches settings_ only when its read
 * callback runs. Command presses and the history dialog are started through the runner.
 * refreshControls derives from the runner's state and the connection which commands and buttons
 * the view enables. Closing may first ask about a running readout or GPSBabel, then hands unload
 * to the runner's close, which leaves dump mode, stores the options and releases the window.
 */
#include "form_model_parts.h"
#include "form_history.h"
#include "form_readout.h"

#include "settings/settings_fields.h"
#include "system/program_runner.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace trk7700::form {

FormModel::FormModel(FormLibrary &library, FormExecutor &executor, FormHost &host, FormPlaces places)
    : context_(
          std::make_unique<CommandContext>(library, executor, host, std::move(places), [this] { refreshControls(); })),
      connection_(std::make_unique<ConnectionCommands>(*context_, [this](Then then) { settings_->read(then); })),
      settings_(std::make_unique<SettingsCommands>(*context_, *connection_)),
      maintenance_(std::make_unique<MaintenanceCommands>(*context_, *connection_)),
      readout_(std::make_unique<ReadoutCommands>(*context_, *connection_)),
      history_(std::make_unique<HistoryCommands>(*context_, *readout_)), host_(context_->host),
      places_(context_->places), view_(context_->view), runner_(&context_->runner), connected_(connection_->connected)
{
    view_.portCaption = text(TextId::portCaption);
    view_.serialNumber = text(TextId::serialNumber);
    view_.firmwareVersion = text(TextId::firmwareVersion);
    view_.imageVersion = text(TextId::imageVersion, {"? "});
    view_.gpsTime = text(TextId::gpsTime);
    // The gpsTime text is cut before its first "::"; when there is none, find gives npos and the
    // whole text stays.
    view_.gpsTime = view_.gpsTime.substr(0, view_.gpsTime.find("::"));
    view_.dateStamp = "Label29";
    // Each field's tip names its fewest and its most allowed value, in that order.
    const auto range = [](client::SettingsField field) {
        const client::FieldRange taken = client::rangeOf(field);
        return std::vector<std::string>{std::to_string(taken.fewest), std::to_string(taken.most)};
    };
    view_.timeTip = text(TextId::timeFieldTip, range(client::SettingsField::timeInterval));
    view_.distanceTip = text(TextId::distanceFieldTip, range(client::SettingsField::distanceInterval));
    view_.minSpeedTip = text(TextId::minSpeedFieldTip, range(client::SettingsField::minSpeed));
    // Wired once both objects exist: the readout hands a broken-off part to the history commands
    // for conversion.
    readout_->convertBrokenOffPart = [this](const std::string &part) { history_->convertBrokenOffPart(part); };
    refreshControls();
}

FormModel::~FormModel() = default;

void FormModel::setProgramRunner(client::ProgramRunner &runner) { readout_->setProgramRunner(runner); }

int FormModel::comPort() const { return connection_->comPort; }

bool FormModel::commandRunning() const { return runner_->running(); }
bool FormModel::closing() const { return runner_->closing(); }

void FormModel::changed() { context_->changed(); }
void FormModel::message(Message message) { context_->message(std::move(message)); }
void FormModel::setStatus(const std::string &status) { context_->setStatus(status); }

// What can act now: a running command leaves every button inert, and a
// button that cannot act looks so.
void FormModel::refreshControls()
{
    // While the runner runs or closes, every command is off.
    const bool idle = !runner_->running() && !runner_->closing();
    const bool device = connected_ && idle;
    auto enable = [this](Command command, bool on) { view_.enabled[static_cast<int>(command)] = on; };
    // Connect and auto-connect need the logger to be disconnected; readout, folder, erase and
    // storing need a connection; the rest need only idleness.
    enable(Command::connect, !connected_ && idle);
    enable(Command::autoConnect, !connected_ && idle);
    for (Command command : {Command::readout, Command::chooseFolder, Command::erase, Command::storeSettings})
        enable(command, device);
    for (Command command :
         {Command::exitDumpMode, Command::deviceInformation, Command::readSettings, Command::upgradeFirmware,
          Command::readImageVersion, Command::readLibraryVersion, Command::readGpsTime, Command::convert})
        enable(command, idle);
    view_.connectOffered = view_.autoConnectOffered = !connected_ && idle;
    view_.readoutOffered = view_.eraseOffered = view_.storeOffered = device;
    // "Durchsuchen" works before connecting, too.
    view_.browseOffered = idle;
    view_.historyOffered = idle;
    view_.busy = runner_->running();
    // Once nothing runs, readoutRunning is cleared, so a later close note does not speak of a
    // readout.
    if (!view_.busy) readout_->readoutRunning = false;
    changed();
}

// ---------------------------------------------------------------- start-up and close

void FormModel::load()
{
    view_.ports.clear();
    // COM1 up to kListedPorts are listed, with no port selected.
    for (int number = 1; number <= kListedPorts; ++number) view_.ports.push_back("COM" + std::to_string(number));
    view_.selectedPort = -1;
    const StoredOptions stored = readOptionsFile(places_.optionsFileToRead);
    // Only the check boxes the options file holds override the view's defaults. A missing or empty
    // stored folder falls back to the default target folder.
    for (int i = 0; i < kExportOptionCount; ++i)
        if (stored.checkBoxes[i]) view_.exportOptions[i] = *stored.checkBoxes[i];
    if (stored.folder) view_.folder = *stored.folder;
    if (view_.folder.empty()) view_.folder = places_.defaultTargetFolder;
    changed();
}

void FormModel::storeOptions()
{
    std::array<CheckState, kExportOptionCount> states{};
    for (int i = 0; i < kExportOptionCount; ++i) states[i] = view_.exportOptions[i];
    // A failed write is told in a box naming the options file.
    if (!writeOptionsFile(places_.optionsFile, states, view_.folder))
        message({TextId::optionsNotStored, {places_.optionsFile}, {}});
}

void FormModel::requestClose()
{
    // After unload, a further close request just releases the window.
    if (unloaded_) {
        host_.closeWindow();
        return;
    }
    // A close already under way is not started twice.
    if (runner_->closing()) return;
    if (runner_->running() && readout_->downloading) {
        const Answer stop = host_.ask({TextId::closeDuringReadout, {}, {}}, Answer::no);
        // The download may have ended while the question was open: the conversion then finishes.
        if (stop == Answer::yes && readout_->downloading) {
            // The library still writes its staging file; the earlier readout's files were never touched.
            if (readout_->stagedText) {
                std::error_code ec;
                std::filesystem::remove(*readout_->stagedText, ec);
            }
            host_.endProgram();
            return;
        }
        // If the runner began closing, or the model unloaded, while the question was open, that
        // close goes on by itself.
        if (runner_->closing() || unloaded_) return;
    }
    // GPSBabel may hang on a file: the user may stop it, which ends the
    // command soon, its scratch files with it.
    if (runner_->running() && client::startedProgramsRunning()) {
        const Answer stop = host_.ask({TextId::closeWhileGpsBabelRuns, {}, {}}, Answer::no);
        if (runner_->closing() || unloaded_) return;
        if (stop == Answer::yes) client::stopStartedPrograms();
    }
    // While a command still runs, a note says the window closes after the readout or the command.
    if (runner_->running()) {
        view_.note = text(readout_->readoutRunning ? TextId::closingAfterReadout : TextId::closingAfterCommand);
        changed();
    }
    // unload is handed to the runner's close rather than run here.
    runner_->close([this] { unload(); });
    refreshControls();
}

// Closing leaves dump mode, stores the options and lets the window go.
void FormModel::unload()
{
    // The result is ignored: the options are stored and the window released whatever exitDumpMode
    // returned.
    call<LinkCall>(
        TextId::ending, [this] { return context_->library.exitDumpMode(); },
        [this](const LinkCall &) {
            storeOptions();
            unloaded_ = true;
            host_.closeWindow();
        });
}

// ---------------------------------------------------------------- edits

void FormModel::selectPort(int index)
{
    // An index outside the list selects nothing (-1).
    view_.selectedPort = index >= 0 && index < static_cast<int>(view_.ports.size()) ? index : -1;
    changed();
}

void FormModel::editFolder(const std::string &folder)
{
    view_.folder = folder;
    changed();
}

void FormModel::setExportOption(ExportOption which, CheckState state)
{
    view_.exportOptions[static_cast<int>(which)] = state;
    changed();
}

void FormModel::setLogByTime(bool byTime) { setLogSelection(byTime, !byTime); }

void FormModel::setLogSelection(bool byTime, bool byDistance)
{
    view_.logByTime = byTime;
    view_.logByDistance = byDistance;
    changed();
}

// Interval edits only store the text, without a redraw.
void FormModel::editTimeInterval(const std::string &entry) { view_.timeText = entry; }
void FormModel::editDistanceInterval(const std::string &entry) { view_.distanceText = entry; }

void FormModel::editMinSpeed(const std::string &entry) { settings_->editMinSpeed(entry); }

void FormModel::setVibration(bool on) { view_.vibration = on; }
void FormModel::setTag(bool on) { view_.tag = on; }

// The maintenance buttons lie under the photo: Tab reaches them unseen, so
// the status line says which one Space would press.
void FormModel::focusHiddenButton(const std::optional<std::string> &caption)
{
    if (caption) {
        focusWords_ = text(TextId::hiddenButtonFocus, {*caption});
        setStatus(focusWords_);
    } else if (!focusWords_.empty()) {
        // The status is cleared only while it still shows the focus words, so a newer status is
        // kept.
        if (view_.status == focusWords_) setStatus({});
        focusWords_.clear();
    }
}

// ---------------------------------------------------------------- commands

void FormModel::pressPicture(Command command)
{
    // Some pictures act only while their command is enabled; others press regardless.
    if (pictureActsOnlyWhenEnabled(command) && !view_.isEnabled(command)) return;
    press(command);
}

void FormModel::press(Command command)
{
    std::function<void()> action;
    switch (command) {
    case Command::connect: action = [this] { connection_->connect(); }; break;
    case Command::autoConnect: action = [this] { connection_->autoConnect(); }; break;
    case Command::exitDumpMode: action = [this] { connection_->exitDumpMode(); }; break;
    case Command::deviceInformation: action = [this] { connection_->readDeviceInformation({}); }; break;
    case Command::readSettings: action = [this] { settings_->read({}); }; break;
    case Command::upgradeFirmware: action = [this] { maintenance_->upgradeFirmware(); }; break;
    case Command::readImageVersion: action = [this] { maintenance_->readImageVersion(); }; break;
    case Command::readLibraryVersion: action = [this] { maintenance_->readLibraryVersion(); }; break;
    case Command::readGpsTime: action = [this] { maintenance_->readGpsTime(); }; break;
    case Command::chooseFolder: action = [this] { chooseFolder(); }; break;
    case Command::readout: action = [this] { readout_->readout(); }; break;
    // On its own it converts the text file named by the window as it is now.
    case Command::convert: action = [this] { readout_->convert(readout_->filesNow()); }; break;
    case Command::erase: action = [this] { maintenance_->erase(); }; break;
    case Command::storeSettings: action = [this] { settings_->store(); }; break;
    }
    // The chosen action is started through the runner, not run here.
    runner_->start(action);
}

// The dialog opens in the folder the field names; cancelling keeps the field.
void FormModel::chooseFolder()
{
    // The window is redrawn before the modal folder dialog. A cancelled or empty choice keeps the
    // field, and the status says which folder stays.
    changed();
    const auto chosen = host_.chooseFolder(view_.folder);
    if (chosen && !chosen->empty()) editFolder(*chosen);
    setStatus(text(chosen && !chosen->empty() ? TextId::folderChosen : TextId::folderKept, {view_.folder}));
}

void FormModel::showHistory()
{
    // The history dialog is started through the runner as well, like the commands.
    runner_->start([this] { history_->showHistory(); });
}

void FormModel::openMapPage() { readout_->openMapPage(); }
void FormModel::mapPageNotOpened(const std::string &page) { readout_->mapPageNotOpened(page); }

}  // namespace trk7700::form
