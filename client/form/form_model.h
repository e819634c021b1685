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
struct ReadoutFiles;
struct ConversionOutcome;
struct ReadoutOptions;
struct GpsBabelReport;
struct PlacedText;
struct MapPageOutcome;
class Readout;
}  // namespace trk7700::client

namespace trk7700::form {

class CommandContext;
class CommandRunner;
class ConnectionCommands;
class MaintenanceCommands;
class SettingsCommands;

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

    // Opens the map page of the last readout with the system's browser; a
    // page that cannot be opened is told.
    void openMapPage();

    // The window's close button. Closing waits for a running command; during
    // a download the user is asked whether to stop it, which ends the program
    // at once, the earlier files untouched. Once done, the host's closeWindow() follows.
    void requestClose();
    bool closing() const;

    // The logger is taken as connected: from a successful connect until the
    // library answers that it has no connection (26, also after a no-answer
    // result when the port went away), dump mode was left, or an upgrade ended it.
    bool connected() const { return connected_; }
    int comPort() const { return comPort_; }

    // What runs GPSBabel after a readout and waits for it; the real program by default.
    void setProgramRunner(client::ProgramRunner &runner);

private:
    using Then = std::function<void()>;

    // The context's, for the readout's commands.
    template <typename Result>
    void call(const std::string &status, std::function<Result()> work, std::function<void(const Result &)> then,
              std::function<void()> whileRunning = {});
    template <typename Result>
    void call(TextId status, std::function<Result()> work, std::function<void(const Result &)> then,
              std::function<void()> whileRunning = {});
    void changed();
    void message(Message message);
    void setStatus(const std::string &text);
    void setBar(Bar bar, int percent = 0, const std::string &barText = {});
    std::function<void()> busyWithElapsed(TextId what);
    void finishDeviceCommand(int32_t result, const std::string &words);

    void refreshControls();
    void chooseFolder();
    void readout();
    void convert(const client::ReadoutFiles &files);
    // The readout's steps (client/readout) as the window runs and words them.
    struct ReadoutRun;
    client::ReadoutOptions readoutOptions(bool fromLogger) const;
    void readoutStep(const std::shared_ptr<ReadoutRun> &run);
    bool textPlaced(const client::PlacedText &placed, const client::ReadoutFiles &files);
    bool converted(const client::ConversionOutcome &outcome);
    void askRollover(client::Readout &readout);
    void makeGpsBabelFiles(const std::shared_ptr<ReadoutRun> &run);
    std::string gpsBabelWords(const client::GpsBabelReport &report, const std::string &formats);
    std::string mapPageWords(const client::MapPageOutcome &page, const client::ReadoutFiles &files);
    std::string readoutStatus(const ReadoutRun &run);
    static std::string withMapPage(const std::string &line, const std::string &map);
    void keepInHistory(const std::shared_ptr<ReadoutRun> &run);
    // safe: the readout's records are in its files and in the history.
    void readoutDone(const std::string &status, bool safe = true);
    void unload();
    void storeOptions();
    client::ReadoutFiles readoutFilesNow() const;

    std::unique_ptr<CommandContext> context_;
    std::unique_ptr<ConnectionCommands> connection_;
    std::unique_ptr<SettingsCommands> settings_;
    std::unique_ptr<MaintenanceCommands> maintenance_;

    // The context's and the connection's parts under the names the readout's commands use.
    FormLibrary &library_;
    FormHost &host_;
    const FormPlaces &places_;
    FormView &view_;
    CommandRunner *runner_;
    int &comPort_;
    bool &connected_;
    bool &readoutSinceConnect_;
    std::optional<uint32_t> &loggerSerial_;

    client::ProgramRunner *programRunner_;
    bool readoutRunning_ = false;
    bool downloading_ = false;               // the library's download runs (stopping it ends the program)
    std::optional<std::string> stagedText_;  // the download's staging file while it runs
    std::optional<std::chrono::steady_clock::time_point> readoutStart_;
    std::string focusWords_;
    bool unloaded_ = false;
};

}  // namespace trk7700::form
