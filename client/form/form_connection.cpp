#include "form_connection.h"

#include "form_model_parts.h"

#include "settings/settings_fields.h"

#include <utility>

namespace trk7700::form {

ConnectionCommands::ConnectionCommands(CommandContext &context, std::function<void(Then)> readSettings)
    : context_(context), readSettings_(std::move(readSettings))
{
}

bool ConnectionCommands::takeSelectedPort(TextId whenNone)
{
    if (context_.view.selectedPort < 0) {
        context_.message({whenNone, {}, {}});
        return false;
    }
    comPort = context_.view.selectedPort + 1;
    return true;
}

// Both ways to connect tell a port that cannot be opened and a refused dump
// mode in their own words, and go on alike once dump mode is open.
void ConnectionCommands::attempt(TextId status, std::function<Attempt()> work, Refusals refusals,
                                 std::function<void(const Attempt &)> connected)
{
    context_.call<Attempt>(status, std::move(work), [this, refusals, connected](const Attempt &attempt) {
        switch (attempt.call.result) {
        case return_can_not_open_com_port: {
            const std::string words = this->connected ? text(TextId::alreadyConnected) : attempt.portFailure;
            context_.setStatus(words);
            context_.message({refusals.portUnavailable, {}, words});
            break;
        }
        case return_into_dump_mode_fail: context_.message({refusals.dumpModeRefused, {}, {}}); break;
        case return_into_dump_mode_successful:
            beginConnection();
            connected(attempt);
            afterConnect();
            break;
        default: break;
        }
    });
}

void ConnectionCommands::connect()
{
    if (!takeSelectedPort(TextId::selectComPort)) return;
    const int32_t port = comPort;
    const bool alreadyConnected = connected;
    attempt(
        TextId::connecting,
        [this, port, alreadyConnected] {
            Attempt attempt;
            attempt.call = context_.library.intoDumpMode(port);
            // The library refuses a second connection before it touches any port.
            if (attempt.call.result == return_can_not_open_com_port && !alreadyConnected)
                attempt.portFailure = context_.library.portFailure(port);
            return attempt;
        },
        {TextId::comPortNotFound, TextId::dumpModeBusy}, [](const Attempt &) {});
}

void ConnectionCommands::autoConnect()
{
    const bool alreadyConnected = connected;
    const int selectedPort = context_.view.selectedPort + 1;
    attempt(
        TextId::searching,
        [this, alreadyConnected, selectedPort] {
            Attempt search;
            search.call = context_.library.autoIntoDumpMode(search.foundPort);
            if (search.call.result == return_can_not_open_com_port && !alreadyConnected)
                search.portFailure = text(TextId::noLoggerOnAnyPort, {context_.library.searchFailure(selectedPort)});
            return search;
        },
        {TextId::cannotOpenComPort, TextId::dumpModeLocked},
        [this](const Attempt &search) {
            comPort = search.foundPort;
            context_.view.portCaption = text(TextId::connectedTo, {std::to_string(search.foundPort)});
            selectFoundPort(search.foundPort);
        });
}

// The device information and the settings follow every connection.
void ConnectionCommands::afterConnect()
{
    context_.refreshControls();
    readDeviceInformation([this] {
        readSettings_([this] {
            // The settings read may have found the connection gone.
            if (!connected) return;
            context_.refreshControls();
            // Which port, which logger, and what did not arrive (the settings read's words stand already).
            std::string words = text(TextId::connectedStatus, {std::to_string(comPort)});
            if (serial) words += " " + text(TextId::deviceShown, {std::to_string(*serial), firmwareVersion});
            for (const std::string *more : {&informationWords, &context_.view.status})
                if (!more->empty()) words += " " + *more;
            context_.setStatus(words);
        });
    });
}

// The list holds COM1 to COM37 at start; a port found above them gets its
// entry (with those between), so that an entry's index stays its number - 1.
void ConnectionCommands::selectFoundPort(int32_t comNumber)
{
    if (comNumber < 1) return;
    FormView &view = context_.view;
    for (int number = static_cast<int>(view.ports.size()) + 1; number <= comNumber; ++number)
        view.ports.push_back("COM" + std::to_string(number));
    view.selectedPort = comNumber - 1;
    context_.changed();
}

// Leaving dump mode ends the connection: the window shows it at once, as
// after a vanished logger.
void ConnectionCommands::exitDumpMode()
{
    context_.call<LinkCall>(
        TextId::leavingDumpMode, [this] { return context_.library.exitDumpMode(); },
        [this](const LinkCall &call) {
            if (!call.made()) return;
            showNotConnected();
            context_.setStatus(text(TextId::leftDumpMode));
        });
}

// Dump mode is open: what the window knew of an earlier logger goes.
void ConnectionCommands::beginConnection()
{
    connected = true;
    readoutSinceConnect = false;
    firmwareVersion.clear();
    serial.reset();
    settings.reset();
    informationWords.clear();
}

void ConnectionCommands::showNotConnected()
{
    connected = false;
    readoutSinceConnect = false;
    firmwareVersion.clear();
    serial.reset();
    settings.reset();
    FormView &view = context_.view;
    view.portCaption = text(TextId::portCaption);
    view.serialNumber = text(TextId::serialNumber);
    view.firmwareVersion = text(TextId::firmwareVersion);
    context_.refreshControls();
}

// A 26 while connected: the library has no connection any more. A no-answer
// result: the library closes the port when it went away during the
// operation, and then any device call returns 26 at once without touching
// the line; a logger that is there but was slow answers the read-only
// information request instead.
void ConnectionCommands::settle(int32_t result, const Settled &settled)
{
    if (connected && result == return_not_dump_mode) {
        showNotConnected();
        settled(true);
        return;
    }
    if (!connected || !isNoAnswer(result) || context_.runner.closing()) {
        settled(false);
        return;
    }
    const int32_t port = comPort;
    context_.call<LinkCall>(
        TextId::checkingConnection,
        [this, port] {
            int32_t serialNumber = 0;
            std::string version;
            return context_.library.readDeviceInformation(port, serialNumber, version);
        },
        [this, settled](const LinkCall &probe) {
            const bool lost = probe.result == return_not_dump_mode;
            if (lost) showNotConnected();
            settled(lost);
        });
}

void ConnectionCommands::finishDeviceCommand(int32_t result, const std::string &words)
{
    settle(result, [this, result, words](bool lost) {
        if (!lost && result != return_not_dump_mode) {
            if (!words.empty()) context_.setStatus(words);
        } else if (result == return_not_dump_mode || words.empty()) {
            context_.setStatus(resultWords(result, text(TextId::connectionLost)));
        } else {
            context_.setStatus(words + " " + text(TextId::connectionLost));
        }
    });
}

void ConnectionCommands::readDeviceInformation(Then then)
{
    struct DeviceInformation {
        LinkCall call;
        int32_t serialNumber = 0;
        std::string firmwareVersion;
    };
    const int32_t port = comPort;
    context_.call<DeviceInformation>(
        TextId::readingInformation,
        [this, port] {
            DeviceInformation information;
            information.call =
                context_.library.readDeviceInformation(port, information.serialNumber, information.firmwareVersion);
            return information;
        },
        [this, then](const DeviceInformation &information) {
            const int32_t result = information.call.result;
            std::string words;
            switch (result) {
            case return_read_device_information_successful:
                // The logger's serial number is an unsigned 32-bit value.
                context_.view.serialNumber =
                    text(TextId::serialNumber, {std::to_string(static_cast<uint32_t>(information.serialNumber))});
                context_.view.firmwareVersion = text(TextId::firmwareVersion, {information.firmwareVersion});
                firmwareVersion = information.firmwareVersion;
                serial = static_cast<uint32_t>(information.serialNumber);
                words = text(TextId::deviceShown, {std::to_string(*serial), firmwareVersion});
                context_.changed();
                break;
            case return_not_dump_mode:
            case return_device_information_invalid:
            case return_device_information_no_answer:
                context_.message({TextId::connectionError,
                                  {std::to_string(result)},
                                  resultWords(result, text(TextId::informationIncomplete))});
                break;
            default:
                if (information.call.made()) words = resultWords(result, text(TextId::informationIncomplete));
                break;
            }
            // While connecting, the settings read follows and settles the connection.
            if (then) {
                // While connecting, the connection's own words name the logger.
                informationWords = result == return_read_device_information_successful ? std::string() : words;
                then();
            } else {
                finishDeviceCommand(result, words);
            }
        });
}

}  // namespace trk7700::form
