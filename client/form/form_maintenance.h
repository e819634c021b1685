#pragma once
// The maintenance commands under the photo and the erase: the firmware
// image and its upgrade, the library's version, the GPS time, erasing the log.
#include "form_command_context.h"
#include "form_connection.h"

#include <functional>
#include <string>

namespace trk7700::form {

class MaintenanceCommands {
public:
    MaintenanceCommands(CommandContext &context, ConnectionCommands &connection);

    void upgradeFirmware();
    void readImageVersion();
    void readLibraryVersion();
    void readGpsTime();
    // Asks first; erases only on "Ja".
    void erase();

private:
    struct ImageVersion {
        LinkCall call;
        std::string version;
    };
    // Reads the version of the firmware image in the firmware folder.
    void readImage(std::function<void(const ImageVersion &)> then);
    void sendFirmware(const std::string &imageVersion);
    void eraseAfterQuestion();

    CommandContext &context_;
    ConnectionCommands &connection_;
};

}  // namespace trk7700::form
