// What the window tells around its commands: GPSBabel missing is asked about
// before anything is read, and the status line says after every command what
// happened.
#include "form_model_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// PATH set to an empty folder for the test's lifetime: GPSBabel cannot be found.
class NoGpsBabelOnPath {
public:
    // Creates the folder before pointing PATH at it, so PATH names an existing but empty folder;
    // the old value is kept first and stays empty when PATH was unset.
    explicit NoGpsBabelOnPath(const std::filesystem::path &empty)
    {
        std::filesystem::create_directories(empty);
        if (const char *path = std::getenv("PATH")) saved_ = path;
        ::setenv("PATH", empty.c_str(), 1);
    }
    // Puts the remembered PATH back when the test ends, after every row has run with the empty
    // one.
    ~NoGpsBabelOnPath() { ::setenv("PATH", saved_.c_str(), 1); }
    // Not copyable: a copy would write PATH back a second time when it is destroyed, possibly
    // while the other object still stands.
    NoGpsBabelOnPath(const NoGpsBabelOnPath &) = delete;
    NoGpsBabelOnPath &operator=(const NoGpsBabelOnPath &) = delete;

private:
    std::string saved_;
};

// Substring test for the German status and question texts; an empty part is always found.
bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST_F(FormModelTest, MissingGpsBabelIsAskedAboutBeforeTheLoggerIsRead)
{
    // One row per case: which formats are checked, what the user answers, whether the question
    // must come, whether the logger is then read, and the fragments the status must hold. The
    // first row declines with GPX and KML checked, the second reads anyway with only GPX, and the
    // third checks no format and is never asked.
    const struct {
        const char *name;
        bool gpx, kml;
        Answer answer;
        bool asked, read;
        std::vector<const char *> statusParts;
    } rows[] = {
        {"cancelled",
         true,
         true,
         Answer::no,
         true,
         false,
         {"Nicht ausgelesen: GPSBabel fehlt für KML, GPX", "„Log Auslesen“"}},
        {"read without",
         true,
         false,
         Answer::yes,
         true,
         true,
         {"Fertig ausgelesen: 2 Punkte", "GPX nicht erstellt: GPSBabel nicht gefunden"}},
        {"no format needs it", false, false, Answer::yes, false, true, {"Fertig ausgelesen: 2 Punkte"}},
    };
    // Connected once for all rows; each row below only changes options, folder and answer before
    // pressing readout.
    reach(State::connected);
    library.trackText = kTwoPositions;
    // Declared outside the loop so PATH stays empty for every row and is restored only after the
    // last one.
    const NoGpsBabelOnPath noGpsBabel(dir / "empty-bin");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder per row, so the NMEA file check at the end sees only this row's readout.
        TempDir folder;
        model->editFolder(folder.str());
        model->setExportOption(ExportOption::gpx, row.gpx ? CheckState::checked : CheckState::unchecked);
        model->setExportOption(ExportOption::kml, row.kml ? CheckState::checked : CheckState::unchecked);
        // Cleared per row so the question index and the counts below belong to this press alone.
        host.questions.clear();
        host.messages.clear();
        library.calls.clear();
        gpsBabel.runs.clear();
        // Set before pressing, since the host gives this answer when the question comes up during
        // the command.
        host.answer = row.answer;
        press(Command::readout);

        // ASSERT rather than EXPECT: the block below reads questions[0] and would index past the
        // end if no question came.
        ASSERT_EQ(host.questions.size(), row.asked ? 1u : 0u);
        if (row.asked) {
            const Message &question = host.questions[0];
            EXPECT_EQ(question.id, TextId::gpsBabelMissingQuestion);
            // The preselected answer is no, so simply confirming the dialog declines the readout.
            EXPECT_EQ(host.defaults[0], Answer::no);
            // Where to get it, and what each answer does.
            EXPECT_TRUE(contains(question.details, "sudo apt install gpsbabel")) << question.details;
            EXPECT_TRUE(contains(fullText(question), "Trotzdem auslesen")) << fullText(question);
        }
        // Nothing reaches the logger before the question is answered.
        EXPECT_EQ(std::count(library.calls.begin(), library.calls.end(), "dumpDb 3"), row.read ? 1 : 0);
        // GPSBabel runs in no row: it cannot run while it is missing from PATH, and the third row
        // needs no format.
        EXPECT_TRUE(gpsBabel.runs.empty());
        EXPECT_EQ(std::filesystem::exists(folder / "Wayfolk.nmea"), row.read);
        // Only a finished readout reports readoutDone; a declined one adds no message.
        EXPECT_EQ(host.messageIds(), row.read ? Ids{TextId::readoutDone} : Ids{});
        for (const char *part : row.statusParts)
            EXPECT_TRUE(contains(model->view().status, part)) << model->view().status;
        // The check boxes stay as the user set them.
        EXPECT_EQ(model->view().option(ExportOption::gpx), row.gpx ? CheckState::checked : CheckState::unchecked);
    }
    // Leaves the shared host answering yes for whatever the fixture does after the rows.
    host.answer = Answer::yes;
}

