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

// ---------------------------------------------------------------- commands

void FormModel::press(Command command, bool enforceEnabled)
{
    if (enforceEnabled && !view_.isEnabled(command)) return;
    std::function<void()> action;
    switch (command) {
    case Command::connect: action = [this] { connect(); }; break;
    case Command::autoConnect: action = [this] { autoConnect(); }; break;
    case Command::exitDumpMode: action = [this] { exitDumpMode(); }; break;
    case Command::deviceInformation: action = [this] { readDeviceInformation({}); }; break;
    case Command::readSettings: action = [this] { readSettings({}); }; break;
    case Command::upgradeFirmware: action = [this] { upgradeFirmware(); }; break;
    case Command::readImageVersion: action = [this] { readImageVersion(); }; break;
    case Command::readLibraryVersion: action = [this] { readLibraryVersion(); }; break;
    case Command::readGpsTime: action = [this] { readGpsTime(); }; break;
    case Command::chooseFolder: action = [this] { chooseFolder(); }; break;
    case Command::readout: action = [this] { readout(); }; break;
    // On its own it converts the text file named by the window as it is now.
    case Command::convert: action = [this] { convert(readoutFilesNow()); }; break;
    case Command::erase: action = [this] { erase(); }; break;
    case Command::storeSettings: action = [this] { storeSettings(); }; break;
    }
    runner_->start(action);
}

bool FormModel::selectedPortToComPort(TextId whenNone)
{
    if (view_.selectedPort < 0) {
        message({whenNone, {}, {}});
        return false;
    }
    comPort_ = view_.selectedPort + 1;
    return true;
}

void FormModel::connect()
{
    if (!selectedPortToComPort(TextId::selectComPort)) return;
    struct Attempt {
        LinkCall call;
        std::string portFailure;  // why the port could not be opened
    };
    const int32_t port = comPort_;
    const bool alreadyConnected = connected_;
    call<Attempt>(
        TextId::connecting,
        [this, port, alreadyConnected] {
            Attempt attempt;
            attempt.call = library_.intoDumpMode(port);
            // The library refuses a second connection before it touches any port.
            if (attempt.call.result == return_can_not_open_com_port && !alreadyConnected)
                attempt.portFailure = library_.portFailure(port);
            return attempt;
        },
        [this](const Attempt &attempt) {
            switch (attempt.call.result) {
            case return_can_not_open_com_port: {
                const std::string words = connected_ ? text(TextId::alreadyConnected) : attempt.portFailure;
                setStatus(words);
                message({TextId::comPortNotFound, {}, words});
                break;
            }
            case return_into_dump_mode_fail: message({TextId::dumpModeBusy, {}, {}}); break;
            case return_into_dump_mode_successful:
                beginConnection();
                afterConnect();
                break;
            default: break;
            }
        });
}

void FormModel::autoConnect()
{
    struct Search {
        LinkCall call;
        int32_t foundPort = 0;
        std::string portFailure;
    };
    const bool alreadyConnected = connected_;
    const int selectedPort = view_.selectedPort + 1;
    call<Search>(
        TextId::searching,
        [this, alreadyConnected, selectedPort] {
            Search search;
            search.call = library_.autoIntoDumpMode(search.foundPort);
            if (search.call.result == return_can_not_open_com_port && !alreadyConnected)
                search.portFailure = text(TextId::noLoggerOnAnyPort, {library_.searchFailure(selectedPort)});
            return search;
        },
        [this](const Search &search) {
            switch (search.call.result) {
            case return_can_not_open_com_port: {
                const std::string words = connected_ ? text(TextId::alreadyConnected) : search.portFailure;
                setStatus(words);
                message({TextId::cannotOpenComPort, {}, words});
                break;
            }
            case return_into_dump_mode_fail: message({TextId::dumpModeLocked, {}, {}}); break;
            case return_into_dump_mode_successful:
                beginConnection();
                comPort_ = search.foundPort;
                view_.portCaption = text(TextId::connectedTo, {std::to_string(search.foundPort)});
                selectFoundPort(search.foundPort);
                afterConnect();
                break;
            default: break;
            }
        });
}

// The device information and the settings follow every connection.
void FormModel::afterConnect()
{
    refreshControls();
    readDeviceInformation([this] {
        readSettings([this] {
            // The settings read may have found the connection gone.
            if (!connected_) return;
            refreshControls();
            if (!informationWords_.empty()) setStatus(informationWords_);
        });
    });
}

// The list holds COM1 to COM37 at start; a port found above them gets its
// entry (with those between), so that an entry's index stays its number - 1.
void FormModel::selectFoundPort(int32_t comNumber)
{
    if (comNumber < 1) return;
    for (int number = static_cast<int>(view_.ports.size()) + 1; number <= comNumber; ++number)
        view_.ports.push_back("COM" + std::to_string(number));
    view_.selectedPort = comNumber - 1;
    changed();
}

// Leaving dump mode ends the connection: the window shows it at once, as
// after a vanished logger.
void FormModel::exitDumpMode()
{
    call<LinkCall>(
        TextId::leavingDumpMode, [this] { return library_.exitDumpMode(); },
        [this](const LinkCall &call) {
            if (!call.made()) return;
            const bool wasConnected = connected_;
            showNotConnected();
            if (wasConnected) setStatus(text(TextId::leftDumpMode));
        });
}

