// The window's logic without a window: each command in each state, with the
// library calls it makes, the message or question it brings and what the
// controls show afterwards.
#include "form_model_fixture.h"

#include "folder/readout_folder.h"
#include "system/folder_lock.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Every command from the states a user meets: the calls, the messages and
// whether the window takes the logger as connected afterwards.
struct CommandCase {
    const char *name;
    State state;
    Command command;
    std::map<std::string, int32_t> results;
    Calls calls;
    Ids messages;
    bool connectedAfter;
};

const CommandCase kCommandCases[] = {
    {"connect",
     State::notConnected,
     Command::connect,
     {},
     {"intoDumpMode 3", "readDeviceInformation 3", "readSettingValue 3"},
     {},
     true},
    {"connect to a port that does not open",
     State::notConnected,
     Command::connect,
     {{"intoDumpMode", return_can_not_open_com_port}},
     {"intoDumpMode 3"},
     {TextId::comPortNotFound},
     false},
    {"connect, dump mode refused",
     State::notConnected,
     Command::connect,
     {{"intoDumpMode", return_into_dump_mode_fail}},
     {"intoDumpMode 3"},
     {TextId::dumpModeBusy},
     false},
    {"connect, information invalid",
     State::notConnected,
     Command::connect,
     {{"readDeviceInformation", return_device_information_invalid}},
     {"intoDumpMode 3", "readDeviceInformation 3", "readSettingValue 3"},
     {TextId::connectionError},
     true},
    {"automatic connect",
     State::notConnected,
     Command::autoConnect,
     {},
     {"autoIntoDumpMode", "readDeviceInformation 5", "readSettingValue 5"},
     {},
     true},
    {"automatic connect, no logger",
     State::notConnected,
     Command::autoConnect,
     {{"autoIntoDumpMode", return_can_not_open_com_port}},
     {"autoIntoDumpMode"},
     {TextId::cannotOpenComPort},
     false},
    {"connect again while connected",
     State::connected,
     Command::connect,
     {{"intoDumpMode", return_can_not_open_com_port}},
     {"intoDumpMode 3"},
     {TextId::comPortNotFound},
     true},
    {"exit dump mode", State::connected, Command::exitDumpMode, {}, {"exitDumpMode"}, {}, false},
    {"exit dump mode unconnected", State::notConnected, Command::exitDumpMode, {}, {"exitDumpMode"}, {}, false},
    {"readout", State::connected, Command::readout, {}, {"dumpDb 3"}, {TextId::readoutDone}, true},
    {"readout, logger silent and gone",
     State::connected,
     Command::readout,
     {{"dumpDb", return_device_time_out}, {"readDeviceInformation", return_not_dump_mode}},
     {"dumpDb 3", "readDeviceInformation 3"},
     {TextId::libraryResult},
     false},
    {"readout, logger silent but there",
     State::connected,
     Command::readout,
     {{"dumpDb", return_device_time_out}},
     {"dumpDb 3", "readDeviceInformation 3"},
     {TextId::libraryResult},
     true},
    {"readout unconnected",
     State::notConnected,
     Command::readout,
     {{"dumpDb", return_not_dump_mode}},
     {"dumpDb 0"},
     {TextId::libraryResult},
     false},
    {"erase after a readout", State::readOut, Command::erase, {}, {"eraseAllDb 3"}, {TextId::eraseDone}, true},
    {"erase, no connection",
     State::connected,
     Command::erase,
     {{"eraseAllDb", return_not_dump_mode}},
     {"eraseAllDb 3"},
     {TextId::notConnected},
     false},
    {"erase, no answer",
     State::connected,
     Command::erase,
     {{"eraseAllDb", return_device_time_out}},
     {"eraseAllDb 3", "readDeviceInformation 3"},
     {TextId::loggerNoAnswer},
     true},
    {"store settings as read",
     State::connected,
     Command::storeSettings,
     {},
     {"settingDevice 3 5 0 0 1 5"},
     {TextId::settingsStored},
     true},
    {"store settings, no connection",
     State::connected,
     Command::storeSettings,
     {{"settingDevice", return_not_dump_mode}},
     {"settingDevice 3 5 0 0 1 5"},
     {TextId::libraryResult},
     false},
    {"store settings, checksum",
     State::connected,
     Command::storeSettings,
     {{"settingDevice", return_device_checksum_error}},
     {"settingDevice 3 5 0 0 1 5"},
     {},
     true},
    {"store settings without a port", State::notConnected, Command::storeSettings, {}, {}, {}, false},
    {"GPS time", State::connected, Command::readGpsTime, {}, {"readGpsUtcTimeDate"}, {TextId::libraryResult}, true},
    {"GPS time unconnected",
     State::notConnected,
     Command::readGpsTime,
     {{"readGpsUtcTimeDate", return_not_dump_mode}},
     {"readGpsUtcTimeDate"},
     {TextId::libraryResult},
     false},
    {"GPS time, connection gone",
     State::connected,
     Command::readGpsTime,
     {{"readGpsUtcTimeDate", return_not_dump_mode}},
     {"readGpsUtcTimeDate"},
     {TextId::libraryResult},
     false},
    {"library version", State::notConnected, Command::readLibraryVersion, {}, {"readDllVersion"}, {}, false},
    {"image version",
     State::notConnected,
     Command::readImageVersion,
     {},
     {"readBinFileFwVersion"},
     {TextId::libraryResult},
     false},
    {"image missing",
     State::notConnected,
     Command::readImageVersion,
     {{"readBinFileFwVersion", return_can_not_open_bin_file}},
     {"readBinFileFwVersion"},
     {TextId::libraryResult},
     false},
    {"upgrade",
     State::connected,
     Command::upgradeFirmware,
     {},
     {"readBinFileFwVersion", "fwUpgrade 3"},
     {TextId::libraryResult, TextId::upgradeFinish},
     false},
    {"upgrade, broken image",
     State::connected,
     Command::upgradeFirmware,
     {{"readBinFileFwVersion", return_bin_file_checksum_error}},
     {"readBinFileFwVersion"},
     {TextId::libraryResult},
     true},
    {"device information", State::connected, Command::deviceInformation, {}, {"readDeviceInformation 3"}, {}, true},
    {"settings read", State::connected, Command::readSettings, {}, {"readSettingValue 3"}, {}, true},
};

