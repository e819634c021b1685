#pragma once
// The "Verlauf" dialog: the readouts kept in the history, newest first, with
// logger, time, points and span; "Exportieren" hands back the chosen row.
#include "form_host.h"

#include <QDialog>

#include <optional>
#include <vector>

class QPushButton;
class QTableWidget;

namespace wayfolk {

class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    HistoryDialog(const std::vector<trk7700::form::HistoryRow> &rows, QWidget *parent = nullptr);

    QTableWidget *table() const { return table_; }
    QPushButton *exportButton() const { return export_; }
    // The row chosen for export once the dialog was accepted.
    std::optional<size_t> chosen() const;

private:
    QTableWidget *table_;
    QPushButton *export_;
};

}  // namespace wayfolk
