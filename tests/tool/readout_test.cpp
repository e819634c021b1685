// "LOG Auslesen" in the window against the simulated logger: the files of a
// readout, the NMEA and mark files, the GPSBabel runs (recorded, and once for
// real), the failures, the progress of a paced download, and the erase.
#include "tool_fixture.h"

#include "readout/readout_staging.h"
#include "folder/readout_folder.h"
#include "system/program_runner.h"
#include "gpsbabel/gpsbabel_run.h"
#include "picture_button.h"
#include "sim/track_generator.h"
#include "status_line.h"
#include "support/gpx_points.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

using namespace wayfolk;
using namespace wayfolk::testing;
using trk7700::sim::Fault;
using trk7700::sim::FaultKind;
using trk7700::sim::TrackPoint;

namespace {

constexpr int kDumpLog = 0x60;
constexpr int kErase = 0x61;
constexpr int kNoMark = 0xFF;

struct Launch {
    std::string program;
    std::vector<std::string> arguments;
};

// Records each GPSBabel run, then lets the real program make its files.
class RecordingRunner : public trk7700::client::ProgramRunner {
public:
    int run(const std::string &program, const std::vector<std::string> &arguments, std::string &error,
            std::string &diagnostics, const std::function<void(pid_t)> &started, bool *programMissing,
            const std::string &workFolder) override
    {
        {
            // The runs of one readout go side by side and start in either order:
            // they are kept sorted.
            const std::lock_guard<std::mutex> lock(mutex_);
            launches.push_back({program, arguments});
            std::sort(launches.begin(), launches.end(),
                      [](const Launch &a, const Launch &b) { return a.arguments < b.arguments; });
        }
        if (hangs)  // a GPSBabel that waits on something that never comes
            return trk7700::client::runAndWait("sh", {"-c", "echo '<gpx>' > part.gpx; exec sleep 600"}, error,
                                               diagnostics, started, programMissing, workFolder);
        return trk7700::client::runAndWait(program, arguments, error, diagnostics, started, programMissing, workFolder);
    }
    std::vector<Launch> launches;
    bool hangs = false;

private:
    std::mutex mutex_;
};

// The GPSBabel command lines of a readout, as they must be built, sorted as
// the runner keeps them: in the run's private folder, each run reads the
// named tracks and the marks; the GPX in a run of its own from every value,
// PLT and KML in the other from the positions, the PLT first; each output is
// written under its partial name until it is whole.
std::vector<Launch> gpsBabel(const std::vector<std::pair<const char *, QString>> &outputs)
{
    Launch gpx{"gpsbabel", {"-p", "", "-w", "-t", "-i", "gpx", "-f", trk7700::client::kGpsBabelTracksInput}};
    Launch others{"gpsbabel", {"-p", "", "-w", "-t", "-i", "gpx", "-f", trk7700::client::kGpsBabelPositionsInput}};
    auto add = [](Launch &launch, const char *format, const QString &output) {
        const std::string name = std::filesystem::path(output.toStdString()).filename().string();
        launch.arguments.insert(launch.arguments.end(), {"-o", trk7700::client::gpsBabelOutputFormat(format), "-F",
                                                         trk7700::client::gpsBabelPartialName(name)});
    };
    for (const char *format : {"gpx", "ozi", "kml"})
        for (const auto &[chosen, output] : outputs)
            if (std::string(chosen) == format) add(std::string(format) == "gpx" ? gpx : others, format, output);
    std::vector<Launch> launches;
    for (const Launch *launch : {&gpx, &others})
        if (launch->arguments.size() > 8) launches.push_back(*launch);
    std::sort(launches.begin(), launches.end(),
              [](const Launch &a, const Launch &b) { return a.arguments < b.arguments; });
    return launches;
}

bool operator==(const Launch &a, const Launch &b) { return a.program == b.program && a.arguments == b.arguments; }

char *toString(const std::vector<Launch> &launches)
{
    QStringList text;
    for (const Launch &launch : launches) {
        QStringList words{QString::fromStdString(launch.program)};
        for (const auto &argument : launch.arguments)
            words << QStringLiteral("'%1'").arg(QString::fromStdString(argument));
        text << words.join(' ');
    }
    return qstrdup(qPrintable(text.join(QStringLiteral(" | "))));
}

// One record per mark (kNoMark for none), in slots 0.. of an otherwise erased log.
std::vector<uint8_t> logWithMarks(const std::vector<int> &marks)
{
    std::vector<uint8_t> image(trk7700::sim::kLogImageSize, 0xFF);
    for (size_t i = 0; i < marks.size(); ++i) {
        const TrackPoint point{48.137 + 0.001 * static_cast<double>(i),
                               11.575,
                               1780000000 + 5 * static_cast<int64_t>(i),
                               520,
                               12,
                               marks[i]};
        trk7700::sim::encodeRecord(point, image.data() + 16 * i);
    }
    return image;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of a text file, each of which must end in CR LF.
QStringList crlfLines(const QString &path)
{
    QString text = QString::fromLatin1(readAll(path));
    if (!text.isEmpty() && !text.endsWith(QStringLiteral("\r\n"))) return {QStringLiteral("<no CR LF at the end>")};
    text.chop(2);
    return text.isEmpty() && !QFile::exists(path) ? QStringList() : text.split(QStringLiteral("\r\n"));
}

QString joined(const QList<int> &numbers)
{
    QStringList words;
    for (int number : numbers) words << QString::number(number);
    return words.join(',');
}

void writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// The files of an earlier readout in the folder, each with content of its own.
std::map<QString, QByteArray> writeEarlierReadout(const QString &folder, const QStringList &names)
{
    QDir().mkpath(folder);
    std::map<QString, QByteArray> files;
    for (const QString &name : names) {
        files[name] = "earlier " + name.toLatin1() + "\r\n";
        writeAll(folder + "/" + name, files[name]);
    }
    return files;
}

// Every file of the folder, by name, with its bytes.
std::map<QString, QByteArray> folderContents(const QString &folder)
{
    std::map<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        files[name] = readAll(folder + "/" + name);
    return files;
}

QStringList markFilesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("wayfolk(TAG*")}, QDir::Files, QDir::Name);
}