TEST_F(FormModelTest, EachCommandCallsTellsAndSettlesTheConnection)
{
    for (const CommandCase &row : kCommandCases) {
        SCOPED_TRACE(row.name);
        FakeLibrary fresh;
        RecordingHost freshHost;
        HandRunExecutor freshExecutor;
        library.calls.clear();
        model = std::make_unique<FormModel>(fresh, freshExecutor, freshHost, places);
        model->setProgramRunner(gpsBabel);
        model->load();
        model->editFolder((dir / "Tracks").string());
        model->selectPort(row.state == State::notConnected && row.command == Command::storeSettings ? -1 : 2);
        if (row.state != State::notConnected) {
            model->press(Command::connect);
            freshExecutor.runAll();
        }
        if (row.state == State::readOut) {
            model->press(Command::readout);
            freshExecutor.runAll();
        }
        fresh.calls.clear();
        freshHost.messages.clear();
        fresh.results = row.results;

        model->press(row.command);
        freshExecutor.runAll();
        EXPECT_EQ(fresh.calls, row.calls);
        Ids ids;
        for (const auto &message : freshHost.messages) ids.push_back(message.id);
        if (row.command == Command::storeSettings && row.calls.empty()) {
            EXPECT_EQ(ids, Ids{TextId::selectComPortSettings});
        } else {
            EXPECT_EQ(ids, row.messages);
        }
        EXPECT_EQ(model->connected(), row.connectedAfter);
        EXPECT_FALSE(model->commandRunning());
        // Whatever happened, the look follows the connection.
        const FormView &view = model->view();
        EXPECT_EQ(view.isEnabled(Command::connect), !row.connectedAfter);
        EXPECT_EQ(view.isEnabled(Command::readout), row.connectedAfter);
        EXPECT_EQ(view.isEnabled(Command::erase), row.connectedAfter);
        EXPECT_EQ(view.readoutOffered, row.connectedAfter);
        EXPECT_EQ(view.connectOffered, !row.connectedAfter);
        if (!row.connectedAfter) {
            EXPECT_EQ(view.serialNumber, "Seriennummer = ");
            EXPECT_EQ(view.portCaption, "Com Port wählen:");
        }
        model.reset();
    }
}

// Every message box with a failure says in German what happened or what to
// do beneath the text the tool has always shown.
TEST_F(FormModelTest, FailureBoxesAddWhatToDo)
{
    reach(State::connected);
    library.results = {{"eraseAllDb", return_device_time_out}};
    press(Command::erase);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(text(host.messages[0].id), "Wayfolk Antwortet nicht");
    EXPECT_NE(host.messages[0].details.find("Bitte neu verbinden"), std::string::npos);
    // The status line keeps the words after the box was closed.
    EXPECT_EQ(model->view().status, host.messages[0].details);

    host.messages.clear();
    library.results = {{"intoDumpMode", return_can_not_open_com_port}};
    model->press(Command::exitDumpMode);
    executor.runAll();
    press(Command::connect);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(fullText(host.messages[0]), "Com Port nicht gefunden, oder belegt.\n\nGrund für COM3");
}

// While a command runs, every button is off and every press is inert.
TEST_F(FormModelTest, PressesDuringACommandAreInert)
{
    reach(State::connected);
    model->press(Command::readout);
    ASSERT_TRUE(model->commandRunning());
    for (int i = 0; i < kCommandCount; ++i) {
        EXPECT_FALSE(model->view().enabled[i]) << i;
        model->press(static_cast<Command>(i));
    }
    EXPECT_FALSE(model->view().eraseOffered);
    EXPECT_FALSE(model->view().storeOffered);
    EXPECT_FALSE(model->view().browseOffered);
    EXPECT_TRUE(model->view().busy);
    executor.runAll();
    EXPECT_EQ(library.calls, Calls{"dumpDb 3"});
    EXPECT_TRUE(model->view().isEnabled(Command::erase));
}

TEST_F(FormModelTest, EnabledControlsFollowTheConnection)
{
    const FormView &view = model->view();
    for (Command command : {Command::connect, Command::autoConnect, Command::exitDumpMode, Command::readGpsTime,
                            Command::readLibraryVersion, Command::upgradeFirmware, Command::readImageVersion})
        EXPECT_TRUE(view.isEnabled(command));
    for (Command command : {Command::readout, Command::erase, Command::storeSettings, Command::chooseFolder})
        EXPECT_FALSE(view.isEnabled(command));
    reach(State::connected);
    for (Command command : {Command::readout, Command::erase, Command::storeSettings, Command::chooseFolder})
        EXPECT_TRUE(view.isEnabled(command));
    EXPECT_FALSE(view.isEnabled(Command::connect));
    EXPECT_EQ(view.serialNumber, "Seriennummer = 1234");
    EXPECT_EQ(view.firmwareVersion, "FW Ver = 1.2");
}

// An empty folder field must not send the readout into the current directory.
TEST_F(FormModelTest, EmptyFolderIsAskedForAndNothingIsSent)
{
    reach(State::connected);
    for (const char *folder : {"", "   "}) {
        host.messages.clear();
        model->editFolder(folder);
        press(Command::readout);
        EXPECT_EQ(host.messageIds(), Ids{TextId::folderMissing});
        EXPECT_TRUE(library.calls.empty());
    }
}

