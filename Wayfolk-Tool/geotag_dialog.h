#pragma once
// "Fotos verorten …": the dialog that places the photos of a folder on the
// track of the readout folder. A dry run fills the table first; "Verorten"
// writes only what that table showed, and any change of the inputs asks for
// a new dry run.
#include "form_geotag.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace wayfolk {

class GeotagDialog : public QDialog {
    Q_OBJECT
public:
    GeotagDialog(const QString &readoutFolder, QWidget *parent = nullptr);

    QLineEdit *photoFolder() const { return photoFolder_; }
    QLineEdit *offset() const { return offset_; }
    QLineEdit *markPhoto() const { return markPhoto_; }
    QPushButton *dryRunButton() const { return dryRun_; }
    QPushButton *placeButton() const { return place_; }
    QTableWidget *table() const { return table_; }
    QLabel *note() const { return note_; }

private:
    trk7700::form::GeotagRequest request() const;
    void run(bool dryRun);
    void inputsChanged();

    QString readoutFolder_;
    QLineEdit *photoFolder_ = nullptr, *offset_ = nullptr, *markPhoto_ = nullptr;
    QCheckBox *overwrite_ = nullptr;
    QPushButton *dryRun_ = nullptr, *place_ = nullptr;
    QTableWidget *table_ = nullptr;
    QLabel *note_ = nullptr;
};

}  // namespace wayfolk