// A connected window on COM3 with a recording GPSBabel runner and its target folder
// in the sandbox.
class Readout {
public:
    Readout()
    {
        window->setProgramRunner(launcher);
        window->Text1->setText(folder);
    }

    bool connect()
    {
        window.selectPort(3);
        window.click(window->Picture7);
        return window->Command5->isEnabled() && window.dialogs.messages.isEmpty();
    }

    void checkFormats(bool kml, bool plt, bool gpx)
    {
        window->Check2->setChecked(kml);
        window->Check3->setChecked(plt);
        window->Check4->setChecked(gpx);
    }

    void setLog(std::vector<uint8_t> image)
    {
        logger->withState([&](trk7700::sim::DeviceState &state) { state.logImage = std::move(image); });
    }

    Sandbox sandbox;
    std::unique_ptr<trk7700::sim::SimulatedLogger> logger = sandbox.startLogger(3);
    ToolWindow window;
    RecordingRunner launcher;
    QString folder = sandbox.home() + QStringLiteral("/Tracks");
};

// The track points of GPSBabel's KML: a time and a position per point.
struct KmlPoint {
    double latitude, longitude;
    std::string time;
};

std::vector<KmlPoint> kmlTrackPoints(const std::string &kml)
{
    // Each track is one timed line: its times (<when>) first, then its
    // positions (<gx:coord>longitude latitude altitude), in the same order.
    std::vector<KmlPoint> points;
    size_t at = 0;
    while ((at = kml.find("<gx:Track>", at)) != std::string::npos) {
        const size_t end = kml.find("</gx:Track>", at);
        const std::string track = kml.substr(at, end - at);
        at = end;
        std::vector<std::string> times;
        for (size_t w = track.find("<when>"); w != std::string::npos; w = track.find("<when>", w + 1))
            times.push_back(track.substr(w + 6, track.find("</when>", w) - w - 6));
        size_t i = 0;
        for (size_t c = track.find("<gx:coord>"); c != std::string::npos; c = track.find("<gx:coord>", c + 1), ++i) {
            double longitude = 0, latitude = 0;
            std::sscanf(track.c_str() + c + 10, "%lf %lf", &longitude, &latitude);
            points.push_back({latitude, longitude, i < times.size() ? times[i] : std::string()});
        }
    }
    return points;
}

// The track points of an OziExplorer PLT file: six header lines, then
// latitude, longitude, segment flag, altitude in feet, days since 1899-12-30.
struct PltPoint {
    double latitude, longitude, days;
};

std::vector<PltPoint> pltTrackPoints(const std::string &plt)
{
    std::vector<PltPoint> points;
    size_t start = 0;
    int line = 0;
    while (start < plt.size()) {
        size_t end = plt.find('\n', start);
        if (end == std::string::npos) end = plt.size();
        if (++line > 6) {
            PltPoint point{};
            int flag = 0;
            double feet = 0;
            if (std::sscanf(plt.c_str() + start, "%lf,%lf,%d,%lf,%lf", &point.latitude, &point.longitude, &flag, &feet,
                            &point.days) == 5)
                points.push_back(point);
        }
        start = end + 1;
    }
    return points;
}

// The status line shows whole lines only, each within its width, and its
// whole text either there or in its tool tip.
void verifyStatusReadableWhole(Form1 &window)
{
    const auto *label = window.statusLine()->findChild<QLabel *>(QStringLiteral("statusText"));
    QVERIFY(label != nullptr);
    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect();
    const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 1000), Qt::TextWordWrap, label->text());
    QVERIFY2(needed.height() <= room.height() && needed.width() <= room.width(),
             qPrintable(QStringLiteral("\"%1\" needs %2x%3, has %4x%5")
                            .arg(label->text())
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(room.width())
                            .arg(room.height())));
    const QString whole = window.statusLine()->text();
    QVERIFY2(label->text() == whole || label->toolTip() == whole, qPrintable(label->toolTip()));
    // The label's own geometry lies inside the window.
    const QRect inWindow(label->mapTo(&window, QPoint(0, 0)), label->size());
    QVERIFY(window.rect().contains(inWindow));
}

}  // namespace

class ReadoutTest : public QObject {
    Q_OBJECT

private slots:
    // The date stamp goes into Label29 and, with Check7, into every file name.
    void fileNames_data()
    {
        QTest::addColumn<bool>("dateInName");
        QTest::newRow("Check7 unchecked") << false;
        QTest::newRow("Check7 checked") << true;
    }