TEST_F(FormModelTest, ReadoutWritesIntoTheFolderAndRunsGpsBabelForCheckedFormats)
{
    reach(State::connected);
    const auto folder = dir / "deep" / "Tracks";
    model->editFolder(folder.string());
    model->setExportOption(ExportOption::gpx, CheckState::checked);
    model->setExportOption(ExportOption::kml, CheckState::grey);  // grey does not count
    library.trackText = kTwoPositions;
    press(Command::readout);
    EXPECT_EQ(readFile(folder / "Wayfolk.txt"), kTwoPositions);
    EXPECT_EQ(readFile(folder / "Wayfolk.nmea").find("$GPGGA,094512.000"), 0u);
    EXPECT_EQ(gpsBabel.formats(), std::vector<std::string>{"gpx"});
    // GPSBabel's file is there when the readout is told done, with the mark as a waypoint.
    const std::string gpx = readFile(folder / "Wayfolk.gpx");
    EXPECT_NE(gpx.find("<trkpt"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<name>Mark 3</name>"), std::string::npos) << gpx;
    EXPECT_EQ(host.messageIds(), Ids{TextId::readoutDone});
    const std::string &status = model->view().status;
    EXPECT_EQ(status.rfind("Fertig ausgelesen: 2 Punkte", 0), 0u) << status;
    EXPECT_NE(status.find(" · GPSBabel hat GPX erstellt"), std::string::npos) << status;
    EXPECT_EQ(model->view().bar, Bar::hidden);
}

// What GPSBabel did is told as it is: what was made, what was not and why,
// and records that cannot be a position stay out of its files.
TEST_F(FormModelTest, GpsBabelOutcomesAreToldInWords)
{
    using Behaviour = RecordingRunner::Behaviour;
    std::string halfWritten = kTwoPositions;
    halfWritten.replace(halfWritten.find("2503.2234,N"), 11, "9503.2234,N");  // a latitude of 95 degrees
    const struct {
        const char *name;
        Behaviour behaviour;
        std::string log;
        Ids messages;
        std::vector<const char *> statusParts;
        bool gpxMade;
    } rows[] = {
        {"made", Behaviour::real, kTwoPositions, {TextId::readoutDone}, {"GPSBabel hat KML, PLT, GPX erstellt"}, true},
        {"missing",
         Behaviour::missing,
         kTwoPositions,
         {TextId::gpsBabelCannotStart, TextId::readoutDone},
         {"KML, PLT, GPX nicht erstellt"},
         false},
        {"fails",
         Behaviour::fails,
         kTwoPositions,
         {TextId::gpsBabelFailed, TextId::gpsBabelFailed, TextId::gpsBabelFailed, TextId::readoutDone},
         {"KML, PLT, GPX nicht erstellt"},
         false},
        {"disk full",
         Behaviour::leavesCut,
         kTwoPositions,
         {TextId::gpsBabelCut, TextId::gpsBabelCut, TextId::gpsBabelCut, TextId::readoutDone},
         {"KML, PLT, GPX nicht erstellt"},
         false},
        {"half-written record",
         Behaviour::real,
         halfWritten,
         {TextId::readoutDone},
         {"1 von 2 Punkten nicht in KML, PLT, GPX übernommen", "GPSBabel hat KML, PLT, GPX erstellt"},
         true},
    };
    reach(State::connected);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        writeFile(folder / "Wayfolk.gpx", "earlier");
        model->editFolder(folder.str());
        for (ExportOption format : {ExportOption::kml, ExportOption::plt, ExportOption::gpx})
            model->setExportOption(format, CheckState::checked);
        library.trackText = row.log;
        gpsBabel.behaviour = row.behaviour;
        gpsBabel.runs.clear();
        host.messages.clear();
        press(Command::readout);
        EXPECT_EQ(host.messageIds(), row.messages);
        // The GPX in a run of its own, PLT and KML in the other, the PLT first.
        EXPECT_EQ(gpsBabel.formats(), (std::vector<std::string>{"gpx", "ozi,kml"}));
        const std::string &status = model->view().status;
        for (const char *part : row.statusParts) EXPECT_NE(status.find(part), std::string::npos) << status;
        const std::string gpx = readFile(folder / "Wayfolk.gpx");
        if (row.gpxMade)
            EXPECT_EQ(std::count(gpx.begin(), gpx.end(), '\n') > 0 && gpx.find("<trkpt") != std::string::npos, true);
        else
            EXPECT_EQ(gpx, "earlier");  // an earlier file is kept
        for (const auto &entry : std::filesystem::directory_iterator(folder.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos) << entry.path();
            EXPECT_EQ(entry.path().filename().string().find(".gpsbabel-"), std::string::npos) << entry.path();
        }
        EXPECT_EQ(model->view().bar, Bar::hidden);
    }
    gpsBabel.behaviour = Behaviour::real;
    for (ExportOption format : {ExportOption::kml, ExportOption::plt, ExportOption::gpx})
        model->setExportOption(format, CheckState::unchecked);
    library.trackText = kTrackText;
}

// Every readout with records is kept in the logger's history, under the
// serial number read at connect; one the history cannot take is told.
TEST_F(FormModelTest, ReadoutsAreKeptInTheHistory)
{
    reach(State::connected);
    library.trackText = kTwoPositions;
    model->editFolder((dir / "Tracks").string());
    press(Command::readout);
    EXPECT_EQ(host.messageIds(), Ids{TextId::readoutDone});
    EXPECT_NE(model->view().status.find(" · im Verlauf gesichert als 1234/"), std::string::npos)
        << model->view().status;
    const auto loggerFolder = dir / "data" / "trk7700" / "history" / "1234";
    ASSERT_TRUE(std::filesystem::is_directory(loggerFolder));
    // One entry (its span lies beside it).
    EXPECT_EQ(std::count_if(std::filesystem::directory_iterator(loggerFolder), {},
                            [](const auto &e) { return e.path().string().ends_with(".txt.gz"); }),
              1);

    // A history that cannot be written: told, and the files stay complete.
    host.messages.clear();
    std::filesystem::remove_all(dir / "data");
    writeFile(dir / "data", "a file where the folder goes");
    press(Command::readout);
    EXPECT_EQ(host.messageIds(), (Ids{TextId::historyNotKept, TextId::readoutDone}));
    EXPECT_NE(model->view().status.find(" · nicht im Verlauf gesichert"), std::string::npos) << model->view().status;
    EXPECT_EQ(readFile(dir / "Tracks" / "Wayfolk.txt"), kTwoPositions);
    // Its records are not safe yet: the erase question warns as after no readout.
    host.answer = Answer::no;
    press(Command::erase);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].details, text(TextId::eraseNotReadOut));
    std::filesystem::remove(dir / "data");
    library.trackText = kTrackText;
}

