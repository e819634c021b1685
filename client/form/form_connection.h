#pragma once
// The connection to the logger: which port, whether dump mode is open, what
// was read from the logger at connect, and how a result that may mean a lost
// connection is settled. Connecting reads the device information and then
// the settings.
#include "form_command_context.h"

#include "settings/settings_fields.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace trk7700::form {

class ConnectionCommands {
public:
    using Then = std::function<void()>;
    using Settled = std::function<void(bool connectionLost)>;

    // readSettings: the settings read that follows every connection.
    ConnectionCommands(CommandContext &context, std::function<void(Then)> readSettings);

    void connect();
    void autoConnect();
    void exitDumpMode();
    // then: the connection goes on (its words wait in informationWords); none
    // for the command on its own, which settles the connection.
    void readDeviceInformation(Then then);

    // The port selected in the list becomes the port; without one, the message whenNone.
    bool takeSelectedPort(TextId whenNone);
    // Back to the look before any connection; what was read from the logger goes with it.
    void showNotConnected();
    // A 26 while connected, or a no-answer result the logger cannot confirm:
    // the connection is gone (settled(true)).
    void settle(int32_t result, const Settled &settled);
    // Settles the connection after a device command and puts its words into the status line.
    void finishDeviceCommand(int32_t result, const std::string &words);

    // The logger is taken as connected: from a successful connect until the
    // library answers that it has no connection (26, also after a no-answer
    // result when the port went away), dump mode was left, or an upgrade ended it.
    bool connected = false;
    int comPort = 0;
    bool readoutSinceConnect = false;              // a complete readout of the connected logger happened
    std::string firmwareVersion;                   // read at connect; empty when unknown
    std::optional<uint32_t> serial;                // read at connect: the history keeps readouts per logger
    std::optional<client::SettingsRead> settings;  // read at connect: the forecast of the log memory
    std::string informationWords;                  // a failed information read while connecting, for the status line

private:
    // The words of one way to connect: the port cannot be opened, dump mode is refused.
    struct Refusals {
        TextId portUnavailable;
        TextId dumpModeRefused;
    };
    struct Attempt {
        LinkCall call;
        int32_t foundPort = 0;    // the search's port
        std::string portFailure;  // why the port could not be opened
    };
    void attempt(TextId status, std::function<Attempt()> work, Refusals refusals,
                 std::function<void(const Attempt &)> connected);
    void beginConnection();
    void afterConnect();
    void selectFoundPort(int32_t comNumber);

    CommandContext &context_;
    std::function<void(Then)> readSettings_;
};

}  // namespace trk7700::form
