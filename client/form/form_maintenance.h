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
    // Reads the version of the firmware image in the image folder; when that
    // holds no image, the user may choose one elsewhere, read then.
    void readImage(std::function<void(const ImageVersion &)> then);
    void readImageIn(const std::string &folder, bool mayChoose, std::function<void(const ImageVersion &)> then);
    void sendFirmware(const std::string &imageVersion);
    void eraseAfterQuestion();

    CommandContext &context_;
    ConnectionCommands &connection_;
    // Where the image is read and sent from: the fixed firmware folder until
    // the user chose an image elsewhere (for as long as the window is open).
    std::string imageFolder_;
};

}  // namespace trk7700::form