// A full ring of records from 6 December 2026 on, one a second.
std::string fullRingText()
{
    std::string text = kTrackText.substr(0, kTrackText.find("---"));
    text.reserve(250000 * 150);
    char lines[256];
    for (int i = 0; i < 249856; ++i) {
        const int day = 6 + i / 86400, hour = i / 3600 % 24, minute = i / 60 % 60, second = i % 60;
        std::snprintf(lines, sizeof lines,
                      "---,$GPGGA,%02d%02d%02d.000,2503.1234,N,12134.5678,E,1,08,00.0,123.0,M,00.0,M,,*66\r\n"
                      "---,$GPRMC,%02d%02d%02d.000,A,2503.1234,N,12134.5678,E,7.00,0.00,%02d1226,,*04\r\n",
                      hour, minute, second, hour, minute, second, day);
        text += lines;
    }
    return text;
}

// The status line tells the memory's fill and forecast by the interval read
// at connect, and what is new since the logger's previous readout; a full
// ring that starts after that readout's newest record is told in a box.
TEST_F(FormModelTest, ReadoutTellsTheMemoryAndWhatIsNewOrLost)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    reach(State::connected);
    library.trackText = kTwoPositions;
    model->editFolder((dir / "Tracks").string());
    press(Command::readout);
    EXPECT_EQ(host.messageIds(), Ids{TextId::readoutDone});
    const std::string first = model->view().status;
    EXPECT_NE(first.find(" · Speicher 0,0 % voll (2 von 249.856 Punkten), voll nach etwa 347 h weiterer Aufzeichnung "
                         "bei einem Punkt alle 5 s"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find(" · erste Auslesung dieses Loggers, kein Vergleich"), std::string::npos) << first;

    host.messages.clear();
    press(Command::readout);
    EXPECT_EQ(host.messageIds(), Ids{TextId::readoutDone});
    EXPECT_NE(model->view().status.find(" · 0 neue Punkte seit der Auslesung vom "), std::string::npos)
        << model->view().status;

    host.messages.clear();
    library.trackText = fullRingText();
    press(Command::readout);
    EXPECT_EQ(host.messageIds(), (Ids{TextId::recordsLost, TextId::readoutDone}));
    const std::string full = model->view().status;
    EXPECT_NE(full.find("Speicher 100,0 % voll (249.856 von 249.856 Punkten), Speicher voll: der Logger überschreibt"),
              std::string::npos)
        << full;
    EXPECT_NE(full.find("Verloren: die Punkte zwischen 05.12.2026 09:46 UTC und 06.12.2026 00:00 UTC"),
              std::string::npos)
        << full;
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages[0].details, text(TextId::memoryAdvice));
    library.trackText = kTrackText;
    ::unsetenv("TZ");
    ::tzset();
}

// The box after a readout: from 90 % on, and when records were lost; the
// words of a forecast by distance name the pace and the interval.
TEST(FormMemoryWords, WarningAndForecastWords)
{
    const struct {
        size_t used;
        bool lost;
        std::optional<TextId> box;
    } rows[] = {{224000, false, std::nullopt},
                {224871, false, TextId::memoryNearlyFull},
                {1000, true, TextId::recordsLost},
                {249856, true, TextId::recordsLost}};
    for (const auto &row : rows) {
        trk7700::client::LogMemoryOutcome memory;
        memory.fill.used = row.used;
        trk7700::client::ReadoutComparison comparison;
        comparison.kind = trk7700::client::ReadoutComparison::Kind::compared;
        comparison.lost = row.lost;
        const auto box = memoryWarning(memory, &comparison);
        EXPECT_EQ(box ? std::optional<TextId>(box->id) : std::nullopt, row.box) << row.used;
    }
    trk7700::client::LogMemoryOutcome byDistance;
    byDistance.fill.used = 99942;
    byDistance.forecast =
        trk7700::client::forecastMemory(byDistance.fill, trk7700::client::SettingsRead{-1, 50, 0, 1, 0}, 12);
    EXPECT_EQ(memoryWords(byDistance), "Speicher 40,0 % voll (99.942 von 249.856 Punkten), voll nach etwa 500 h "
                                       "weiterer Aufzeichnung bei der zuletzt aufgezeichneten Rate von einem Punkt "
                                       "alle 12 s (Aufzeichnung alle 50 m, die Rate folgt der Geschwindigkeit)");
}

// After a readout with records the map page lies beside the files, the status
// line names it with the trips, points and distance, and "Karte" opens it. A
// page that cannot be written is told there; the readout still counts as done.
TEST_F(FormModelTest, ReadoutWritesTheMapPageAndOffersToOpenIt)
{
    const struct {
        const char *name;
        std::string log;
        bool pageBlocked;        // a folder stands where the page goes
        const char *statusPart;  // empty: no word of a map
        bool offered;
    } rows[] = {
        {"records", kTwoPositions, false, "1 Fahrt, 2 Punkte, 0,2 km · Karte: Wayfolk.html", true},
        {"page cannot be written", kTwoPositions, true,
         " · Die Karte Wayfolk.html konnte nicht geschrieben werden: ", false},
        {"empty log", kTrackText.substr(0, kTrackText.find("---")), false, "", false},
    };
    reach(State::connected);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        model->editFolder(folder.str());
        library.trackText = row.log;
        if (row.pageBlocked) std::filesystem::create_directory(folder / "Wayfolk.html");
        host.messages.clear();
        host.opened.clear();
        press(Command::readout);
        if (row.log == kTrackText.substr(0, kTrackText.find("---"))) {
            // An empty logger keeps the earlier files: no page either.
            EXPECT_TRUE(model->view().mapPage.empty());
            EXPECT_FALSE(std::filesystem::exists(folder / "Wayfolk.html"));
            continue;
        }
        EXPECT_EQ(host.messageIds(), Ids{TextId::readoutDone});
        const std::string &status = model->view().status;
        EXPECT_EQ(status.rfind("Fertig ausgelesen: 2 Punkte", 0), 0u) << status;
        EXPECT_NE(status.find(row.statusPart), std::string::npos) << status;
        if (!row.offered) {
            EXPECT_TRUE(model->view().mapPage.empty());
            model->openMapPage();
            EXPECT_TRUE(host.opened.empty());
            continue;
        }
        EXPECT_EQ(model->view().mapPage, (folder / "Wayfolk.html").string());
        EXPECT_NE(readFile(folder / "Wayfolk.html").find("<html"), std::string::npos);
        model->openMapPage();
        EXPECT_EQ(host.opened, std::vector<std::string>{(folder / "Wayfolk.html").string()});
        host.openSucceeds = false;
        model->openMapPage();
        host.openSucceeds = true;
        EXPECT_EQ(host.messageIds(), (Ids{TextId::readoutDone, TextId::mapPageCannotOpen}));
    }
}