    void fileNames()
    {
        QFETCH(bool, dateInName);
        Readout readout;
        readout.setLog(logWithMarks({kNoMark, kNoMark}));
        QVERIFY(readout.connect());
        readout.checkFormats(true, true, true);
        readout.window->Check7->setChecked(dateInName);
        readout.window.click(readout.window->Picture6);

        QCOMPARE(readout.window.dialogs.messages, QStringList{"Fertig ausgelesen"});
        const QString stamp = readout.window->Label29->text();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d_\\d\\d-\\d{1,2}_\\d\\d_\\d\\d$")).match(stamp).hasMatch(),
                 qPrintable(stamp));
        const QString base = readout.folder + QStringLiteral("/Wayfolk") + (dateInName ? stamp : QString());
        QVERIFY(QFile::exists(base + ".txt"));
        QCOMPARE(crlfLines(base + ".nmea").size(), 4);
        QVERIFY(QFile::exists(base + ".html"));
        QCOMPARE(QDir(readout.folder).entryList(QDir::Files).size(), 6);  // nothing else left behind
        QCOMPARE(readout.launcher.launches,
                 gpsBabel({{"kml", base + ".kml"}, {"ozi", base + ".plt"}, {"gpx", base + ".gpx"}}));
        for (const char *suffix : {".kml", ".plt", ".gpx"}) QVERIFY(QFile::exists(base + suffix));
        QVERIFY(readout.window->statusLine()->text().startsWith(QStringLiteral("Fertig ausgelesen: 2 Punkte in ")));
        QCOMPARE(readout.window->statusLine()->progress(), -1);
    }

    // GPSBabel runs once for the checked formats, in the order KML, PLT, GPX; grey counts as unchecked.
    void gpsBabelPerFormat_data()
    {
        QTest::addColumn<int>("kml");
        QTest::addColumn<int>("plt");
        QTest::addColumn<int>("gpx");
        QTest::addColumn<QStringList>("formats");
        QTest::newRow("none") << 0 << 0 << 0 << QStringList();
        QTest::newRow("Google Earth") << 2 << 0 << 0 << QStringList{"kml"};
        QTest::newRow("Ozi Explorer") << 0 << 2 << 0 << QStringList{"ozi"};
        QTest::newRow("GPX") << 0 << 0 << 2 << QStringList{"gpx"};
        QTest::newRow("Google Earth and GPX") << 2 << 0 << 2 << QStringList{"kml", "gpx"};
        QTest::newRow("grey Ozi Explorer") << 0 << 1 << 2 << QStringList{"gpx"};
    }

    void gpsBabelPerFormat()
    {
        QFETCH(int, kml);
        QFETCH(int, plt);
        QFETCH(int, gpx);
        QFETCH(QStringList, formats);
        Readout readout;
        readout.setLog(logWithMarks({kNoMark, kNoMark}));
        QVERIFY(readout.connect());
        for (auto [box, state] :
             {std::pair{readout.window->Check2, kml}, {readout.window->Check3, plt}, {readout.window->Check4, gpx}}) {
            box->setTristate(state == Qt::PartiallyChecked);
            box->setCheckState(Qt::CheckState(state));
        }
        readout.window.click(readout.window->Picture6);
        QCOMPARE(readout.window.dialogs.messages, QStringList{"Fertig ausgelesen"});
        const QString base = readout.folder + QStringLiteral("/Wayfolk");
        const std::map<QString, std::pair<const char *, QString>> output{
            {"kml", {"kml", base + ".kml"}}, {"ozi", {"ozi", base + ".plt"}}, {"gpx", {"gpx", base + ".gpx"}}};
        std::vector<std::pair<const char *, QString>> outputs;
        for (const QString &format : formats) outputs.push_back(output.at(format));
        QCOMPARE(readout.launcher.launches, gpsBabel(outputs));
    }

    // Records marked 5, 5, 7, 5: each run of a mark keeps its file; the mark
    // that comes back is numbered.
    void markRuns_data()
    {
        QTest::addColumn<bool>("perMark");
        QTest::newRow("Check8 checked") << true;
        QTest::newRow("Check8 unchecked") << false;
    }

    void markRuns()
    {
        QFETCH(bool, perMark);
        Readout readout;
        readout.setLog(logWithMarks({5, 5, 7, 5}));
        QVERIFY(readout.connect());
        readout.window->Check8->setChecked(perMark);
        readout.window.click(readout.window->Picture6);
        QCOMPARE(readout.window.dialogs.messages, QStringList{"Fertig ausgelesen"});

        const QStringList whole = crlfLines(readout.folder + "/Wayfolk.nmea");
        QCOMPARE(whole.size(), 8);
        for (int i = 0; i < whole.size(); ++i)
            QVERIFY2(whole[i].startsWith(i % 2 == 0 ? "$GPGGA," : "$GPRMC,"), qPrintable(whole[i]));
        if (!perMark) {
            QCOMPARE(markFilesIn(readout.folder), QStringList());
            return;
        }
        QCOMPARE(markFilesIn(readout.folder),
                 (QStringList{"wayfolk(TAG--5)-2.nmea", "wayfolk(TAG--5).nmea", "wayfolk(TAG--7).nmea"}));
        QCOMPARE(crlfLines(readout.folder + "/wayfolk(TAG--5).nmea"), whole.mid(0, 4));
        QCOMPARE(crlfLines(readout.folder + "/wayfolk(TAG--7).nmea"), whole.mid(4, 2));
        QCOMPARE(crlfLines(readout.folder + "/wayfolk(TAG--5)-2.nmea"), whole.mid(6, 2));
        const QString status = readout.window->statusLine()->text();
        QVERIFY2(status.contains(QStringLiteral("3 Markierungsdateien")), qPrintable(status));
    }

    // An erased logger: an empty NMEA file, no mark file, and nothing for GPSBabel.
    void emptyLog()
    {
        Readout readout;
        QVERIFY(readout.connect());
        readout.checkFormats(true, true, true);
        readout.window->Check8->setChecked(true);
        readout.window.click(readout.window->Picture6);
        QCOMPARE(readout.window.dialogs.messages, QStringList{"Fertig ausgelesen"});
        QVERIFY(QFile::exists(readout.folder + "/Wayfolk.nmea"));
        QCOMPARE(readAll(readout.folder + "/Wayfolk.nmea"), QByteArray());
        QCOMPARE(crlfLines(readout.folder + "/Wayfolk.txt").size(), 2);  // the two header lines
        QCOMPARE(markFilesIn(readout.folder), QStringList());
        QVERIFY(readout.launcher.launches.empty());
    }

    // A readout with records writes the map page beside its files, names it
    // with the trips, points and distance in the status line, and "Karte"
    // (disabled until then) opens it with the system's browser.
    void mapPage()
    {
        Readout readout;
        readout.setLog(logWithMarks({kNoMark, kNoMark}));
        QVERIFY(readout.connect());
        QVERIFY(!readout.window->mapButton()->isEnabled());
        readout.window.click(readout.window->Picture6);
        QCOMPARE(readout.window.dialogs.messages, QStringList{"Fertig ausgelesen"});
        const QString page = readout.folder + QStringLiteral("/Wayfolk.html");
        QVERIFY(readAll(page).contains("<html"));
        const QString status = readout.window->statusLine()->text();
        QVERIFY2(status.contains(QStringLiteral(" Punkte, ")) &&
                     status.endsWith(QStringLiteral(" · Karte: Wayfolk.html")),
                 qPrintable(status));
        QVERIFY(readout.window->mapButton()->isEnabled());
        verifyStatusReadableWhole(*readout.window);

        // The browser's opener gets the page; one that fails is told, in a box and in the status line.
        const QString record = readout.sandbox.work() + QStringLiteral("/opened");
        for (const int openerExit : {0, 3}) {
            const QString opener = readout.sandbox.work() + QStringLiteral("/opener-%1").arg(openerExit);
            QFile script(opener);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(
                QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\nexit %2\n").arg(record).arg(openerExit).toUtf8());
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            readout.window->setPageOpener(opener);
            readout.window.dialogs.messages.clear();
            QTest::mouseClick(readout.window->mapButton(), Qt::LeftButton);
            if (openerExit == 0) {
                QTRY_COMPARE_WITH_TIMEOUT(readAll(record), QUrl::fromLocalFile(page).toString().toUtf8() + "\n", 30000);
                QTest::qWait(0);
                QVERIFY(readout.window.dialogs.messages.isEmpty());
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(readout.window.dialogs.messages.size(), 1, 30000);
                QVERIFY2(
                    readout.window.dialogs.messages[0].startsWith("Die Karte " + page + " lässt sich nicht öffnen"),
                    qPrintable(readout.window.dialogs.messages[0]));
                QVERIFY(readout.window->statusLine()->text().startsWith("Die Karte "));
            }
        }
        // An opener that does not exist at all.
        readout.window->setPageOpener(readout.sandbox.work() + QStringLiteral("/no-such-opener"));
        readout.window.dialogs.messages.clear();
        QTest::mouseClick(readout.window->mapButton(), Qt::LeftButton);
        QCOMPARE(readout.window.dialogs.messages.size(), 1);
    }

    // An empty logger never replaces a track: whichever file of the same
    // names lies in the folder, every file stays byte for byte, nothing is
    // converted and GPSBabel is not started.
    void emptyReadoutKeepsEarlierFiles_data()
    {
        QTest::addColumn<QStringList>("earlier");
        QTest::newRow("a whole earlier readout") << QStringList{"Wayfolk.txt", "Wayfolk.nmea", "wayfolk(TAG--5).nmea",
                                                                "Wayfolk.kml", "Wayfolk.plt",  "Wayfolk.gpx"};
        QTest::newRow("the text alone") << QStringList{"Wayfolk.txt"};
        QTest::newRow("the NMEA file alone") << QStringList{"Wayfolk.nmea"};
        QTest::newRow("a mark file alone") << QStringList{"wayfolk(TAG-42).nmea"};
        QTest::newRow("the GPX file alone") << QStringList{"Wayfolk.gpx"};
    }

    void emptyReadoutKeepsEarlierFiles()
    {
        QFETCH(QStringList, earlier);
        Readout readout;
        const auto before = writeEarlierReadout(readout.folder, earlier);
        QVERIFY(readout.connect());
        readout.checkFormats(true, true, true);
        readout.window->Check8->setChecked(true);
        readout.window.click(readout.window->Picture6);

        const QString kept =
            QStringLiteral("Der Logger enthält keine Daten; die vorhandenen Dateien bleiben erhalten.");
        QCOMPARE(readout.window.dialogs.messages, QStringList{kept});
        QCOMPARE(readout.window->statusLine()->text(), kept);
        QCOMPARE(folderContents(readout.folder), before);  // nothing staged or raw left behind either
        QVERIFY(readout.launcher.launches.empty());
        // An empty logger was read out whole: erasing it loses nothing.
        readout.window.click(readout.window->Picture9);
        QCOMPARE(readout.window.dialogs.questions.last().text, QStringLiteral("Alle Daten im Wayfolk löschen?"));
    }

    // The track text cannot take its name: said in words, the data read
    // stays under the staging name, the earlier files stay as they were.
    void readoutThatCannotBePlaced()
    {
        Readout readout;
        readout.setLog(logWithMarks({kNoMark, kNoMark}));
        const auto before = writeEarlierReadout(readout.folder, {"Wayfolk.nmea"});
        QVERIFY(QDir().mkpath(readout.folder + "/Wayfolk.txt/besetzt"));  // a folder in the text's place
        QVERIFY(readout.connect());
        readout.checkFormats(false, false, true);
        readout.window.click(readout.window->Picture6);

        const QString staged = readout.folder + "/Wayfolk.txt.partial";
        QCOMPARE(readout.window.dialogs.messages.size(), 1);
        const QString &message = readout.window.dialogs.messages[0];
        QVERIFY2(message.startsWith(QStringLiteral("Die ausgelesene Textdatei kann nicht abgelegt werden (")) &&
                     message.contains(staged),
                 qPrintable(message));
        QCOMPARE(crlfLines(staged).size(), 2 + 4);
        QCOMPARE(readAll(readout.folder + "/Wayfolk.nmea"), before.at("Wayfolk.nmea"));
        QVERIFY(readout.launcher.launches.empty());
    }

    // Closing during a download says at once that the window waits for it;
    // the readout then ends with its conversion, so that the new text never
    // lies beside the NMEA and GPX files of an earlier one.
    void closingDuringReadout()
    {
        Readout readout;
        readout.setLog(logWithMarks({kNoMark, 4, 4}));
        writeEarlierReadout(readout.folder, {"Wayfolk.txt", "Wayfolk.nmea", "Wayfolk.gpx"});
        QVERIFY(readout.connect());
        readout.checkFormats(false, false, true);
        readout.logger->setBaudRate(16'000'000);  // about 2.5 s for the log memory
        readout.window->runCommand(readout.window->Command5);
        QTRY_VERIFY(readout.window->statusLine()->progress() > 0);

        readout.window.dialogs.answer = Answer::no;  // let it finish
        readout.window->close();
        QCOMPARE(readout.window.dialogs.questions.size(), 1);
        QVERIFY(readout.window.dialogs.questions[0].text.startsWith(QStringLiteral("Der Download läuft noch.")));
        QCOMPARE(readout.window.dialogs.questions[0].defaultAnswer, Answer::no);
        const QString note =
            QStringLiteral("Das Fenster schließt sich, sobald der Download beendet und umgewandelt ist.");
        QVERIFY2(readout.window->statusLine()->text().endsWith(note), qPrintable(readout.window->statusLine()->text()));
        QTest::qWait(300);
        QVERIFY(readout.window->isVisible());
        QVERIFY2(readout.window->statusLine()->text().endsWith(note), qPrintable(readout.window->statusLine()->text()));

        QTRY_VERIFY_WITH_TIMEOUT(!readout.window->isVisible(), 60000);
        QCOMPARE(readout.window.dialogs.messages, QStringList());  // no box holds the close up
        QCOMPARE(readout.window.programEnds, 0);
        const QStringList text = crlfLines(readout.folder + "/Wayfolk.txt");
        QCOMPARE(text.size(), 2 + 6);
        QStringList sentences;
        for (const QString &line : text.mid(2)) sentences << line.mid(4);
        QCOMPARE(crlfLines(readout.folder + "/Wayfolk.nmea"), sentences);
        QCOMPARE(readout.launcher.launches, gpsBabel({{"gpx", readout.folder + "/Wayfolk.gpx"}}));
        QCOMPARE(QDir(readout.folder).entryList(QDir::Files),
                 (QStringList{"Wayfolk.gpx", "Wayfolk.html", "Wayfolk.nmea", "Wayfolk.txt"}));
        QTRY_COMPARE(exitRequests(*readout.logger), 1);
        QVERIFY(QFile::exists(readout.sandbox.optionsFile()));
    }

    // Closing while GPSBabel hangs: the question offers to stop it; Ja ends
    // it with its private folder, the readout ends and the window closes;
    // the earlier GPX stays.
    void closingWhileGpsBabelHangsCanStopIt()
    {
        Readout readout;
        readout.setLog(logWithMarks({kNoMark, 4, 4}));
        const auto earlier = writeEarlierReadout(readout.folder, {"Wayfolk.gpx"});
        QVERIFY(readout.connect());
        readout.checkFormats(false, false, true);
        readout.launcher.hangs = true;
        readout.logger->setBaudRate(16'000'000);
        readout.window->runCommand(readout.window->Command5);
        QTRY_VERIFY_WITH_TIMEOUT(trk7700::client::startedProgramsRunning(), 60000);

        readout.window.dialogs.answer = Answer::yes;
        readout.window->close();
        QCOMPARE(readout.window.dialogs.questions.size(), 1);
        QVERIFY(readout.window.dialogs.questions[0].text.startsWith(QStringLiteral("GPSBabel erstellt noch")));
        QCOMPARE(readout.window.dialogs.questions[0].defaultAnswer, Answer::no);
        QTRY_VERIFY_WITH_TIMEOUT(!readout.window->isVisible(), 60000);
        QVERIFY(!trk7700::client::startedProgramsRunning());
        QCOMPARE(readout.window.programEnds, 0);
        for (const auto &[name, content] : earlier) QCOMPARE(readAll(readout.folder + "/" + name), content);
        QCOMPARE(QDir(readout.folder)
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                     .filter(QStringLiteral(".gpsbabel-")),
                 QStringList());
    }

    // Closing during a download, choosing to stop it: the program ends at
    // once and the earlier readout's files stay as they were.
    void closingDuringReadoutCanStopIt()
    {
        Readout readout;
        readout.setLog(logWithMarks({kNoMark, 4, 4}));
        const auto earlier = writeEarlierReadout(readout.folder, {"Wayfolk.txt", "Wayfolk.nmea", "Wayfolk.gpx"});
        QVERIFY(readout.connect());
        readout.logger->setBaudRate(16'000'000);
        readout.window->runCommand(readout.window->Command5);
        QTRY_VERIFY(readout.window->statusLine()->progress() > 0);

        readout.window.dialogs.answer = Answer::yes;
        readout.window->close();
        QCOMPARE(readout.window.programEnds, 1);
        for (const auto &[name, content] : earlier) QCOMPARE(readAll(readout.folder + "/" + name), content);
        QVERIFY(!QFile::exists(readout.folder + "/Wayfolk.txt.partial"));
        // (Here the program would be gone; the test lets the library finish before it cleans up.)
        QVERIFY(readout.window.waitForIdle(60000));
    }

    void unmarkedLogMakesNoMarkFile()
    {
        Readout readout;
        readout.setLog(logWithMarks({kNoMark, kNoMark, kNoMark}));
        QVERIFY(readout.connect());
        readout.window->Check8->setChecked(true);
        readout.window.click(readout.window->Picture6);
        QCOMPARE(readout.window.dialogs.messages, QStringList{"Fertig ausgelesen"});
        QCOMPARE(crlfLines(readout.folder + "/Wayfolk.nmea").size(), 6);
        QCOMPARE(markFilesIn(readout.folder), QStringList());
    }

    // A folder typed with a closing '/' is passed on as typed: "//" before the
    // file names, which the system takes as one.
    void folderEndingInSeparator()
    {
        Readout readout;
        readout.setLog(logWithMarks({3}));
        QVERIFY(readout.connect());
        readout.checkFormats(false, false, true);
        readout.window->Check8->setChecked(true);
        readout.window->Text1->setText(readout.folder + "/");
        readout.window.click(readout.window->Picture6);
        QCOMPARE(readout.window.dialogs.messages, QStringList{"Fertig ausgelesen"});
        // The mark goes into the GPX as a waypoint, through a private folder that is gone again.
        QCOMPARE(readout.launcher.launches, gpsBabel({{"gpx", readout.folder + "//Wayfolk.gpx"}}));
        QVERIFY(readAll(readout.folder + "/Wayfolk.gpx").contains("<name>Mark 3</name>"));
        QCOMPARE(QDir(readout.folder)
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                     .filter(QStringLiteral(".gpsbabel-")),
                 QStringList());
        QCOMPARE(crlfLines(readout.folder + "/Wayfolk.nmea").size(), 2);
        QCOMPARE(crlfLines(readout.folder + "/wayfolk(TAG--3).nmea").size(), 2);
    }

    // A new folder some levels deep is made whole (the library makes only the
    // last one); one that cannot be made is told, and nothing is read.
    void targetFolder()
    {
        Readout readout;
        readout.setLog(logWithMarks({kNoMark}));
        QVERIFY(readout.connect());
        const QString nested = readout.folder + QStringLiteral("/2026/Mai");
        readout.window->Text1->setText(nested);
        readout.window.click(readout.window->Picture6);
        QCOMPARE(readout.window.dialogs.messages, QStringList{"Fertig ausgelesen"});
        QCOMPARE(crlfLines(nested + "/Wayfolk.nmea").size(), 2);

        readout.window.dialogs.messages.clear();
        readout.logger->clearReceived();
        const QString belowAFile = nested + QStringLiteral("/Wayfolk.nmea/unter");
        readout.window->Text1->setText(belowAFile);
        readout.window.click(readout.window->Picture6);
        QCOMPARE(readout.window.dialogs.messages,
                 QStringList{"Der Ordner " + belowAFile + " kann nicht angelegt werden. Es wurde nichts ausgelesen."});
        QVERIFY(commandCodes(*readout.logger).empty());
    }

    // A failed download is told by number and name; the text file of an
    // earlier readout is not converted and GPSBabel is not started.
    void failedDownload_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("message");
        QTest::newRow("12: the logger sends nothing") << true << "12 return_device_time_out";
        QTest::newRow("26: not connected") << false << "26 return_not_dump_mode";
    }

    void failedDownload()
    {
        QFETCH(bool, connected);
        QFETCH(QString, message);
        Readout readout;
        QVERIFY(QDir().mkpath(readout.folder));
        QFile earlier(readout.folder + "/Wayfolk.txt");
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("header 1\r\nheader 2\r\n---,$GPGGA,earlier*00\r\n");
        earlier.close();
        if (connected) QVERIFY(readout.connect());
        readout.checkFormats(true, true, true);
        readout.logger->setFaults({Fault{FaultKind::silence, kDumpLog}});
        readout.window.run(readout.window->Command5);

        QCOMPARE(readout.window.dialogs.messages, QStringList{message});
        QVERIFY(!QFile::exists(readout.folder + "/Wayfolk.nmea"));
        QVERIFY(readout.launcher.launches.empty());
        QCOMPARE(readAll(readout.folder + "/Wayfolk.txt"),
                 QByteArray("header 1\r\nheader 2\r\n---,$GPGGA,earlier*00\r\n"));
        QVERIFY(!QFile::exists(readout.folder + "/Wayfolk.txt.partial"));
        QCOMPARE(readout.window->statusLine()->progress(), -1);
        QVERIFY(!readout.window->statusLine()->busy());
    }

    // The conversion step on its own (the hidden Command14) without a text file.
    void conversionWithoutTextFile()
    {
        Readout readout;
        readout.checkFormats(true, true, true);
        readout.window.run(readout.window->Command14);
        QCOMPARE(readout.window.dialogs.messages, QStringList{"Die Textdatei " + readout.folder +
                                                              "/Wayfolk.txt ist nicht vorhanden. Es wurde nichts "
                                                              "umgewandelt."});
        QVERIFY(!QFile::exists(readout.folder + "/Wayfolk.nmea"));
        QVERIFY(readout.launcher.launches.empty());
    }

    // Without GPSBabel on the PATH the window asks before it reads: "Nein"
    // reads nothing, "Ja" reads without GPSBabel's files; the question names
    // the program and where to get it.
    void gpsBabelMissingIsAskedBeforeReading()
    {
        for (const Answer answer : {Answer::no, Answer::yes}) {
            Readout readout;
            readout.window->setProgramRunner(trk7700::client::waitingProgramRunner());
            readout.setLog(logWithMarks({kNoMark, kNoMark}));
            QVERIFY(readout.connect());
            readout.checkFormats(true, true, true);
            readout.window.dialogs.answer = answer;
            const QByteArray path = qgetenv("PATH");
            qputenv("PATH", QFile::encodeName(readout.sandbox.work()));
            readout.window.click(readout.window->Picture6);
            qputenv("PATH", path);

            const auto &questions = readout.window.dialogs.questions;
            QCOMPARE(questions.size(), 1);
            QVERIFY2(questions[0].text.contains("\"gpsbabel\"") && questions[0].text.contains("Debian-Paket") &&
                         questions[0].text.contains("KML, PLT, GPX"),
                     qPrintable(questions[0].text));
            QCOMPARE(questions[0].defaultAnswer, Answer::no);
            const QString status = readout.window->statusLine()->text();
            if (answer == Answer::no) {
                QVERIFY(readout.window.dialogs.messages.isEmpty());
                QVERIFY(!QFile::exists(readout.folder + "/Wayfolk.txt"));
                QVERIFY2(status.startsWith("Nicht ausgelesen: GPSBabel fehlt"), qPrintable(status));
            } else {
                QCOMPARE(readout.window.dialogs.messages, QStringList{"Fertig ausgelesen"});
                QVERIFY(QFile::exists(readout.folder + "/Wayfolk.nmea"));
                QVERIFY(!QFile::exists(readout.folder + "/Wayfolk.gpx"));
                QVERIFY2(status.contains("KML, PLT, GPX nicht erstellt: GPSBabel nicht gefunden"), qPrintable(status));
            }
        }
    }

    // A download paced to last a few seconds: the bar moves with the bytes
    // received, the text gives the time elapsed and left, the window keeps
    // handling events. The folder is relative to the tool's current directory,
    // which the library moves while it works.
    void progressDuringDownload()
    {
        Readout readout;
        QVERIFY(readout.connect());
        readout.window->Text1->setText(QStringLiteral("Ausgabe"));
        readout.logger->setBaudRate(16'000'000);  // 1.6 MB/s: about 2.5 s for the log memory
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        QElapsedTimer clock;
        clock.start();

        readout.window->runCommand(readout.window->Command5);
        QList<int> seen;
        QStringList texts;
        while (readout.window->commandRunning() && clock.elapsed() < 120000) {
            const int progress = readout.window->statusLine()->progress();
            if (progress >= 0 && (seen.isEmpty() || seen.last() != progress)) seen << progress;
            const QString text = readout.window->statusLine()->text();
            if (texts.isEmpty() || texts.last() != text) texts << text;
            QTest::qWait(20);
        }
        const qint64 took = clock.elapsed();
        QVERIFY(!readout.window->commandRunning());

        QCOMPARE(readout.window.dialogs.messages, QStringList{"Fertig ausgelesen"});
        QVERIFY(QFile::exists(readout.sandbox.work() + "/Ausgabe/Wayfolk.nmea"));
        const auto between = std::count_if(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; });
        QVERIFY2(between >= 3, qPrintable(QStringLiteral("progress seen: ") + joined(seen)));
        QVERIFY2(std::is_sorted(seen.begin(), seen.end()), qPrintable(joined(seen)));
        const QRegularExpression timeLeft(QStringLiteral("^Lese Log\\.\\.\\. \\d+:\\d\\d, noch etwa \\d+:\\d\\d$"));
        const bool timeLeftShown = std::any_of(texts.begin(), texts.end(),
                                               [&](const QString &text) { return timeLeft.match(text).hasMatch(); });
        QVERIFY2(timeLeftShown, qPrintable(texts.join(QStringLiteral(" | "))));
        QVERIFY2(ticks > took / 10 / 3, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(took)));
        QCOMPARE(readout.window->statusLine()->progress(), -1);
        QVERIFY(readout.window->statusLine()->text().startsWith(QStringLiteral("Fertig ausgelesen: 0 Punkte in ")));
    }

    void erase_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        QTest::newRow("13: erased") << true << false << "Daten im Wayfolk erfolgreich gelöscht";
        QTest::newRow("26: not connected") << false << false << "Nicht verbunden";
        QTest::newRow("12: no answer") << true << true << "Wayfolk Antwortet nicht";
    }

    // The three messages of "Wayfolk leeren". The logger that never answers
    // is waited for 80 of the library's seconds, which its quick clock shortens.
    void erase()
    {
        QFETCH(bool, connected);
        QFETCH(bool, silent);
        QFETCH(QString, message);
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        logger->withState([](trk7700::sim::DeviceState &state) { state.logImage = logWithMarks({1, 2}); });
        ToolWindow window(silent ? quickClockLibrary() : library());
        if (connected) {
            window.selectPort(3);
            window.click(window->Picture7);
            QCOMPARE(window.dialogs.messages, QStringList());
        }
        if (silent) logger->setFaults({Fault{FaultKind::silence, kErase}});
        window.run(window->Command4);
        QCOMPARE(window.dialogs.messages, QStringList{message});
        QCOMPARE(logger->snapshot().erases, connected ? 1 : 0);
        QVERIFY(!window->statusLine()->busy());
    }

    // An erase that takes a while: a busy bar and the time elapsed.
    void eraseShowsElapsedTime()
    {
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        logger->withState([](trk7700::sim::DeviceState &state) { state.eraseMilliseconds = 2300; });
        ToolWindow window;
        window.selectPort(3);
        window.click(window->Picture7);
        window->runCommand(window->Command4);
        QVERIFY(window->statusLine()->busy());
        QTRY_COMPARE_WITH_TIMEOUT(window->statusLine()->text(), QStringLiteral("Lösche Daten im Wayfolk... 0:02"),
                                  10000);
        QVERIFY(window->statusLine()->busy());
        QVERIFY(window.waitForIdle());
        QCOMPARE(window.dialogs.messages, QStringList{"Daten im Wayfolk erfolgreich gelöscht"});
        QVERIFY(!window->statusLine()->busy());
    }

    // The window and the command line take the same readout: for the same
    // log and choices they make the same files, byte for byte, but for the
    // time GPSBabel writes into the KML and GPX files it makes.
    void windowAndCommandLineMakeTheSameFiles()
    {
        const auto log = trk7700::sim::generateLog(trk7700::sim::LogShape::marks, 11);
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        logger->withState([&](trk7700::sim::DeviceState &state) { state.logImage = log.image; });
        const QString byCommandLine = sandbox.home() + QStringLiteral("/cli");
        const QString byWindow = sandbox.home() + QStringLiteral("/window");

        QProcess trk7700;
        trk7700.start(QCoreApplication::applicationDirPath() + QStringLiteral("/trk7700"),
                      {"download", byCommandLine, "--port", "3", "--kml", "--plt", "--gpx", "--per-mark", "--map"});
        QVERIFY(trk7700.waitForFinished(300000));
        QVERIFY2(trk7700.exitCode() == 0, trk7700.readAllStandardError().constData());

        ToolWindow window;
        window->Text1->setText(byWindow);
        for (QCheckBox *box : {window->Check2, window->Check3, window->Check4, window->Check8}) box->setChecked(true);
        window.selectPort(3);
        window.click(window->Picture7);
        window.click(window->Picture6);
        QCOMPARE(window.dialogs.messages, QStringList{"Fertig ausgelesen"});

        const QStringList names = QDir(byCommandLine).entryList(QDir::Files, QDir::Name);
        QCOMPARE(QDir(byWindow).entryList(QDir::Files, QDir::Name), names);
        for (const char *expected :
             {"Wayfolk.txt", "Wayfolk.nmea", "Wayfolk.kml", "Wayfolk.plt", "Wayfolk.gpx", "Wayfolk.html"})
            QVERIFY2(names.contains(QString::fromLatin1(expected)), expected);
        QVERIFY(!names.filter(QStringLiteral("wayfolk(TAG")).isEmpty());
        // GPSBabel's creation time: a line in the head of the KML, the GPX's first time.
        const auto withoutCreationTime = [](QByteArray content) {
            static const QRegularExpression created(
                QStringLiteral("\\n\\s*(<snippet>Created [^<]*</snippet>|<time>[^<]*</time>)"));
            const auto match = created.match(QString::fromLatin1(content.left(400)));
            if (match.hasMatch()) content.remove(match.capturedStart(), match.capturedLength());
            return content;
        };
        for (const QString &name : names) {
            const QByteArray mine = withoutCreationTime(readAll(byWindow + "/" + name));
            const QByteArray theirs = withoutCreationTime(readAll(byCommandLine + "/" + name));
            QVERIFY2(mine == theirs, qPrintable(name + QStringLiteral(" differs")));
        }
    }

    // The whole road with the real GPSBabel: the KML, PLT and GPX files hold
    // every record of the logger's log with its position and time.
    void readoutWithGpsBabel()
    {
        const auto log = trk7700::sim::generateLog(trk7700::sim::LogShape::marks, 7);
        Sandbox sandbox;
        auto logger = sandbox.startLogger(3);
        logger->withState([&](trk7700::sim::DeviceState &state) { state.logImage = log.image; });
        ToolWindow window;
        const QString folder = sandbox.home() + QStringLiteral("/Tracks");
        window->Text1->setText(folder);
        window->Check2->setChecked(true);
        window->Check3->setChecked(true);
        window->Check4->setChecked(true);
        window.selectPort(3);
        window.click(window->Picture7);
        window.click(window->Picture6);
        QCOMPARE(window.dialogs.messages, QStringList{"Fertig ausgelesen"});

        // GPSBabel runs on its own; its files are complete when they close their last element.
        const size_t count = log.points.size();
        std::vector<trk7700::testing::GpxPoint> gpx;
        std::vector<KmlPoint> kml;
        std::vector<PltPoint> plt;
        const bool complete = QTest::qWaitFor(
            [&] {
                const std::string gpxText = readAll(folder + "/Wayfolk.gpx").toStdString();
                const std::string kmlText = readAll(folder + "/Wayfolk.kml").toStdString();
                if (gpxText.find("</gpx>") == std::string::npos || kmlText.find("</kml>") == std::string::npos)
                    return false;
                plt = pltTrackPoints(readAll(folder + "/Wayfolk.plt").toStdString());
                if (plt.size() < count) return false;
                gpx = trk7700::testing::gpxTrackPoints(gpxText);
                kml = kmlTrackPoints(kmlText);
                return true;
            },
            120000);
        QVERIFY2(complete, "GPSBabel did not finish the KML, PLT and GPX files (is the package gpsbabel installed?)");
        QCOMPARE(gpx.size(), count);
        QCOMPARE(kml.size(), count);
        QCOMPARE(plt.size(), count);
        constexpr double kNmeaResolution = 2e-6;  // degrees
        constexpr double kDaysFrom1899To1970 = 25569.0;
        for (size_t i = 0; i < count; ++i) {
            const TrackPoint &expected = log.points[i];
            const std::string time = trk7700::testing::isoUtcTime(expected.utcSeconds);
            const QByteArray where = QByteArray("record ") + QByteArray::number(qulonglong(i));
            QVERIFY2(std::abs(gpx[i].latitude - expected.latitude) < kNmeaResolution, where);
            QVERIFY2(std::abs(gpx[i].longitude - expected.longitude) < kNmeaResolution, where);
            QVERIFY2(gpx[i].time == time, where);
            QVERIFY2(std::abs(kml[i].latitude - expected.latitude) < kNmeaResolution, where);
            QVERIFY2(std::abs(kml[i].longitude - expected.longitude) < kNmeaResolution, where);
            QVERIFY2(kml[i].time == time, where);
            QVERIFY2(std::abs(plt[i].latitude - expected.latitude) < kNmeaResolution, where);
            QVERIFY2(std::abs(plt[i].longitude - expected.longitude) < kNmeaResolution, where);
            const double days = kDaysFrom1899To1970 + static_cast<double>(expected.utcSeconds) / 86400.0;
            QVERIFY2(std::abs(plt[i].days - days) < 1e-6, where);
        }
    }
};

QTEST_MAIN(ReadoutTest)
#include "readout_test.moc"