// After every command the status line says what this command came to, never
// what an earlier one did: each row starts after a readout, whose line must go.
TEST_F(FormModelTest, StatusLineSaysWhatEachCommandCameTo)
{
    // Each row names the state to reach first, the command, the result codes the fake library
    // returns by function name, an optional hook run just before the command, and the fragments
    // the status must then hold.
    const struct {
        const char *name;
        State state;
        Command command;
        std::map<std::string, int32_t> results;
        std::function<void(FormModel &, RecordingHost &)> before;
        std::vector<std::string> statusParts;
    } rows[] = {
        {"connect",
         State::notConnected,
         Command::connect,
         {},
         {},
         {"Verbunden mit COM3.", "Seriennummer 1234, Firmware 1.2."}},
        {"automatic connect", State::notConnected, Command::autoConnect, {}, {}, {"Verbunden mit COM5."}},
        {"connect, settings not read",
         State::notConnected,
         Command::connect,
         {{"readSettingValue", return_device_time_out}},
         {},
         {"Verbunden mit COM3.", "Die Einstellungen konnten nicht gelesen werden"}},
        {"connect, port does not open",
         State::notConnected,
         Command::connect,
         {{"intoDumpMode", return_can_not_open_com_port}},
         {},
         {"Grund für COM3"}},
        {"connect, dump mode refused",
         State::notConnected,
         Command::connect,
         {{"intoDumpMode", return_into_dump_mode_fail}},
         {},
         {"Auslesemodus belegt. Wayfolk bitte neustarten."}},
        {"settings stored", State::readOut, Command::storeSettings, {}, {}, {"Daten erfolgreich gespeichert"}},
        {"settings refused before sending",
         State::readOut,
         Command::storeSettings,
         {},
         [](FormModel &model, RecordingHost &) {
             // Logging by time makes the interval field count, and "fünf" is no whole number, so
             // storing stops before anything is sent.
             model.setLogByTime(true);
             model.editTimeInterval("fünf");
         },
         {"Das Log-Intervall in Sekunden nimmt eine ganze Zahl", "„fünf“", "Es wurde nichts gespeichert."}},
        {"settings not confirmed",
         State::readOut,
         Command::storeSettings,
         {{"settingDevice", return_device_checksum_error}},
         {},
         {"Prüfsummenfehlers"}},
        {"erased", State::readOut, Command::erase, {}, {}, {"Daten im Wayfolk erfolgreich gelöscht"}},
        {"erase declined",
         State::readOut,
         Command::erase,
         {},
         [](FormModel &, RecordingHost &host) { host.answer = Answer::no; },
         {"Nicht gelöscht"}},
        {"exit dump mode", State::readOut, Command::exitDumpMode, {}, {}, {"Dump Mode verlassen"}},
        {"library version", State::readOut, Command::readLibraryVersion, {}, {}, {"DLL Version = 1.5"}},
        {"image version", State::readOut, Command::readImageVersion, {}, {}, {"Bin File FW Version = 1.3"}},
        {"GPS time", State::readOut, Command::readGpsTime, {}, {}, {"12:3:4"}},
        {"device information",
         State::readOut,
         Command::deviceInformation,
         {},
         {},
         {"Seriennummer 1234, Firmware 1.2."}},
        {"settings read", State::readOut, Command::readSettings, {}, {}, {"Einstellungen des Loggers sind gelesen"}},
        {"folder chosen",
         State::readOut,
         Command::chooseFolder,
         {},
         [](FormModel &, RecordingHost &host) { host.folderToChoose = "/media/karte/Touren"; },
         {"Zielordner: /media/karte/Touren"}},
        {"folder dialog cancelled", State::readOut, Command::chooseFolder, {}, {}, {"Zielordner unverändert: "}},
        {"readout without a folder",
         State::readOut,
         Command::readout,
         {},
         [](FormModel &model, RecordingHost &) { model.editFolder(" "); },
         {"Kein Zielordner angegeben."}},
    };
    // Every row gets its own library, host, executor and model, so the result codes, answers and
    // folders of one row never reach the next.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        FakeLibrary fresh;
        RecordingHost freshHost;
        HandRunExecutor freshExecutor;
        model = std::make_unique<FormModel>(fresh, freshExecutor, freshHost, places);
        model->setProgramRunner(gpsBabel);
        model->load();
        TempDir folder;
        model->editFolder(folder.str());
        // Port index 2; the connect rows expect COM3 in the status for it.
        model->selectPort(2);
        // Readout rows first connect and read out for real, running the queued work after each
        // press, so the command under test starts with the readout's line in the status.
        if (row.state == State::readOut) {
            fresh.trackText = kTwoPositions;
            for (const Command command : {Command::connect, Command::readout}) {
                model->press(command);
                freshExecutor.runAll();
            }
            // The readout's line is present now; the check after the command demands that it is
            // gone.
            ASSERT_TRUE(contains(model->view().status, "Fertig ausgelesen")) << model->view().status;
        }
        // Failure codes are set only now, so the connect and readout used to reach the state still
        // succeed.
        fresh.results = row.results;
        // An empty hook is skipped; the erase-declined row, for example, makes the host answer no
        // to the erase question.
        if (row.before) row.before(*model, freshHost);

        model->press(row.command);
        // Runs the work the command queued, so the status read next is the command's final one.
        freshExecutor.runAll();
        const std::string &status = model->view().status;
        for (const std::string &part : row.statusParts) EXPECT_TRUE(contains(status, part)) << status;
        EXPECT_FALSE(contains(status, "Fertig ausgelesen")) << status;
        // Ends the model while the library, executor and host it was built with still exist; they
        // end with this pass of the loop.
        model.reset();
    }
}