// A log whose newest record lies more than 1024 weeks back was probably dated
// by a receiver past its week rollover: the user is asked, Nein being the
// default; Ja writes the NMEA file again with the dates moved on.
TEST_F(FormModelTest, RolledOverDatesAreCorrectedOnRequest)
{
    std::string rolledOver = kTwoPositions;
    for (size_t at = rolledOver.find("051226"); at != std::string::npos; at = rolledOver.find("051226", at)) {
        rolledOver.replace(at, 6, "230306");
        // The logger wrote the sentence so: its checksum fits its date.
        const size_t start = rolledOver.rfind('$', at), star = rolledOver.find('*', at);
        unsigned sum = 0;
        for (size_t i = start + 1; i < star; ++i) sum ^= static_cast<unsigned char>(rolledOver[i]);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", sum);
        rolledOver.replace(star + 1, 2, digits);
    }
    const struct {
        const char *name;
        std::string log;
        bool asked;
        Answer answer;
        bool corrected;
    } rows[] = {
        {"recent dates", kTwoPositions, false, Answer::yes, false},
        {"rolled over, Nein", rolledOver, true, Answer::no, false},
        {"rolled over, Ja", rolledOver, true, Answer::yes, true},
    };
    reach(State::connected);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        model->editFolder(folder.str());
        model->setExportOption(ExportOption::gpx, CheckState::checked);
        library.trackText = row.log;
        host.answer = row.answer;
        host.questions.clear();
        host.defaults.clear();
        host.messages.clear();
        gpsBabel.runs.clear();
        press(Command::readout);
        EXPECT_EQ(host.messageIds(), Ids{TextId::readoutDone});
        EXPECT_EQ(gpsBabel.runs.size(), 1u);  // GPSBabel once, after the question
        const std::string nmea = readFile(folder / "Wayfolk.nmea");
        const std::string &status = model->view().status;
        if (!row.asked) {
            EXPECT_TRUE(host.questions.empty());
            continue;
        }
        ASSERT_EQ(host.questions.size(), 1u);
        EXPECT_EQ(host.questions[0].id, TextId::rolloverQuestion);
        EXPECT_NE(fullText(host.questions[0]).find("vom 23.03.2006"), std::string::npos);
        EXPECT_EQ(host.defaults[0], Answer::no);
        EXPECT_EQ(nmea.find("230306") == std::string::npos, row.corrected) << nmea;
        EXPECT_EQ(readFile(folder / "Wayfolk.txt"), row.log);  // the text keeps the logger's dates
        // The map page shows the dates the files hold.
        const std::string page = readFile(folder / "Wayfolk.html");
        EXPECT_EQ(page.find("2006-03-2") == std::string::npos, row.corrected);
        EXPECT_EQ(status.find("Daten von 2 Aufzeichnungen um 1024 Wochen korrigiert") != std::string::npos,
                  row.corrected)
            << status;
    }
    model->setExportOption(ExportOption::gpx, CheckState::unchecked);
    library.trackText = kTrackText;
}

// A download that breaks off leaves what arrived as DB.sr: the newest
// records, kept under a name of their own and named in the failure's details
// with the way to make files from them. A part without a record stays scratch.
TEST_F(FormModelTest, BrokenOffReadoutKeepsWhatArrivedAndSaysWhere)
{
    const struct {
        const char *name;
        std::string arrived;  // DB.sr as the download left it; empty: none
        size_t records;       // 0: no word of a kept part
    } rows[] = {
        {"two records arrived", std::string(32, '\x01') + std::string(16, '\xFF'), 2},
        {"only erased slots", std::string(32, '\xFF'), 0},
        {"nothing arrived", "", 0},
    };
    reach(State::connected);
    host.answer = Answer::no;  // the part's conversion: form_rescue_test
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        model->editFolder(folder.str());
        library.results["dumpDb"] = return_device_time_out;
        library.duringDownload = [&] {
            if (!row.arrived.empty()) writeFile(folder / "DB.sr", row.arrived);
        };
        host.messages.clear();
        press(Command::readout);
        ASSERT_FALSE(host.messages.empty());
        const Message &failure = host.messages.front();
        EXPECT_EQ(failure.id, TextId::libraryResult);
        EXPECT_EQ(failure.details.rfind(text(TextId::readoutFailed), 0), 0u) << failure.details;
        std::vector<std::string> kept;
        for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().filename().string().rfind("Wayfolk-broken-off-", 0) == 0)
                kept.push_back(entry.path().string());
        if (row.records == 0) {
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(failure.details, text(TextId::readoutFailed));
            continue;
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(readFile(kept[0]), row.arrived);
        EXPECT_FALSE(std::filesystem::exists(folder / "DB.sr"));
        EXPECT_NE(failure.details.find("Die 2 Aufzeichnungen, die vor dem Abbruch ankamen, liegen in " + kept[0]),
                  std::string::npos)
            << failure.details;
        // Making files of it is offered at once (form_rescue_test), not left to a shell.
        EXPECT_EQ(failure.details.find("trk7700 convert"), std::string::npos) << failure.details;
    }
    library.results.erase("dumpDb");
    host.answer = Answer::yes;
}