// Dump mode is open: what the window knew of an earlier logger goes.
void FormModel::beginConnection()
{
    connected_ = true;
    readoutSinceConnect_ = false;
    loggerFirmwareVersion_.clear();
    loggerSerial_.reset();
    informationWords_.clear();
}

// Back to the look before any connection; what was read from the logger goes with it.
void FormModel::showNotConnected()
{
    connected_ = false;
    readoutSinceConnect_ = false;
    loggerFirmwareVersion_.clear();
    loggerSerial_.reset();
    view_.portCaption = text(TextId::portCaption);
    view_.serialNumber = text(TextId::serialNumber);
    view_.firmwareVersion = text(TextId::firmwareVersion);
    refreshControls();
}

// A 26 while connected: the library has no connection any more. A no-answer
// result: the library closes the port when it went away during the
// operation, and then any device call returns 26 at once without touching
// the line; a logger that is there but was slow answers the read-only
// information request instead.
void FormModel::settleConnection(int32_t result, const Settled &settled)
{
    if (connected_ && result == return_not_dump_mode) {
        showNotConnected();
        settled(true);
        return;
    }
    if (!connected_ || !isNoAnswer(result) || runner_->closing()) {
        settled(false);
        return;
    }
    const int32_t port = comPort_;
    call<LinkCall>(
        TextId::checkingConnection,
        [this, port] {
            int32_t serialNumber = 0;
            std::string version;
            return library_.readDeviceInformation(port, serialNumber, version);
        },
        [this, settled](const LinkCall &probe) {
            const bool lost = probe.result == return_not_dump_mode;
            if (lost) showNotConnected();
            settled(lost);
        });
}

void FormModel::finishDeviceCommand(int32_t result, const std::string &words)
{
    settleConnection(result, [this, result, words](bool lost) {
        if (!lost && result != return_not_dump_mode) {
            if (!words.empty()) setStatus(words);
        } else if (result == return_not_dump_mode || words.empty()) {
            setStatus(resultWords(result, text(TextId::connectionLost)));
        } else {
            setStatus(words + " " + text(TextId::connectionLost));
        }
    });
}

void FormModel::readDeviceInformation(Then then)
{
    struct DeviceInformation {
        LinkCall call;
        int32_t serialNumber = 0;
        std::string firmwareVersion;
    };
    const int32_t port = comPort_;
    call<DeviceInformation>(
        TextId::readingInformation,
        [this, port] {
            DeviceInformation information;
            information.call =
                library_.readDeviceInformation(port, information.serialNumber, information.firmwareVersion);
            return information;
        },
        [this, then](const DeviceInformation &information) {
            const int32_t result = information.call.result;
            std::string words;
            switch (result) {
            case return_read_device_information_successful:
                // The logger's serial number is an unsigned 32-bit value.
                view_.serialNumber =
                    text(TextId::serialNumber, {std::to_string(static_cast<uint32_t>(information.serialNumber))});
                view_.firmwareVersion = text(TextId::firmwareVersion, {information.firmwareVersion});
                loggerFirmwareVersion_ = information.firmwareVersion;
                loggerSerial_ = static_cast<uint32_t>(information.serialNumber);
                changed();
                break;
            case return_not_dump_mode:
            case return_device_information_invalid:
            case return_device_information_no_answer:
                message({TextId::connectionError,
                         {std::to_string(result)},
                         resultWords(result, text(TextId::informationIncomplete))});
                break;
            default:
                if (information.call.made()) words = resultWords(result, text(TextId::informationIncomplete));
                break;
            }
            // While connecting, the settings read follows and settles the connection.
            if (then) {
                informationWords_ = words;
                then();
            } else {
                finishDeviceCommand(result, words);
            }
        });
}

void FormModel::readSettings(Then then)
{
    if (view_.selectedPort < 0) {
        message({TextId::selectComPortSettings, {}, text(TextId::selectComPort)});
        if (then) then();
        return;
    }
    comPort_ = view_.selectedPort + 1;
    struct SettingValues {
        LinkCall call;
        client::SettingsRead read;
    };
    const int32_t port = comPort_;
    call<SettingValues>(
        TextId::readingSettings,
        [this, port] {
            SettingValues values;
            auto &read = values.read;
            values.call = library_.readSettingValue(port, read.timeInterval, read.distanceInterval, read.vibration,
                                                    read.tag, read.minSpeedKnots);
            return values;
        },
        [this, then](const SettingValues &values) {
            switch (values.call.result) {
            case return_read_setting_value_successful: {
                const auto shown = client::settingsPageFor(values.read);
                view_.logByTime = shown.byTime;
                view_.logByDistance = !shown.byTime;
                if (shown.timeText) view_.timeText = *shown.timeText;
                if (shown.distanceText) view_.distanceText = *shown.distanceText;
                view_.vibration = shown.vibration;
                view_.tag = shown.tag;
                view_.minSpeedText = shown.minSpeedText;
                minSpeedKnotsRead_ = shown.minSpeedKnotsRead;
                changed();
                break;
            }
            default:
                if (values.call.made() && values.call.result != return_not_dump_mode)
                    setStatus(resultWords(values.call.result, text(TextId::settingsNotRead)));
                break;
            }
            // A read that found the connection gone leaves the window unconnected.
            settleConnection(values.call.result, [this, then](bool lost) {
                if (lost) setStatus(resultWords(return_not_dump_mode, text(TextId::connectionLost)));
                if (then) then();
            });
        });
}

}  // namespace trk7700::form
