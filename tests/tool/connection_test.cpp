// "Verbinden", "Automatisch Verbinden" and "Exit Dump Mode" against the real
// library and a simulated logger; the device information that every
// connection reads; closing the window while connected.
#include "tool_fixture.h"

#include "picture_button.h"
#include "status_line.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace wayfolk;
using namespace wayfolk::testing;
using trk7700::sim::Fault;
using trk7700::sim::FaultKind;
using trk7700::sim::FaultTarget;

namespace {

// Label33 drawn in this grey while Label34 keeps the palette's normal window text colour is how
// these checks recognise the window before any connection.
const QColor kGrey(128, 128, 128);
// commandCodes(*logger) gives the codes the simulated logger received; a successful connection
// sends exactly these two, device information first and settings second, and a failed one sends
// neither.
constexpr int kDeviceInformation = 0x5B;
constexpr int kReadSettings = 0x62;

// Makes the simulated logger stay silent on the dump-mode handshake, so the library gets no reply
// to its attempt to enter dump mode. The target goes, as an int, into the field that other faults
// fill with a command code.
Fault handshakeSilence() { return Fault{FaultKind::silence, static_cast<int>(FaultTarget::handshake)}; }

// The window looks as before any connection.
void verifyNotConnected(ToolWindow &window)
{
    // Only the two connect commands are enabled; each of the four device commands must be
    // disabled. QVERIFY2 names the button whose state is wrong.
    QVERIFY(window->Command1->isEnabled());
    QVERIFY(window->Command11->isEnabled());
    for (QPushButton *command : {window->Command5, window->Command13, window->Command4, window->Command8})
        QVERIFY2(!command->isEnabled(), qPrintable(command->objectName()));
    QCOMPARE(textColour(window->Label33), kGrey);
    QCOMPARE(textColour(window->Label34), QApplication::palette().color(QPalette::WindowText));
    QCOMPARE(window->Label16->text(), QStringLiteral("Seriennummer = "));
}

}  // namespace

// Each slot builds its own Sandbox, starts its simulated logger and then opens a fresh window, so
// no port, logger state or dialog record carries over from one test to the next.
class ConnectionTest : public QObject {
    Q_OBJECT

private slots:
    // With no port chosen, "Verbinden" only asks for one: the logger's port is never opened, so
    // openCount stays 0.
    void verbindenNeedsAPort()
    {
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        ToolWindow window;
        window.click(window->Picture7);
        // dialogs.messages records every message box the window showed, in order; an empty list
        // means no box appeared.
        QCOMPARE(window.dialogs.messages, QStringList{"Bitte Com Port auswählen."});
        QCOMPARE(logger->openCount(), 0);
        verifyNotConnected(window);
    }

    // Connecting reads the device information, then the settings, and only
    // then offers the device commands.
    void verbindenConnects()
    {
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        ToolWindow window;
        // The logger was started on COM3, so choosing 3 here points the window at it.
        window.selectPort(3);
        window.click(window->Picture7);
        QCOMPARE(window.dialogs.messages, QStringList());
        QCOMPARE(window->comPort(), 3);
        QVERIFY(logger->inDumpMode());
        // A connection reads the device information before the settings, and reads nothing else.
        QCOMPARE(commandCodes(*logger), std::vector<int>({kDeviceInformation, kReadSettings}));
        verifyConnected(window);
        QCOMPARE(window->Label19->text(), QStringLiteral("Com Port wählen:"));
        QCOMPARE(window->Label16->text(), QStringLiteral("Seriennummer = 12345"));
        QCOMPARE(window->Label15->text(), QStringLiteral("FW Ver = 1.2"));
        // The logger's factory settings: a fix every 5 s, tag button on, vibration off, no minimum speed.
        QVERIFY(window->Option4->isChecked());
        QCOMPARE(window->Text2->text(), QStringLiteral("5"));
        QCOMPARE(window->Text3->text(), QStringLiteral("50"));
        QVERIFY(window->Check1->isChecked());
        QVERIFY(!window->Check9->isChecked());
        QCOMPARE(window->Text4->text(), QStringLiteral("0"));
        // The status line says where the window is connected, and to which logger.
        QCOMPARE(window->statusLine()->text(), QStringLiteral("Verbunden mit COM3. Seriennummer 12345, Firmware 1.2."));

        // Closing while connected asks the logger to leave dump mode and saves the options file.
        QVERIFY(window.close());
        QTRY_COMPARE(exitRequests(*logger), 1);  // the simulator sees it a moment later
        QVERIFY(QFile::exists(sandbox.optionsFile()));
    }