// Fields that are not whole numbers in the logger's range are named with
// their range; nothing is sent. The field not in force is not looked at.
TEST_F(FormModelTest, SettingsFieldsAreCheckedBeforeAnythingIsSent)
{
    const struct {
        const char *name;
        bool byTime;
        const char *time, *distance, *speed;
        const char *refusal;  // empty: stored
    } rows[] = {
        {"letters as speed", true, "5", "50", "abc",
         "Die Minimal Geschwindigkeit nimmt eine ganze Zahl von 0 bis 36 km/h; „abc“ ist keine solche Zahl."},
        {"seconds beyond the range", true, "3601", "50", "0",
         "Das Log-Intervall in Sekunden nimmt eine ganze Zahl von 1 bis 3600 Sekunden; „3601“"},
        {"negative metres", false, "5", "-3", "0",
         "Das Log-Intervall in Metern nimmt eine ganze Zahl von 1 bis 3000 Meter; „-3“"},
        {"empty seconds", true, "", "50", "0", "Das Log-Intervall in Sekunden"},
        {"distance ignored when by time", true, "7", "x", "10", ""},
        {"time ignored when by distance", false, "x", "3000", "36", ""},
    };
    reach(State::connected);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        library.calls.clear();
        host.messages.clear();
        model->setLogByTime(row.byTime);
        model->editTimeInterval(row.time);
        model->editDistanceInterval(row.distance);
        model->editMinSpeed(row.speed);
        press(Command::storeSettings);
        ASSERT_EQ(host.messages.size(), 1u);
        if (*row.refusal == '\0') {
            EXPECT_EQ(host.messages[0].id, TextId::settingsStored);
            EXPECT_EQ(library.calls.size(), 1u);
        } else {
            EXPECT_EQ(host.messages[0].id, TextId::fieldNotWhole);
            EXPECT_EQ(fullText(host.messages[0]).rfind(row.refusal, 0), 0u) << fullText(host.messages[0]);
            EXPECT_TRUE(library.calls.empty());
        }
    }
}

TEST_F(FormModelTest, SettingsAsReadGoBackUnchanged)
{
    reach(State::connected);
    EXPECT_EQ(model->view().minSpeedText, "8");  // 5 knots
    model->editMinSpeed("8");                    // drawn back by a view: no edit
    press(Command::storeSettings);
    EXPECT_EQ(library.calls, Calls{"settingDevice 3 5 0 0 1 5"});
    library.calls.clear();
    model->editMinSpeed("10");
    press(Command::storeSettings);
    EXPECT_EQ(library.calls, Calls{"settingDevice 3 5 0 0 1 6"});
}

TEST_F(FormModelTest, ExitDumpModeClearsWhatWasReadFromTheLogger)
{
    reach(State::connected);
    press(Command::exitDumpMode);
    const FormView &view = model->view();
    EXPECT_FALSE(model->connected());
    EXPECT_EQ(view.serialNumber, "Seriennummer = ");
    EXPECT_EQ(view.firmwareVersion, "FW Ver = ");
    EXPECT_NE(view.status.find("„Verbinden“"), std::string::npos);
    // The erase question after connecting again warns that nothing was read out.
    press(Command::connect);
    host.answer = Answer::no;
    press(Command::erase);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].details, text(TextId::eraseNotReadOut));
    EXPECT_EQ(host.defaults[0], Answer::no);
}

TEST_F(FormModelTest, EraseAsksFirstAndOnlyYesReachesTheLogger)
{
    reach(State::readOut);
    host.answer = Answer::no;
    press(Command::erase);
    EXPECT_TRUE(library.calls.empty());
    EXPECT_EQ(model->view().status, text(TextId::notErased));
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(fullText(host.questions[0]), "Alle Daten im Wayfolk löschen?");  // read out: no warning
    host.answer = Answer::yes;
    press(Command::erase);
    EXPECT_EQ(library.calls, Calls{"eraseAllDb 3"});
}

TEST_F(FormModelTest, LibraryVersionLeavesTheFormatCaptionsAlone)
{
    press(Command::readLibraryVersion);
    EXPECT_EQ(model->view().status, "DLL Version = 1.5");
    EXPECT_EQ(model->view().libraryVersion, "DLL Version = 1.5");
}

TEST_F(FormModelTest, FolderDialogOpensInTheTargetFolderAndCancelKeepsIt)
{
    model->editFolder("/data/tracks");
    press(Command::chooseFolder);
    EXPECT_EQ(host.folderDialogStarts, std::vector<std::string>{"/data/tracks"});
    EXPECT_EQ(model->view().folder, "/data/tracks");
    host.folderToChoose = "/data/other";
    press(Command::chooseFolder);
    EXPECT_EQ(model->view().folder, "/data/other");
}

TEST_F(FormModelTest, OptionsFileRoundTrip)
{
    model->setExportOption(ExportOption::gpx, CheckState::checked);
    model->setExportOption(ExportOption::perMark, CheckState::grey);
    model->editFolder("/data/tracks");
    model->requestClose();
    executor.runAll();
    EXPECT_EQ(readFile(places.optionsFile), " 0\r\n 0\r\n 1\r\n 0\r\n 2\r\n/data/tracks\r\n");
    EXPECT_EQ(host.windowCloses, 1);
    EXPECT_EQ(library.calls, Calls{"exitDumpMode"});

    FakeLibrary other;
    RecordingHost otherHost;
    FormModel again(other, executor, otherHost, places);
    again.load();
    EXPECT_EQ(again.view().option(ExportOption::gpx), CheckState::checked);
    EXPECT_EQ(again.view().option(ExportOption::perMark), CheckState::grey);
    EXPECT_EQ(again.view().folder, "/data/tracks");
}

