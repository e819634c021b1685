/*
 * Implements UserDialogs with Qt message boxes and file dialogs, all titled kApplicationTitle.
 * message and ask run their box modally with exec and return once it closes, while notice shows a
 * non-modal box and returns at once. ask is makeQuestionBox, exec and answerOf in turn, and both
 * halves can also be called on their own.
 */
#include "user_dialogs.h"

#include "history_dialog.h"
#include "modBrowseFolders.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace wayfolk {

void StandardDialogs::message(QWidget *owner, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok, owner);
    box.exec();
}

void StandardDialogs::notice(QWidget *owner, const QString &text)
{
    auto *box =
        new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok, owner);
    // The box lives on the heap and frees itself when closed; as a child of owner it also goes
    // when owner is destroyed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

QMessageBox *makeQuestionBox(QWidget *owner, const QString &question, Answer defaultAnswer)
{
    auto *box = new QMessageBox(QMessageBox::Question, QString::fromUtf8(kApplicationTitle), question,
                                QMessageBox::Yes | QMessageBox::No, owner);
    // The window speaks German whatever translations are installed.
    box->button(QMessageBox::Yes)->setText(QStringLiteral("Ja"));
    box->button(QMessageBox::No)->setText(QStringLiteral("Nein"));
    box->setDefaultButton(defaultAnswer == Answer::yes ? QMessageBox::Yes : QMessageBox::No);
    // answerOf counts anything but a click on Ja as no, including a null clickedButton.
    box->setEscapeButton(QMessageBox::No);
    return box;
}

Answer answerOf(const QMessageBox &box)
{
    return box.clickedButton() == box.button(QMessageBox::Yes) ? Answer::yes : Answer::no;
}

Answer StandardDialogs::ask(QWidget *owner, const QString &question, Answer defaultAnswer)
{
    // The unique_ptr deletes the parented box when ask returns.
    const std::unique_ptr<QMessageBox> box(makeQuestionBox(owner, question, defaultAnswer));
    box->exec();
    return answerOf(*box);
}

QString StandardDialogs::chooseFolder(QWidget *owner, const QString &startFolder)
{
    return modBrowseFolders::BrowseFolder(owner, QString(), startFolder);
}

std::optional<size_t> StandardDialogs::chooseHistoryEntry(QWidget *owner,
                                                          const std::vector<trk7700::form::HistoryRow> &rows)
{
    HistoryDialog dialog(rows, owner);
    dialog.exec();
    return dialog.chosen();
}

QString StandardDialogs::chooseImageFile(QWidget *owner, const QString &startFolder, const QString &imageName)
{
    // imageName is the filter pattern, so the first filter lists only files matching it; the
    // second lists all files.
    return QFileDialog::getOpenFileName(owner, QStringLiteral("Firmware-Abbild wählen"), startFolder,
                                        QStringLiteral("Firmware-Abbild (%1);;Alle Dateien (*)").arg(imageName));
}

}  // namespace wayfolk
