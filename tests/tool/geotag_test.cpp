// "Fotos verorten …": the button beside "Karte" and its dialog clicked as a
// person uses them: a dry run fills the table and writes nothing, "Verorten"
// writes only after it, and a changed input asks for a new dry run.
#include "tool_fixture.h"

#include "geotag_dialog.h"
#include "status_line.h"
#include "geotag/photo_metadata.h"
#include "support/crafted_track.h"
#include "support/photo_files.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <ctime>

using namespace wayfolk;
using namespace wayfolk::testing;
namespace fs = std::filesystem;

class GeotagTest : public QObject {
    Q_OBJECT

private slots:
    // Berlin time is set once for every slot, so the times shown in the table do not depend on the
    // machine's zone.
    void initTestCase()
    {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }

    void dryRunThenPlace()
    {
        trk7700::testing::TempDir dir;
        std::vector<trk7700::testing::CraftedRecord> records;
        // Sixteen records, one every 20 s from 0 to 300 s, with latitude rising 0.00001° per
        // second. The record at 180 s (10:03:00) lies at 48.0 + 180 × 0.00001 = 48.0018, the
        // position the photo must get.
        for (int s = 0; s <= 300; s += 20) records.push_back({48.0 + s * 0.00001, 11.0, 20, 10, s / 60, s % 60, 10});
        fs::create_directories(dir / "readout");
        QVERIFY(!trk7700::testing::craftedTrackText(records, dir / "readout").empty());
        fs::create_directories(dir / "photos");
        // The camera runs 37 min 12 s behind; 10:25:48 in Berlin is 10:03:00 UTC with the offset.
        const std::string photo = trk7700::testing::cameraJpeg({"2026:11:20 10:25:48", "", ""});
        trk7700::testing::writeFile(dir / "photos" / "a.jpg", photo);

        GeotagDialog dialog(QString::fromStdString((dir / "readout").string()));
        dialog.show();
        QTest::keyClicks(dialog.photoFolder(), QString::fromStdString((dir / "photos").string()));
        QTest::keyClicks(dialog.offset(), QStringLiteral("+37:12"));
        // "Verorten" stays disabled until a dry run has filled the table.
        QVERIFY(!dialog.placeButton()->isEnabled());
        QTest::mouseClick(dialog.dryRunButton(), Qt::LeftButton);
        QCOMPARE(dialog.table()->rowCount(), 1);
        QCOMPARE(dialog.table()->item(0, 0)->text(), QStringLiteral("a.jpg"));
        // The photo's 10:03:00 UTC is shown as Berlin local time, which in November is one hour
        // ahead: 11:03:00.
        QCOMPARE(dialog.table()->item(0, 1)->text(), QStringLiteral("20.11.2026 11:03:00"));
        QCOMPARE(dialog.table()->item(0, 2)->text(), QStringLiteral("48,001800 N, 11,000000 O, 100 m"));
        QVERIFY(dialog.note()->text().contains(QStringLiteral("Probelauf: nichts wurde geschrieben")));
        // The dry run must leave the photo byte for byte as written.
        QCOMPARE(trk7700::testing::readFile(dir / "photos" / "a.jpg"), photo);

        // A changed input needs a new dry run before anything is written.
        QVERIFY(dialog.placeButton()->isEnabled());
        // Backspace turns "+37:12" into "+37:1", which disables "Verorten". Typing "2" restores
        // the same offset, yet a new dry run is still needed before placing.
        QTest::keyClick(dialog.offset(), Qt::Key_Backspace);
        QVERIFY(!dialog.placeButton()->isEnabled());
        QTest::keyClicks(dialog.offset(), QStringLiteral("2"));
        QTest::mouseClick(dialog.dryRunButton(), Qt::LeftButton);
        QTest::mouseClick(dialog.placeButton(), Qt::LeftButton);
        QVERIFY(dialog.note()->text().contains(QStringLiteral("1 von 1 Fotos verortet")));
        QVERIFY(!dialog.placeButton()->isEnabled());
        const auto placed = trk7700::client::readPhotoPosition(trk7700::testing::readFile(dir / "photos" / "a.jpg"));
        QVERIFY(placed.has_value());
        // The position read back from the written photo must be within 1e-5° of the record at 180
        // s.
        QVERIFY(std::abs(placed->latitude - 48.0018) < 1e-5);
    }

    void aProblemIsToldInTheDialog()
    {
        trk7700::testing::TempDir dir;
        // An empty folder serves as both readout and photo folder, so the dry run finds no photos
        // to place.
        GeotagDialog dialog(QString::fromStdString(dir.str()));
        QTest::keyClicks(dialog.photoFolder(), QString::fromStdString(dir.str()));
        QTest::mouseClick(dialog.dryRunButton(), Qt::LeftButton);
        QVERIFY2(dialog.note()->text().startsWith(QStringLiteral("Im Ordner „")), qPrintable(dialog.note()->text()));
        QCOMPARE(dialog.table()->rowCount(), 0);
        QVERIFY(!dialog.placeButton()->isEnabled());
    }

    // The window offers the button beside "Karte"; it opens the dialog for the folder field's readout.
    void theWindowsButtonOpensTheDialog()
    {
        Sandbox sandbox;
        ToolWindow window;
        QPushButton *button = window->geotagButton();
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), QStringLiteral("Fotos verorten …"));
        QVERIFY(button->isEnabled());
        QVERIFY(!button->geometry().intersects(window->mapButton()->geometry()));
        QVERIFY(!button->geometry().intersects(window->statusLine()->geometry()));
        bool opened = false;
        // The dialog is expected to open modally, so the click does not return until it closes.
        // The zero timer runs inside that modal loop, records whether the active modal widget is a
        // GeotagDialog, and accepts it so the click can return.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<GeotagDialog *>(QApplication::activeModalWidget());
            opened = dialog != nullptr;
            if (dialog) dialog->accept();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(opened);
    }
};

QTEST_MAIN(GeotagTest)
#include "geotag_test.moc"
