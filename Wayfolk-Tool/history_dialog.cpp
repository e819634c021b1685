/*
 * Fills a read-only table with one row per history entry, in the order of the vector, with the
 * entry's name as tool tip on each cell. Exportieren or a double-click accepts the dialog, and
 * Schließen rejects it. The Export button is enabled only while a row is selected. chosen() then
 * turns the selected table row back into an index into the same vector; this holds because rows
 * are added in vector order and sorting is never turned on.
 */
#include "history_dialog.h"

#include "user_dialogs.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace wayfolk {

HistoryDialog::HistoryDialog(const std::vector<trk7700::form::HistoryRow> &rows, QWidget *parent)
    : QDialog(parent), table_(new QTableWidget(static_cast<int>(rows.size()), 4, this))
{
    setObjectName(QStringLiteral("historyDialog"));
    setWindowTitle(QStringLiteral("Verlauf – %1").arg(QString::fromUtf8(kApplicationTitle)));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Gesicherte Auslesungen, die neueste zuerst. Die gewählte wird mit "
                                                "eigenem Namen in den Zielordner exportiert."),
                                 this));
    table_->setObjectName(QStringLiteral("historyTable"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Logger"), QStringLiteral("Ausgelesen"), QStringLiteral("Punkte"), QStringLiteral("Zeitraum")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto &row = rows[static_cast<size_t>(r)];
        int column = 0;
        // Same order as the header labels: logger, time, points, span.
        for (const std::string *cell : {&row.logger, &row.time, &row.points, &row.span}) {
            auto *item = new QTableWidgetItem(QString::fromStdString(*cell));
            item->setToolTip(QString::fromStdString(row.name));
            table_->setItem(r, column++, item);
        }
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_);

    auto *buttons = new QDialogButtonBox(this);
    export_ = buttons->addButton(QStringLiteral("Exportieren"), QDialogButtonBox::AcceptRole);
    export_->setObjectName(QStringLiteral("historyExport"));
    buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(table_, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    // Exporting needs a row.
    const auto follow = [this] { export_->setEnabled(!table_->selectedItems().isEmpty()); };
    connect(table_, &QTableWidget::itemSelectionChanged, this, follow);
    // The newest row is preselected so Export works at once. With no rows nothing is selected, and
    // the explicit follow() call below disables Export, since no selection change is signalled.
    if (!rows.empty()) table_->selectRow(0);
    follow();
    resize(640, 360);
}

std::optional<size_t> HistoryDialog::chosen() const
{
    // A rejected dialog gives none even with a row selected; single selection leaves at most one
    // row below.
    if (result() != QDialog::Accepted) return std::nullopt;
    const auto selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return std::nullopt;
    return static_cast<size_t>(selected.first().row());
}

}  // namespace wayfolk