// "Karte" tells a page that cannot be opened, at once or when the view learns it later.
TEST_F(FormModelTest, MapPageThatCannotBeOpenedIsTold)
{
    reach(State::connected);
    library.trackText = kTwoPositions;
    model->editFolder((dir / "Tracks").string());
    press(Command::readout);
    // Kept as a copy: the status below must name exactly the page the readout produced.
    const std::string page = model->view().mapPage;
    ASSERT_FALSE(page.empty());
    // In the first pass the host fails to open the page at once. In the second, opening reports
    // success and the failure arrives afterwards through mapPageNotOpened. Both must end in the
    // same message and status.
    for (const bool laterFailure : {false, true}) {
        SCOPED_TRACE(laterFailure ? "the browser failed later" : "no browser started");
        host.messages.clear();
        host.openSucceeds = laterFailure;
        model->openMapPage();
        if (laterFailure) model->mapPageNotOpened(page);
        // Messages are cleared per pass, so exactly one mapPageCannotOpen means each path reports
        // the failure once.
        EXPECT_EQ(host.messageIds(), Ids{TextId::mapPageCannotOpen});
        EXPECT_TRUE(contains(model->view().status, "Die Karte " + page + " lässt sich nicht öffnen"))
            << model->view().status;
    }
}

}  // namespace
