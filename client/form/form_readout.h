#pragma once
// The readout's commands as the window runs them: the download with its
// progress, then the readout's steps (client/readout) each on the worker or,
// for the rollover question, on the window's thread, and their outcomes in
// the window's words; "Konvertieren" takes the same steps for a text in place.
#include "form_command_context.h"
#include "form_connection.h"

#include "readout/readout.h"
#include "system/folder_lock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trk7700::form {

class ReadoutCommands {
public:
    ReadoutCommands(CommandContext &context, ConnectionCommands &connection);

    void readout();
    // Konvertieren: the track text in the folder made into the files again,
    // as after a readout, but not kept in the history.
    void convert(const client::ReadoutFiles &files);
    // Files made from a text that stage() puts under the files' staged name
    // (its error, empty when it did): a missing GPSBabel asked about first,
    // the staging on the worker, then the steps as for "Konvertieren". A
    // staging that fails is told with notStaged (source, error).
    void convertFrom(const client::ReadoutFiles &files, TextId notStaged, const std::string &source,
                     std::function<std::string(const std::string &staged)> stage);
    // Offered after a broken-off readout kept its part: makes files of it now.
    std::function<void(const std::string &part)> convertBrokenOffPart;
    // The files the window names now: its folder, with its date stamp when asked.
    client::ReadoutFiles filesNow() const;
    void openMapPage();
    // The system's program for the page could not show it (told by a view that learns it later).
    void mapPageNotOpened(const std::string &page);
    // What runs GPSBabel after a readout and waits for it; the real program by default.
    void setProgramRunner(client::ProgramRunner &runner);

    bool readoutRunning = false;            // a readout (not a conversion on its own) runs
    bool downloading = false;               // the library's download runs (stopping it ends the program)
    std::optional<std::string> stagedText;  // the download's staging file while it runs

private:
    // Checked formats that need GPSBabel while it cannot be found: asked
    // before any work whether to go on without them. False: the user cancelled (told).
    bool settleMissingGpsBabel(bool readingLogger);
    // The readout's steps (client/readout) as the window runs and words them.
    struct ReadoutRun;
    client::ReadoutOptions readoutOptions(bool fromLogger) const;
    // The folder's lock for the whole run; null after telling why not.
    std::shared_ptr<client::FolderLock> lockFolder(const std::string &folder);
    // The same for a folder made first when it is not there (told when it cannot be).
    std::shared_ptr<client::FolderLock> makeAndLockFolder(const std::string &folder);
    std::weak_ptr<client::FolderLock> heldLock_;  // the lock a run of this window holds now
    std::string heldLockFile_;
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

    CommandContext &context_;
    ConnectionCommands &connection_;
    client::ProgramRunner *programRunner_;
    std::optional<std::chrono::steady_clock::time_point> readoutStart_;
    // The formats this command leaves out because GPSBabel is missing ("KML, GPX"); empty: none.
    std::string formatsWithoutGpsBabel_;
};

}  // namespace trk7700::form
