// What the window rescues without a shell, clicked as a user clicks it: the
// "Verlauf" dialog and the export of a kept readout, and a firmware image
// chosen in a file dialog where the fixed folder holds none.
#include "tool_fixture.h"

#include "history_dialog.h"
#include "sim/track_generator.h"
#include "status_line.h"
#include "support/firmware_file_builder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace wayfolk;
using namespace wayfolk::testing;

namespace {

constexpr uint8_t kVersion13 = 0x0B;  // bits 5..3 major 1, bits 2..0 minor 3

QStringList filesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

}  // namespace

class RescueTest : public QObject {
    Q_OBJECT

private slots:
    // The dialog shows each row's logger, time, points and span, the newest
    // selected; "Exportieren" hands back the row chosen, closing hands back none.
    void historyDialogRowsAndChoice()
    {
        const std::vector<trk7700::form::HistoryRow> rows = {
            {"1234/2026-12-12T10-00-00Z", "1234", "12.12.2026 11:00 MEZ", "4.713",
             "01.12.2026 09:00 MEZ bis 11.12.2026 18:00 MEZ"},
            {"1234/2026-12-01T08-00-00Z", "1234", "01.12.2026 09:00 MEZ", "nicht lesbar: beschädigt", ""},
        };
        for (const bool exportSecond : {true, false}) {
            HistoryDialog dialog(rows);
            QTableWidget *table = dialog.table();
            QCOMPARE(table->rowCount(), 2);
            QCOMPARE(table->item(0, 2)->text(), QStringLiteral("4.713"));
            QCOMPARE(table->item(0, 3)->text(), QStringLiteral("01.12.2026 09:00 MEZ bis 11.12.2026 18:00 MEZ"));
            QCOMPARE(table->item(1, 2)->text(), QStringLiteral("nicht lesbar: beschädigt"));
            QCOMPARE(table->selectionModel()->selectedRows().first().row(), 0);
            dialog.show();
            if (exportSecond) {
                table->selectRow(1);
                QTest::mouseClick(dialog.exportButton(), Qt::LeftButton);
                QCOMPARE(dialog.chosen(), std::optional<size_t>(1));
            } else {
                dialog.reject();
                QCOMPARE(dialog.chosen(), std::optional<size_t>());
            }
        }
    }

    // "Verlauf" after a readout: the kept readout is listed and exported
    // under its own name beside the folder's last readout, which stays.
    void historyButtonExportsIntoTheTargetFolder()
    {
        Sandbox sandbox;
        const auto logger = sandbox.startLogger(3);
        const auto log = trk7700::sim::generateLog(trk7700::sim::LogShape::drive, 3);
        logger->withState([&](trk7700::sim::DeviceState &state) { state.logImage = log.image; });
        ToolWindow window;
        const QString folder = sandbox.work() + QStringLiteral("/Touren");
        window->Text1->setText(folder);
        window.selectPort(3);
        window.click(window->Picture7);
        window.click(window->Picture6);
        QCOMPARE(window.dialogs.messages, QStringList{"Fertig ausgelesen"});
        const QByteArray lastReadout = [&] {
            QFile text(folder + "/Wayfolk.txt");
            return text.open(QIODevice::ReadOnly) ? text.readAll() : QByteArray();
        }();

        window.dialogs.historyChoice = 0;
        window.dialogs.messages.clear();
        QVERIFY(window->historyButton()->isEnabled());
        QTest::mouseClick(window->historyButton(), Qt::LeftButton);
        QVERIFY(window.waitForIdle());
        QCOMPARE(window.dialogs.historyDialogs.size(), size_t{1});
        const auto &row = window.dialogs.historyDialogs[0].at(0);
        QCOMPARE(QString::fromStdString(row.points).remove('.').toULongLong(),
                 static_cast<qulonglong>(log.points.size()));
        QVERIFY(!row.span.empty());
        QCOMPARE(window.dialogs.messages, QStringList{"Fertig ausgelesen"});
        const QStringList exported = filesIn(folder, QStringLiteral("Wayfolk-*.txt"));
        QCOMPARE(exported.size(), 1);
        QFile copy(folder + "/" + exported[0]);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), lastReadout);
        QCOMPARE(filesIn(folder, QStringLiteral("Wayfolk.txt")).size(), 1);
        QVERIFY(window->statusLine()->text().startsWith(QStringLiteral("Fertig ausgelesen")));
    }

    // No image in ~/abcd/binfile/: the file dialog opens there, and an image
    // chosen elsewhere is read.
    void firmwareImageChosenElsewhere()
    {
        Sandbox sandbox;
        const std::filesystem::path elsewhere = QFile::encodeName(sandbox.work() + "/stick").toStdString();
        trk7700::testing::writeFirmwareFile(elsewhere, trk7700::testing::buildFirmwareFile(kVersion13));
        ToolWindow window;
        window.dialogs.imageToChoose = QFile::decodeName((elsewhere / "TRK7700_Encode.Bin").string().c_str());
        window.run(window->Command7);
        QCOMPARE(window.dialogs.imageDialogs, QStringList{sandbox.firmwareFolder() + "|TRK7700_Encode.Bin"});
        QCOMPARE(window->Label17->text(), QStringLiteral("Bin File FW Version = 1.3"));
        QCOMPARE(window.dialogs.messages, QStringList{"37 return_read_binfile_FW_version_successful"});
    }
};

QTEST_MAIN(RescueTest)
#include "rescue_test.moc"
