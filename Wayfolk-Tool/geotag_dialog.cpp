/*
 * Builds the geotagging form and runs trk7700::form::runGeotag on it for the readout folder fixed
 * at construction. The form takes a photo folder, a camera time offset or a photo of the mark, and
 * whether to replace existing positions. Both buttons go through run(), which rebuilds the request
 * from the current field texts, fills the table with one row per photo and writes the count into
 * the note. "Verorten" starts disabled, and run() enables it only after a dry run that placed at
 * least one photo. Every edit of a field or toggle of the check box disables it again, so a write
 * always uses the inputs of the dry run shown.
 */
#include "geotag_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace wayfolk {
namespace {

// Converts the form layer's std::string results for display; QString::fromStdString reads them as
// UTF-8.
QString shown(const std::string &text) { return QString::fromStdString(text); }

}  // namespace

GeotagDialog::GeotagDialog(const QString &readoutFolder, QWidget *parent)
    : QDialog(parent), readoutFolder_(readoutFolder)
{
    setWindowTitle(QStringLiteral("Fotos verorten"));
    auto *form = new QFormLayout;
    photoFolder_ = new QLineEdit(this);
    photoFolder_->setObjectName(QStringLiteral("photoFolder"));
    auto *chooseFolder = new QPushButton(QStringLiteral("Durchsuchen …"), this);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(photoFolder_);
    folderRow->addWidget(chooseFolder);
    form->addRow(QStringLiteral("Fotos im Ordner:"), folderRow);
    offset_ = new QLineEdit(this);
    offset_->setObjectName(QStringLiteral("offset"));
    offset_->setPlaceholderText(QStringLiteral("z. B. +37:12, wenn die Kamera 37 min 12 s nachgeht"));
    form->addRow(QStringLiteral("Zeitversatz der Kamera:"), offset_);
    markPhoto_ = new QLineEdit(this);
    markPhoto_->setObjectName(QStringLiteral("markPhoto"));
    markPhoto_->setPlaceholderText(QStringLiteral("oder ein Foto, aufgenommen beim Drücken der Markierungstaste"));
    auto *chooseMark = new QPushButton(QStringLiteral("Foto …"), this);
    auto *markRow = new QHBoxLayout;
    markRow->addWidget(markPhoto_);
    markRow->addWidget(chooseMark);
    form->addRow(QStringLiteral("Foto der Markierung:"), markRow);
    overwrite_ = new QCheckBox(QStringLiteral("Vorhandene Positionen ersetzen"), this);
    form->addRow(QString(), overwrite_);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("geotagNote"));
    note_->setWordWrap(true);
    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("geotagTable"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Foto"), QStringLiteral("Zeit"), QStringLiteral("Position oder Grund")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    dryRun_ = new QPushButton(QStringLiteral("Probelauf"), this);
    dryRun_->setObjectName(QStringLiteral("geotagDryRun"));
    place_ = new QPushButton(QStringLiteral("Verorten"), this);
    place_->setObjectName(QStringLiteral("geotagPlace"));
    // Nothing may be written before a dry run; run() is the only place that enables this button.
    place_->setEnabled(false);
    auto *close = new QPushButton(QStringLiteral("Schließen"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(dryRun_);
    buttons->addWidget(place_);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note_);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(640, 420);

    connect(chooseFolder, &QPushButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Ordner der Fotos"), photoFolder_->text());
        if (!folder.isEmpty()) photoFolder_->setText(folder);
    });
    connect(chooseMark, &QPushButton::clicked, this, [this] {
        const QString photo = QFileDialog::getOpenFileName(this, QStringLiteral("Foto der Markierung"),
                                                           photoFolder_->text(), QStringLiteral("JPEG (*.jpg *.jpeg)"));
        if (!photo.isEmpty()) markPhoto_->setText(photo);
    });
    // setText from the two browse buttons emits textChanged as well, so a chosen folder or photo
    // also asks for a new dry run.
    for (QLineEdit *field : {photoFolder_, offset_, markPhoto_})
        connect(field, &QLineEdit::textChanged, this, &GeotagDialog::inputsChanged);
    connect(overwrite_, &QCheckBox::toggled, this, &GeotagDialog::inputsChanged);
    connect(dryRun_, &QPushButton::clicked, this, [this] { run(true); });
    connect(place_, &QPushButton::clicked, this, [this] { run(false); });
    // Closing accepts the dialog whether or not anything was written.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

trk7700::form::GeotagRequest GeotagDialog::request() const
{
    // Order: readout folder, photo folder, offset, mark photo, overwrite flag. Only the offset is
    // trimmed; both paths go as typed, and reading the offset is left to runGeotag.
    return {readoutFolder_.toStdString(), photoFolder_->text().toStdString(), offset_->text().trimmed().toStdString(),
            markPhoto_->text().toStdString(), overwrite_->isChecked()};
}

// Only disables writing; the table and note of the last run stay visible until the next run.
void GeotagDialog::inputsChanged() { place_->setEnabled(false); }

void GeotagDialog::run(bool dryRun)
{
    const trk7700::form::GeotagOutcome outcome = trk7700::form::runGeotag(request(), dryRun);
    // Cleared before the problem check, so a failed run leaves an empty table and only the problem
    // in the note.
    table_->setRowCount(0);
    if (!outcome.problem.empty()) {
        note_->setText(shown(outcome.problem));
        place_->setEnabled(false);
        return;
    }
    table_->setRowCount(static_cast<int>(outcome.rows.size()));
    for (int row = 0; row < static_cast<int>(outcome.rows.size()); ++row) {
        const auto &r = outcome.rows[static_cast<size_t>(row)];
        table_->setItem(row, 0, new QTableWidgetItem(shown(r.photo)));
        table_->setItem(row, 1, new QTableWidgetItem(shown(r.time)));
        table_->setItem(row, 2, new QTableWidgetItem(shown(r.result)));
    }
    table_->resizeColumnsToContents();
    // For example, 3 placed out of 5 rows gives "3 von 5 Fotos". When runGeotag gives an offset
    // note, it goes on its own line above.
    const QString count = QStringLiteral("%1 von %2 Fotos").arg(outcome.placed).arg(outcome.rows.size());
    QString note = outcome.offsetNote.empty() ? QString() : shown(outcome.offsetNote) + QLatin1Char('\n');
    note += dryRun ? count + QStringLiteral(" würden verortet (Probelauf: nichts wurde geschrieben).")
                   : count + QStringLiteral(" verortet; die übrigen sind unverändert.");
    note_->setText(note);
    // Only what a dry run showed is written, and only once.
    place_->setEnabled(dryRun && outcome.placed > 0);
}

}  // namespace wayfolk
