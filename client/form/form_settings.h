#pragma once
// The settings page's commands: reading the logger's recording settings into
// the page, and storing the page, each field checked by its rule first.
#include "form_command_context.h"
#include "form_connection.h"

#include <functional>
#include <string>

namespace trk7700::form {

class SettingsCommands {
public:
    SettingsCommands(CommandContext &context, ConnectionCommands &connection);

    // then: what follows the read (the connection goes on); none for the command on its own.
    void read(const std::function<void()> &then);
    void store();
    // The knots read back go back unchanged unless the speed was edited.
    void editMinSpeed(const std::string &entry);

private:
    CommandContext &context_;
    ConnectionCommands &connection_;
    std::string minSpeedKnotsRead_;  // the knots exactly as read; emptied by an edit of the speed
};

}  // namespace trk7700::form
