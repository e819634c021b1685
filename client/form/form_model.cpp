#include "form_model_parts.h"

#include "system/user_system.h"

#include "binding/result_text.h"
#include "readout/broken_readout.h"
#include "readout/readout_progress.h"
#include "readout/readout_staging.h"
#include "settings/settings_fields.h"
#include "folder/readout_folder.h"
#include "readout/nmea_files.h"
#include "system/program_runner.h"
#include "gpsbabel/gpsbabel_run.h"
#include "track/track_records.h"
#include "system/file_ops.h"
#include "readout/readout.h"
#include "history/readout_history.h"
#include "figures/map_page.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <type_traits>
#include <utility>

namespace trk7700::form {

using client::ConversionOutcome;
using client::ReadoutFiles;

FormModel::FormModel(FormLibrary &library, FormExecutor &executor, FormHost &host, FormPlaces places)
    : library_(library), executor_(executor), host_(host), places_(std::move(places)),
      runner_(std::make_unique<Runner>(executor, [this] { refreshControls(); })),
      programRunner_(&client::waitingProgramRunner())
{
    view_.portCaption = text(TextId::portCaption);
    view_.serialNumber = text(TextId::serialNumber);
    view_.firmwareVersion = text(TextId::firmwareVersion);
    view_.imageVersion = text(TextId::imageVersion, {"? "});
    view_.gpsTime = text(TextId::gpsTime);
    view_.gpsTime = view_.gpsTime.substr(0, view_.gpsTime.find("::"));
    view_.dateStamp = "Label29";
    const auto range = [](client::FieldRange field) {
        return std::vector<std::string>{std::to_string(field.fewest), std::to_string(field.most)};
    };
    view_.timeTip = text(TextId::timeFieldTip, range(client::kTimeIntervalSeconds));
    view_.distanceTip = text(TextId::distanceFieldTip, range(client::kDistanceIntervalMetres));
    view_.minSpeedTip = text(TextId::minSpeedFieldTip, range(client::kMinSpeedKmh));
    refreshControls();
}

FormModel::~FormModel() = default;

void FormModel::setProgramRunner(client::ProgramRunner &runner) { programRunner_ = &runner; }

bool FormModel::commandRunning() const { return runner_->running(); }
bool FormModel::closing() const { return runner_->closing(); }

bool FormModel::tellBindingFailure(const LinkCall &call)
{
    if (call.made()) return false;
    // While closing, nobody is left to act on it.
    if (!runner_->closing()) message({TextId::plain, {call.failure}, {}});
    return true;
}

void FormModel::changed() { host_.viewChanged(); }

void FormModel::message(Message message)
{
    changed();
    host_.message(message);
}

void FormModel::setStatus(const std::string &status)
{
    view_.status = status;
    changed();
}

void FormModel::setBar(Bar bar, int percent, const std::string &barText)
{
    view_.bar = bar;
    view_.percent = percent;
    view_.barText = barText;
    changed();
}

// What can act now: a running command leaves every button inert, and a
// button that cannot act looks so.
void FormModel::refreshControls()
{
    const bool idle = !runner_->running() && !runner_->closing();
    const bool device = connected_ && idle;
    auto enable = [this](Command command, bool on) { view_.enabled[static_cast<int>(command)] = on; };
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
    view_.busy = runner_->running();
    if (!view_.busy) readoutRunning_ = false;
    changed();
}

std::function<void()> FormModel::busyWithElapsed(TextId what)
{
    if (!runner_->closing()) setBar(Bar::busy);
    const auto start = std::chrono::steady_clock::now();
    return [this, what, start] {
        view_.bar = Bar::busy;
        setStatus(text(TextId::elapsed, {text(what), duration(secondsSince(start))}));
    };
}

// ---------------------------------------------------------------- start-up and close

void FormModel::load()
{
    view_.ports.clear();
    for (int number = 1; number <= kListedPorts; ++number) view_.ports.push_back("COM" + std::to_string(number));
    view_.selectedPort = -1;
    const StoredOptions stored = readOptionsFile(places_.optionsFileToRead);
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
    if (!writeOptionsFile(places_.optionsFile, states, view_.folder))
        message({TextId::optionsNotStored, {places_.optionsFile}, {}});
}

void FormModel::requestClose()
{
    if (unloaded_) {
        host_.closeWindow();
        return;
    }
    if (runner_->closing()) return;
    if (runner_->running() && downloading_) {
        const Answer stop = host_.ask({TextId::closeDuringReadout, {}, {}}, Answer::no);
        // The download may have ended while the question was open: the conversion then finishes.
        if (stop == Answer::yes && downloading_) {
            // The library still writes its staging file; the earlier readout's files were never touched.
            if (stagedText_) {
                std::error_code ec;
                std::filesystem::remove(*stagedText_, ec);
            }
            host_.endProgram();
            return;
        }
        if (runner_->closing() || unloaded_) return;
    }
    if (runner_->running()) {
        view_.note = text(readoutRunning_ ? TextId::closingAfterReadout : TextId::closingAfterCommand);
        changed();
    }
    runner_->close([this] { unload(); });
    refreshControls();
}

// Closing leaves dump mode, stores the options and lets the window go.
void FormModel::unload()
{
    call<LinkCall>(
        TextId::ending, [this] { return library_.exitDumpMode(); },
        [this](const LinkCall &) {
            storeOptions();
            unloaded_ = true;
            host_.closeWindow();
        });
}

// ---------------------------------------------------------------- edits

void FormModel::selectPort(int index)
{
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

void FormModel::editTimeInterval(const std::string &entry) { view_.timeText = entry; }
void FormModel::editDistanceInterval(const std::string &entry) { view_.distanceText = entry; }

void FormModel::editMinSpeed(const std::string &entry)
{
    // The knots read back go back unchanged unless the speed was edited.
    if (entry != view_.minSpeedText) minSpeedKnotsRead_.clear();
    view_.minSpeedText = entry;
}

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
        if (view_.status == focusWords_) setStatus({});
        focusWords_.clear();
    }
}

}  // namespace trk7700::form