TEST_F(FormModelTest, OptionsFileLinesThatAreNotStatesKeepTheDefaults)
{
    writeFile(places.optionsFile, "1\r\nx\r\n 3\r\n");
    FormModel again(library, executor, host, places);
    again.load();
    EXPECT_EQ(again.view().option(ExportOption::kml), CheckState::checked);
    EXPECT_EQ(again.view().option(ExportOption::plt), CheckState::unchecked);
    EXPECT_EQ(again.view().option(ExportOption::gpx), CheckState::unchecked);
    EXPECT_EQ(again.view().folder, places.defaultTargetFolder);  // no sixth line
}

// Closing during a download: the user may stop it, which ends the program
// with the earlier readout's files as they were.
TEST_F(FormModelTest, CloseDuringDownloadCanEndTheProgramLeavingEarlierFiles)
{
    reach(State::connected);
    const auto folder = dir / "Tracks";
    std::filesystem::create_directories(folder);
    model->editFolder(folder.string());
    writeFile(folder / "Wayfolk.txt", "earlier track");
    writeFile(folder / "Wayfolk.nmea", "earlier nmea");
    model->press(Command::readout);
    ASSERT_EQ(executor.pending.size(), 1u);
    // The download is still in the library when the user closes.
    auto &[work, done] = executor.pending.front();
    work();
    model->requestClose();
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].id, TextId::closeDuringReadout);
    EXPECT_EQ(host.defaults[0], Answer::no);
    EXPECT_EQ(host.programEnds, 1);
    EXPECT_EQ(readFile(folder / "Wayfolk.txt"), "earlier track");
    EXPECT_EQ(readFile(folder / "Wayfolk.nmea"), "earlier nmea");
    EXPECT_FALSE(std::filesystem::exists(library.stagedPath));
}

// Or let it finish: the readout completes with its conversion, no box holds
// the close up, and the window goes.
TEST_F(FormModelTest, CloseDuringDownloadCanLetItFinish)
{
    reach(State::connected);
    const auto folder = dir / "Tracks";
    model->editFolder(folder.string());
    host.answer = Answer::no;
    model->press(Command::readout);
    model->requestClose();
    EXPECT_EQ(host.programEnds, 0);
    EXPECT_EQ(model->view().note, text(TextId::closingAfterReadout));
    executor.runAll();
    EXPECT_EQ(library.calls, (Calls{"dumpDb 3", "exitDumpMode"}));
    EXPECT_TRUE(std::filesystem::exists(folder / "Wayfolk.nmea"));
    EXPECT_TRUE(host.messages.empty());  // no "Fertig ausgelesen" box in the way
    EXPECT_EQ(host.windowCloses, 1);
}

// A download that ends while the question is open is not cut off by a late yes.
TEST_F(FormModelTest, DownloadEndingDuringTheCloseQuestionIsNotStopped)
{
    reach(State::connected);
    model->editFolder((dir / "Tracks").string());
    model->press(Command::readout);
    host.duringQuestion = [this] { executor.runOne(); };
    model->requestClose();
    EXPECT_EQ(host.programEnds, 0);
    executor.runAll();
    EXPECT_EQ(host.windowCloses, 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "Tracks" / "Wayfolk.nmea"));
}

TEST_F(FormModelTest, CloseWaitsForOtherCommandsWithoutAsking)
{
    reach(State::connected);
    model->press(Command::readGpsTime);
    model->requestClose();
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(model->view().note, text(TextId::closingAfterCommand));
    executor.runAll();
    EXPECT_EQ(library.calls, (Calls{"readGpsUtcTimeDate", "exitDumpMode"}));
    EXPECT_EQ(host.windowCloses, 1);
}

TEST_F(FormModelTest, ProgressOfTheDownloadIsShownWhileItRuns)
{
    reach(State::connected);
    model->editFolder((dir / "Tracks").string());
    model->press(Command::readout);
    ASSERT_TRUE(executor.tick);
    executor.tick();
    EXPECT_EQ(model->view().status.rfind("Warte auf den Logger...", 0), 0u) << model->view().status;
    EXPECT_EQ(model->view().bar, Bar::percent);
    executor.runAll();
    EXPECT_FALSE(executor.tick);
}

// One run at a time writes into a folder: the window's readout and
// "Konvertieren" are refused while another run holds the folder, before the
// logger is asked anything, and the window holds the folder while it reads.
TEST_F(FormModelTest, AFolderAnotherRunWritesIntoIsRefusedBeforeTheLogger)
{
    reach(State::connected);
    const std::string folder = (dir / "Tracks").string();
    std::filesystem::create_directories(folder);
    model->editFolder(folder);
    const std::string lockFile = trk7700::client::folderLockFile(folder);
    {
        const auto other = trk7700::client::FolderLock::take(lockFile, "trk7700");
        ASSERT_TRUE(other.held()) << other.error();
        for (Command command : {Command::readout, Command::convert}) {
            host.messages.clear();
            press(command);
            ASSERT_EQ(host.messageIds(), Ids{TextId::folderInUse});
            EXPECT_NE(fullText(host.messages.front())
                          .find("In den Ordner " + folder + " schreibt gerade ein anderer Lauf (trk7700, Prozess " +
                                std::to_string(::getpid()) + ")"),
                      std::string::npos)
                << fullText(host.messages.front());
            EXPECT_TRUE(library.calls.empty());
        }
    }

    // While the window reads, the folder is its own.
    trk7700::client::FolderLock::Outcome seen = trk7700::client::FolderLock::Outcome::held;
    std::string holder;
    library.duringDownload = [&] {
        const auto other = trk7700::client::FolderLock::take(lockFile, "trk7700");
        seen = other.outcome();
        if (other.holder()) holder = other.holder()->program;
    };
    host.messages.clear();
    press(Command::readout);
    EXPECT_EQ(seen, trk7700::client::FolderLock::Outcome::inUse);
    EXPECT_EQ(holder, "Wayfolk-Tool");
    EXPECT_EQ(host.messageIds().back(), TextId::readoutDone);
    EXPECT_FALSE(std::filesystem::exists(lockFile)) << "the lock goes with the readout";
    library.duringDownload = {};
}

