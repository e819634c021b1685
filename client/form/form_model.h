#pragma once
// The window's logic, free of any toolkit: what each command does, in which
// order it calls the library, what every control shows and which message or
// question comes next. A view forwards the user's events here and draws
// view() whenever the host is told that it changed.
//
// One command runs at a time: from its start through its library calls
// (each on the executor's worker), the handling of their results and its
// messages, every further command is inert and its button looks disabled.
#include "form_executor.h"
#include "form_host.h"
#include "form_library.h"
#include "form_places.h"
#include "form_view.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trk7700::client {
class ProgramRunner;
}  // namespace trk7700::client

namespace trk7700::form {

class CommandContext;
class CommandRunner;
class ConnectionCommands;
class MaintenanceCommands;
class SettingsCommands;
class ReadoutCommands;
class HistoryCommands;

class FormModel {
public:
    FormModel(FormLibrary &library, FormExecutor &executor, FormHost &host, FormPlaces places);
    ~FormModel();
    FormModel(const FormModel &) = delete;
    FormModel &operator=(const FormModel &) = delete;

    const FormView &view() const { return view_; }

    // Start-up: the port list and the options file.
    void load();

    // The user's edits.
    void selectPort(int index);
    void editFolder(const std::string &folder);
    void setExportOption(ExportOption which, CheckState state);
    void setLogByTime(bool byTime);
    // Both radio buttons as they stand; with neither selected both intervals are sent as not set.
    void setLogSelection(bool byTime, bool byDistance);
    void editTimeInterval(const std::string &text);
    void editDistanceInterval(const std::string &text);
    void editMinSpeed(const std::string &text);
    void setVibration(bool on);
    void setTag(bool on);
    // The keyboard focus reached a maintenance button hidden under the photo
    // (its caption given), or left it (none).
    void focusHiddenButton(const std::optional<std::string> &caption);

    // A button was pressed; inert while another command runs or after closing began.
    void press(Command command);
    // The picture button over a command's button was clicked: those of the
    // device commands act only while their button is enabled, the others as the button does.
    void pressPicture(Command command);
    bool commandRunning() const;

    // "Verlauf": the readouts kept in the history, one of them exported into
    // the target folder on request. A command like the buttons' (inert while one runs).
    void showHistory();

    // Opens the map page of the last readout with the system's browser; a
    // page that cannot be opened is told.
    void openMapPage();
    // The view learnt after openUrl() that the page's program failed (a browser that did not start).
    void mapPageNotOpened(const std::string &page);

    // The window's close button. Closing waits for a running command; during
    // a download the user is asked whether to stop it, which ends the program
    // at once, the earlier files untouched. Once done, the host's closeWindow() follows.
    void requestClose();
    bool closing() const;

    // The logger is taken as connected: from a successful connect until the
    // library answers that it has no connection (26, also after a no-answer
    // result when the port went away), dump mode was left, or an upgrade ended it.
    bool connected() const { return connected_; }
    int comPort() const;

    // What runs GPSBabel after a readout and waits for it; the real program by default.
    void setProgramRunner(client::ProgramRunner &runner);

private:
    using Then = std::function<void()>;

    // The context's, for the model's own calls.
    template <typename Result>
    void call(const std::string &status, std::function<Result()> work, std::function<void(const Result &)> then,
              std::function<void()> whileRunning = {});
    template <typename Result>
    void call(TextId status, std::function<Result()> work, std::function<void(const Result &)> then,
              std::function<void()> whileRunning = {});
    void changed();
    void message(Message message);
    void setStatus(const std::string &text);

    void refreshControls();
    void chooseFolder();
    void unload();
    void storeOptions();

    std::unique_ptr<CommandContext> context_;
    std::unique_ptr<ConnectionCommands> connection_;
    std::unique_ptr<SettingsCommands> settings_;
    std::unique_ptr<MaintenanceCommands> maintenance_;
    std::unique_ptr<ReadoutCommands> readout_;
    std::unique_ptr<HistoryCommands> history_;

    // The context's and the connection's parts the model itself uses.
    FormHost &host_;
    const FormPlaces &places_;
    FormView &view_;
    CommandRunner *runner_;
    bool &connected_;

    std::string focusWords_;
    bool unloaded_ = false;
};

}  // namespace trk7700::form