    // Only COM3 has a logger. The first row picks COM5, where nothing answers, so opening fails.
    // The second row picks COM3 but keeps the handshake silent, so the port opens and dump mode is
    // never entered.
    void verbindenFailures_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("replies");
        QTest::addColumn<QString>("message");
        QTest::newRow("3: no such port") << 5 << true << "Com Port nicht gefunden, oder belegt.";
        QTest::newRow("4: no dump-mode reply") << 3 << false << "Auslesemodus belegt. Wayfolk bitte neustarten.";
    }

    void verbindenFailures()
    {
        QFETCH(int, port);
        QFETCH(bool, replies);
        QFETCH(QString, message);
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        // The fault is set before the window exists, so the very first handshake already meets it.
        if (!replies) logger->setFaults({handshakeSilence()});
        ToolWindow window;
        window.selectPort(port);
        window.click(window->Picture7);
        QCOMPARE(window.dialogs.messages, QStringList{message});
        QCOMPARE(window->comPort(), port);  // taken whatever the result
        // The simulator runs on its own thread, so its state is polled until the failed attempt
        // has left it out of dump mode.
        QTRY_VERIFY(!logger->inDumpMode());
        verifyNotConnected(window);
        // A failed entry stops before any command: neither device information nor settings reach
        // the logger.
        QVERIFY(commandCodes(*logger).empty());
    }

    // The search finds COM 7: the caption names it and the list shows it before the settings are read.
    void automatischVerbindenConnects()
    {
        Sandbox sandbox;
        auto logger = sandbox.startLogger(7);
        ToolWindow window;
        window.click(window->Picture8);
        QCOMPARE(window.dialogs.messages, QStringList());
        QCOMPARE(window->Label19->text(), QStringLiteral("Verbunden mit COM  = 7"));
        // The list index is the COM number minus one, so COM7 sits at index 6.
        QCOMPARE(window->Combo1->currentIndex(), 6);
        QCOMPARE(window->Combo1->currentText(), QStringLiteral("COM7"));
        QCOMPARE(window->comPort(), 7);  // set by the settings read-back from the list
        QCOMPARE(commandCodes(*logger), std::vector<int>({kDeviceInformation, kReadSettings}));
        verifyConnected(window);
        QCOMPARE(window->Label16->text(), QStringLiteral("Seriennummer = 12345"));
    }

    void automatischVerbindenFailures_data()
    {
        QTest::addColumn<bool>("loggerPresent");
        QTest::addColumn<QString>("message");
        // The first row starts no logger at all, so the search finds nothing on any port. The
        // second row has a logger that stays silent on the handshake.
        QTest::newRow("3: no logger on any port") << false << "Kann Com Port nicht öffnen !";
        QTest::newRow("4: no dump-mode reply") << true << "Auslese Modus gesperrt !";
    }

    void automatischVerbindenFailures()
    {
        QFETCH(bool, loggerPresent);
        QFETCH(QString, message);
        Sandbox sandbox;
        // Stays null in the row without a logger.
        std::unique_ptr<trk7700::sim::SimulatedLogger> logger;
        if (loggerPresent) {
            logger = sandbox.startLogger(3);
            logger->setFaults({handshakeSilence()});
        }
        ToolWindow window;
        window.click(window->Picture8);
        QCOMPARE(window.dialogs.messages, QStringList{message});
        QCOMPARE(window->Label19->text(), QStringLiteral("Com Port wählen:"));
        // After a failed search no list entry is selected, and the caption goes back to asking for
        // a port.
        QCOMPARE(window->Combo1->currentIndex(), -1);
        verifyNotConnected(window);
    }

    // A port above COM37 gets its entry (and those between), so the list
    // index stays the COM number minus one.
    void automaticConnectionAboveCom37()
    {
        Sandbox sandbox;
        auto logger = sandbox.startLogger(42);
        ToolWindow window;
        window.click(window->Picture8);
        QCOMPARE(window.dialogs.messages, QStringList());
        QCOMPARE(window->Label19->text(), QStringLiteral("Verbunden mit COM  = 42"));
        // The list gets entries COM1 to COM42, 42 in all. Index 37 holds COM38, the first entry
        // beyond COM37, which proves the gap was filled and not skipped.
        QCOMPARE(window->Combo1->count(), 42);
        QCOMPARE(window->Combo1->itemText(37), QStringLiteral("COM38"));
        QCOMPARE(window->Combo1->currentText(), QStringLiteral("COM42"));
        QCOMPARE(window->comPort(), 42);
        verifyConnected(window);
    }

    // The grey connect pictures still forward their clicks; the library
    // refuses a second connection and the open one is not disturbed.
    void connectingAgainWhileConnected()
    {
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        ToolWindow window;
        window.selectPort(3);
        window.click(window->Picture7);
        QCOMPARE(window.dialogs.messages, QStringList());
        // Both later clicks reach the library while it is connected; each adds its own refusal
        // message, in the order of the clicks.
        window.click(window->Picture7);
        window.click(window->Picture8);
        QCOMPARE(window.dialogs.messages,
                 QStringList({"Com Port nicht gefunden, oder belegt.", "Kann Com Port nicht öffnen !"}));
        // The refused attempts never reopened the port, and they sent no exit request, so the
        // first connection stays in dump mode.
        QCOMPARE(logger->openCount(), 1);
        QVERIFY(logger->inDumpMode());
        QCOMPARE(exitRequests(*logger), 0);
        verifyConnected(window);
    }

    void exitDumpMode()
    {
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        ToolWindow window;
        // Command3 is run without a connection first; it must leave no box and change nothing.
        window.run(window->Command3);  // without a connection: nothing to see
        QCOMPARE(window.dialogs.messages, QStringList());
        verifyNotConnected(window);

        window.selectPort(3);
        window.click(window->Picture7);
        window.run(window->Command3);
        QCOMPARE(window.dialogs.messages, QStringList());
        // Both waits poll, because the exit request and the logger's leaving dump mode are handled
        // on the simulator's thread.
        QTRY_COMPARE(exitRequests(*logger), 1);  // the simulator sees it a moment later
        QTRY_VERIFY(!logger->inDumpMode());
        // The window shows at once that the connection ended, as after a vanished logger.
        verifyNotConnected(window);
        // Both labels fall back to their captions with no value, as before the first connection.
        QCOMPARE(window->Label16->text(), QStringLiteral("Seriennummer = "));
        QCOMPARE(window->Label15->text(), QStringLiteral("FW Ver = "));
        // The status line names the „Verbinden" button as the way back; the whole text is printed
        // if the check fails.
        QVERIFY2(window->statusLine()->text().contains(QStringLiteral("„Verbinden“")),
                 qPrintable(window->statusLine()->text()));
        // The window still holds port 3, so a click connects again without choosing the port anew.
        window.click(window->Picture7);  // and connects again
        verifyConnected(window);
        QCOMPARE(window.dialogs.messages, QStringList());
    }

    // An empty message means no box is expected. An empty label means the label must read as it
    // did before the command ran.
    void deviceInformation_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("serialLabel");
        QTest::addColumn<QString>("versionLabel");
        // 3000000000 is more than 2^31 (2147483648), so this row checks that the serial number is
        // shown in full as an unsigned value.
        QTest::newRow("29, serial number above 2^31") << 29 << ""
                                                      << "Seriennummer = 3000000000"
                                                      << "FW Ver = 10.2";
        QTest::newRow("27: information invalid") << 27 << "Verbindungsfehler 27"
                                                 << ""
                                                 << "";
        QTest::newRow("28: no answer") << 28 << "Verbindungsfehler 28"
                                       << ""
                                       << "";
        // With no end marker the command shows no box and leaves both labels unchanged.
        QTest::newRow("12: no end marker") << 12 << ""
                                           << ""
                                           << "";
        // Row 26 never connects, so the command runs without dump mode.
        QTest::newRow("26: not connected") << 26 << "Verbindungsfehler 26"
                                           << ""
                                           << "";
    }

    // The hidden command "Read Device Information", run again once connected.
    void deviceInformation()
    {
        QFETCH(int, result);
        QFETCH(QString, message);
        QFETCH(QString, serialLabel);
        QFETCH(QString, versionLabel);
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        ToolWindow window;
        // Every row except 26 connects first, and that connection must succeed without a box
        // before the fault is set.
        if (result != 26) {
            window.selectPort(3);
            window.click(window->Picture7);
            QCOMPARE(window.dialogs.messages, QStringList());
        }
        // The labels are taken after connecting and before the fault, so the rows with empty
        // columns can check that nothing changed.
        const QString serialBefore = window->Label16->text(), versionBefore = window->Label15->text();
        switch (result) {
        case 29:
            // withState edits the simulated logger's device state; the new values are what the
            // next device-information reply carries.
            logger->withState([](auto &state) {
                state.serialNumber = 3000000000u;
                state.firmwareVersion = 0x52;
            });
            break;
        case 27: logger->withState([](auto &state) { state.secondVersion = 0xFF; }); break;
        // Both faults apply only to the device-information command, so the connection made before
        // is not touched.
        case 28: logger->setFaults({Fault{FaultKind::silence, kDeviceInformation}}); break;
        case 12: logger->setFaults({Fault{FaultKind::noEndMarker, kDeviceInformation}}); break;
        default: break;
        }
        // Command2 is the hidden "Read Device Information" command.
        window.run(window->Command2);
        QCOMPARE(window.dialogs.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(window->Label16->text(), serialLabel.isEmpty() ? serialBefore : serialLabel);
        QCOMPARE(window->Label15->text(), versionLabel.isEmpty() ? versionBefore : versionLabel);
    }

    // A connection whose device information fails still reads the settings
    // and offers the device commands.
    void connectionGoesOnAfterFailedInformation()
    {
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        // The fault is set before connecting, so the connection's own information read is the one
        // that fails.
        logger->setFaults({Fault{FaultKind::silence, kDeviceInformation}});
        ToolWindow window;
        window.selectPort(3);
        window.click(window->Picture7);
        // The failure shows code 28 in a box, yet both commands are still sent and the device
        // commands become enabled.
        QCOMPARE(window.dialogs.messages, QStringList{"Verbindungsfehler 28"});
        QCOMPARE(commandCodes(*logger), std::vector<int>({kDeviceInformation, kReadSettings}));
        verifyConnected(window);
    }

    // "Verbinden" on a port that cannot be opened, and "Auto. Verbinden" that
    // finds no logger: the message box stays as it is, the status line says why.
    void portFailureIsExplained_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("entry");  // what COM5 is in the port directory
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        // "not mapped" leaves COM5 absent from the port directory; the status text then begins
        // with the reason the port cannot be found.
        QTest::newRow("not mapped") << false << ""
                                    << "Com Port nicht gefunden, oder belegt."
                                    << "COM5 ist keinem Gerät zugeordnet: der Port-Ordner ";
        // "file" makes COM5 a plain file, and "dangling" makes it a link to a target that does not
        // exist.
        QTest::newRow("not a serial device") << false << "file"
                                             << "Com Port nicht gefunden, oder belegt."
                                             << "COM5 (";
        QTest::newRow("device missing") << false << "dangling"
                                        << "Com Port nicht gefunden, oder belegt."
                                        << "COM5 (";
        // A search that finds nothing starts its status text with the sentence that no port
        // answers. The reason given for the first port follows it.
        QTest::newRow("search: nothing mapped")
            << true << ""
            << "Kann Com Port nicht öffnen !"
            << "Auf keinem Port antwortet ein Logger. COM1 ist keinem Gerät zugeordnet: ";
        QTest::newRow("search: a port that is no device") << true << "file"
                                                          << "Kann Com Port nicht öffnen !"
                                                          << "Auf keinem Port antwortet ein Logger. COM5 (";
    }

    void portFailureIsExplained()
    {
        QFETCH(bool, automatic);
        QFETCH(QString, entry);
        QFETCH(QString, message);
        QFETCH(QString, status);
        Sandbox sandbox;
        // Entries are made in the sandbox's port directory, which is where the library looks up
        // COM names.
        const QString com5 = sandbox.ports() + QStringLiteral("/COM5");
        if (entry == QStringLiteral("file")) {
            QFile file(com5);
            // Opening for writing creates COM5 as an empty regular file.
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (entry == QStringLiteral("dangling")) {
            // A symbolic link COM5 pointing at "gone", which is never created.
            QVERIFY(QFile::link(sandbox.ports() + QStringLiteral("/gone"), com5));
        }
        ToolWindow window;
        if (automatic) {
            window.click(window->Picture8);
        } else {
            window.selectPort(5);
            window.click(window->Picture7);
        }
        QCOMPARE(window.dialogs.messages, QStringList{message});
        const QString shown = window->statusLine()->text();
        // Only the start of the status text is fixed, because the rest carries paths from the
        // sandbox.
        QVERIFY2(shown.startsWith(status), qPrintable(shown));
        if (entry == QStringLiteral("file"))
            QVERIFY2(shown.contains(QStringLiteral("ist kein serielles Gerät, sondern eine gewöhnliche Datei")),
                     qPrintable(shown));
        if (entry == QStringLiteral("dangling"))
            QVERIFY2(shown.contains(QStringLiteral("gibt es nicht (der Verweis zeigt ins Leere)")), qPrintable(shown));
        // The box carries the same words beneath its first line.
        QCOMPARE(window.dialogs.fullMessages, QStringList{message + QStringLiteral("\n\n") + shown});
        verifyNotConnected(window);
    }

    // Connecting again while connected: the library refuses, and the status
    // line says why instead of blaming the port.
    void connectingAgainIsExplained()
    {
        // After a successful connection, "Auto. Verbinden" is refused by the library; the status
        // line must say the logger is already connected instead of blaming the port.
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        ToolWindow window;
        window.selectPort(3);
        window.click(window->Picture7);
        window.click(window->Picture8);
        QCOMPARE(window.dialogs.messages, QStringList{"Kann Com Port nicht öffnen !"});
        QVERIFY2(window->statusLine()->text().startsWith(QStringLiteral("Der Logger ist schon verbunden")),
                 qPrintable(window->statusLine()->text()));
    }

    // Dump mode left (by "Exit Dump Mode" here): the window looks unconnected
    // at once; a device command run all the same gets 26, tells it as before
    // with what to do, and "Verbinden" then connects again.
    void notDumpModeShowsNotConnected_data()
    {
        // After dump mode has been left, the erase command reports "Nicht verbunden" while the
        // other three report code 26 by number and name.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        QTest::newRow("readout") << "Command5"
                                 << "26 return_not_dump_mode";
        QTest::newRow("erase") << "Command4"
                               << "Nicht verbunden";
        QTest::newRow("store") << "Command8"
                               << "26 return_not_dump_mode";
        QTest::newRow("GPS time") << "Command12"
                                  << "26 return_not_dump_mode";
    }

    void notDumpModeShowsNotConnected()
    {
        QFETCH(QString, command);
        QFETCH(QString, message);
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        ToolWindow window;
        // A target folder inside the sandbox, so the readout row has somewhere to write.
        window->Text1->setText(sandbox.home() + QStringLiteral("/Tracks"));
        window.selectPort(3);
        window.click(window->Picture7);
        window.run(window->Command3);
        QTRY_VERIFY(!logger->inDumpMode());
        verifyNotConnected(window);

        // The command is found by the object name given in the row.
        window.run(window->findChild<QPushButton *>(command));
        QCOMPARE(window.dialogs.messages, QStringList{message});
        verifyNotConnectedAnyMore(window);

        // Cleared so that the reconnect can be checked to show no box of its own.
        window.dialogs.messages.clear();
        window.click(window->Picture7);
        QCOMPARE(window.dialogs.messages, QStringList());
        verifyConnected(window);
        QVERIFY(logger->inDumpMode());
    }

    // Without the library every command tells so and nothing breaks; closing stays quiet.
    void missingLibraryIsTold()
    {
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        // A binding to a library name that cannot be loaded; the window is built on it in place of
        // the usual library.
        trk7700::client::LibraryBinding missing("libTRK7700_missing.so");
        ToolWindow window(missing);
        window.selectPort(3);
        window.click(window->Picture7);
        window.click(window->Picture8);
        // Three actions give three boxes, each starting with the failed load of the library's
        // name. None of them reaches the logger, so openCount stays 0.
        window.run(window->Command9);
        QCOMPARE(window.dialogs.messages.size(), 3);
        for (const QString &message : window.dialogs.messages)
            QVERIFY2(message.startsWith(QStringLiteral("libTRK7700_missing.so cannot be loaded")), qPrintable(message));
        verifyNotConnected(window);
        // Label9 still shows "NMEA" after the failed command.
        QCOMPARE(window->Label9->text(), QStringLiteral("NMEA"));
        QCOMPARE(logger->openCount(), 0);

        QVERIFY(window.close());
        // Closing adds no box, even without the library, and still writes the options file.
        QCOMPARE(window.dialogs.messages.size(), 3);
        QVERIFY(QFile::exists(sandbox.optionsFile()));
    }
};

QTEST_MAIN(ConnectionTest)
#include "connection_test.moc"