// A folder the window cannot write into is told as the folder's fault, with
// advice about the folder, never about the logger's connection.
TEST_F(FormModelTest, AFolderThatCannotBeWrittenGetsAdviceAboutTheFolder)
{
    reach(State::connected);
    const std::string connectionAdvice = "Verbindung zum Logger";
    {
        // The lock cannot be made: something other than a file stands under its name.
        TempDir folder;
        std::filesystem::create_directories(trk7700::client::folderLockFile(folder.str()));
        model->editFolder(folder.str());
        press(Command::readout);
        ASSERT_EQ(host.messageIds(), Ids{TextId::folderNotWritable});
        EXPECT_EQ(fullText(host.messages.front()).find(connectionAdvice), std::string::npos);
        EXPECT_TRUE(library.calls.empty());
    }
    if (::geteuid() != 0) {
        // Read only: the lock file cannot be made.
        TempDir folder;
        std::filesystem::permissions(folder.path(),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        model->editFolder(folder.str());
        host.messages.clear();
        press(Command::readout);
        std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
        ASSERT_EQ(host.messageIds(), Ids{TextId::folderNotWritable});
        EXPECT_TRUE(library.calls.empty());
    }
    {
        // The library cannot make its file in the folder (as in a folder that
        // turned read-only, or a full disk).
        TempDir folder;
        model->editFolder(folder.str());
        library.results["dumpDb"] = return_can_not_create_db_file;
        host.messages.clear();
        press(Command::readout);
        library.results.erase("dumpDb");
        ASSERT_FALSE(host.messages.empty());
        const std::string told = fullText(host.messages.front());
        EXPECT_NE(told.find(text(TextId::readoutFailedFolder, {folder.str()})), std::string::npos) << told;
        EXPECT_EQ(told.find(connectionAdvice), std::string::npos) << told;
    }
}

// An options file is read no further than its six lines can reach: a huge
// (sparse) file costs neither time nor memory, its valid lines count, and a
// line the bound cuts is no line.
TEST(OptionsFile, AHugeFileIsReadOnlyAsFarAsSixLinesReach)
{
    const std::string boxes = " 1\r\n 0\r\n 2\r\n 1\r\n 0\r\n";
    const struct {
        const char *name;
        std::string head;  // the file's first bytes; then a hole of zeros up to 3 GiB
        bool boxesRead;
        std::optional<std::string> folder;
    } rows[] = {
        {"six valid lines, then 3 GiB of zeros", boxes + "/home/u/Wayfolk\r\n", true, "/home/u/Wayfolk"},
        {"a folder line the bound cuts", boxes + "/home/u/", true, std::nullopt},
        {"3 GiB of zeros", "", false, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = (dir / "wayfolk-tool.ini").string();
        writeFile(path, row.head);
        std::filesystem::resize_file(path, 3ull << 30);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const StoredOptions stored = readOptionsFile(path);
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes more at the peak";
        EXPECT_EQ(stored.folder, row.folder);
        if (!row.boxesRead) {
            for (const auto &box : stored.checkBoxes) EXPECT_FALSE(box.has_value());
            continue;
        }
        EXPECT_EQ(stored.checkBoxes[0], CheckState::checked);
        EXPECT_EQ(stored.checkBoxes[1], CheckState::unchecked);
        EXPECT_EQ(stored.checkBoxes[2], CheckState::grey);
    }
}

// Each text has its entry; arguments fill their places.
TEST(FormTexts, ArgumentsFillTheirPlaces)
{
    EXPECT_EQ(text(TextId::connectedTo, {"12"}), "Verbunden mit COM  = 12");
    EXPECT_EQ(text(TextId::progressBar, {"1,0", "4,0"}), "%p % · 1,0 von 4,0 MB");
    EXPECT_EQ(fullText({TextId::readoutDone, {}, {}}), "Fertig ausgelesen");
    EXPECT_EQ(fullText({TextId::notConnected, {}, "Bitte verbinden."}), "Nicht verbunden\n\nBitte verbinden.");
}

}  // namespace

// A GPSBabel that hangs does not hold the window: the close question offers
// to stop it, stopping ends it and its scratch files, the readout ends and
// the window goes; the earlier GPX stays.
TEST_F(FormModelTest, CloseWhileGpsBabelHangsCanStopIt)
{
    reach(State::connected);
    TempDir folder;
    writeFile(folder / "Wayfolk.gpx", "earlier");
    model->editFolder(folder.str());
    model->setExportOption(ExportOption::gpx, CheckState::checked);
    gpsBabel.behaviour = RecordingRunner::Behaviour::hangs;
    library.trackText = kTwoPositions;
    model->press(Command::readout);
    // Each step's work on a thread of its own, as on the worker; the user
    // closes the window while GPSBabel runs.
    bool closed = false;
    while (!executor.pending.empty()) {
        auto next = std::move(executor.pending.front());
        executor.pending.pop_front();
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            next.first();
            finished = true;
        });
        while (!finished && !trk7700::client::startedProgramsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!finished && !closed) {
            closed = true;
            model->requestClose();
        }
        worker.join();
        next.second();
    }
    ASSERT_EQ(gpsBabel.runs.size(), 1u);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].id, TextId::closeWhileGpsBabelRuns);
    EXPECT_EQ(host.defaults[0], Answer::no);
    EXPECT_FALSE(trk7700::client::startedProgramsRunning());
    EXPECT_EQ(host.windowCloses, 1);
    EXPECT_EQ(readFile(folder / "Wayfolk.gpx"), "earlier");
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".gpsbabel-"), std::string::npos) << entry.path();
    gpsBabel.behaviour = RecordingRunner::Behaviour::real;
    library.trackText = kTrackText;
    model->setExportOption(ExportOption::gpx, CheckState::unchecked);
}
