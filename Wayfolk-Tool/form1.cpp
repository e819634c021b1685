/*
 * Connects the window's controls to the form model in both directions: clicks and edits go to the
 * model, and the model's view is drawn back into the controls. The constructor builds the controls
 * and creates the model with the executor and this window as its host. It then wires the command
 * buttons, picture buttons and edit signals, and finally loads and draws. Each command button runs
 * an action kept in commandActions_, by default the model's press of its command, and picture
 * buttons reuse that action through runCommand. The drawing_ flag is set while draw writes into
 * the controls, so the signals those writes raise are not sent back to the model. As FormHost, the
 * window shows the model's messages and choices through UserDialogs, opens pages with an external
 * program, and closes only after closeWindow has allowed it.
 */
#include "form1.h"

#include "geotag_dialog.h"
#include "picture_button.h"
#include "qt_executor.h"
#include "status_line.h"
#include "user_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QProcess>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QUrl>

#include <cstdlib>

namespace wayfolk {

using trk7700::form::CheckState;
using trk7700::form::Command;
using trk7700::form::ExportOption;

namespace {

// Converts between the model's std::string text and Qt's QString; fromStdString and toStdString
// both treat the bytes as UTF-8.
QString shown(const std::string &text) { return QString::fromStdString(text); }
std::string entered(const QString &text) { return text.toStdString(); }

// The unchecked case breaks to the final return, so that value, like any value outside the enum,
// yields Qt::Unchecked.
Qt::CheckState qtState(CheckState state)
{
    switch (state) {
    case CheckState::checked: return Qt::Checked;
    case CheckState::grey: return Qt::PartiallyChecked;
    case CheckState::unchecked: break;
    }
    return Qt::Unchecked;
}

// The inverse of qtState; the draw and forward paths use the pair so grey and PartiallyChecked
// stay matched in both directions.
CheckState modelState(Qt::CheckState state)
{
    switch (state) {
    case Qt::Checked: return CheckState::checked;
    case Qt::PartiallyChecked: return CheckState::grey;
    case Qt::Unchecked: break;
    }
    return CheckState::unchecked;
}

// Setting text only when it differs keeps the cursor of a field the user is typing in: draw runs
// after each forwarded edit, and setText would otherwise move the cursor to the end.
void setTextIfChanged(QLineEdit *field, const std::string &text)
{
    if (field->text() != shown(text)) field->setText(shown(text));
}

}  // namespace

// Members are initialised in declaration order, so places_ and executor_ exist before the model
// takes references to them; the executor is a child of the window and is deleted with it.
Form1::Form1(trk7700::form::FormLibrary &library, UserDialogs &dialogs, QWidget *parent)
    : QWidget(parent), dialogs_(dialogs), places_(trk7700::form::systemPlaces(WAYFOLK_TOOL_DATA_DIR)),
      executor_(new QtExecutor(this))
{
    // buildControls must run first, because every later step uses the control pointers it sets.
    buildControls();
    // model_ stays null until make_unique returns, which is why draw checks it before reading the
    // view.
    model_ = std::make_unique<trk7700::form::FormModel>(library, *executor_, *this, places_);
    connectPictureButtons();
    bindCommands();
    forwardEdits();
    // Loading comes after all signals are forwarded, and draw afterwards shows the loaded ports
    // and options.
    model_->load();
    draw();
}

Form1::~Form1()
{
    // The application outlives the window: its focus changes must no longer reach the model.
    disconnect(focusConnection_);
}

// The command buttons, each with the model's command it stands for.
QPushButton *Form1::buttonOf(Command command) const
{
    switch (command) {
    case Command::connect: return Command1;
    case Command::autoConnect: return Command11;
    case Command::exitDumpMode: return Command3;
    case Command::deviceInformation: return Command2;
    case Command::readSettings: return Command10;
    case Command::upgradeFirmware: return Command6;
    case Command::readImageVersion: return Command7;
    case Command::readLibraryVersion: return Command9;
    case Command::readGpsTime: return Command12;
    case Command::chooseFolder: return Command13;
    case Command::readout: return Command5;
    case Command::convert: return Command14;
    case Command::erase: return Command4;
    case Command::storeSettings: return Command8;
    }
    // draw and bindCommands use the result without a check, so each command below kCommandCount
    // needs a case above.
    return nullptr;
}

void Form1::setCommandAction(QPushButton *button, std::function<void()> action)
{
    // The click connection is made only when a button gets its first action; later calls only
    // replace the stored action, so one click never runs two actions.
    if (!commandActions_.contains(button))
        connect(button, &QPushButton::clicked, this, [this, button] { runCommand(button); });
    commandActions_.insert(button, std::move(action));
}

void Form1::runCommand(QPushButton *button)
{
    // value returns an empty function for a button that never got an action, and the check skips
    // it.
    const auto action = commandActions_.value(button);
    if (action) action();
}

void Form1::bindCommands()
{
    // Each index below kCommandCount is cast to a Command, so each of those commands gets its
    // button bound to the model's press.
    for (int i = 0; i < trk7700::form::kCommandCount; ++i) {
        const auto command = static_cast<Command>(i);
        setCommandAction(buttonOf(command), [this, command] { model_->press(command); });
    }
    connect(mapButton_, &QPushButton::clicked, this, [this] { model_->openMapPage(); });
    connect(geotagButton_, &QPushButton::clicked, this, [this] {
        // The dialog starts from the folder the view shows now and runs modally; nothing from it
        // is passed to the model.
        GeotagDialog dialog(shown(model_->view().folder), this);
        dialog.exec();
    });
    connect(historyButton_, &QPushButton::clicked, this, [this] { model_->showHistory(); });
}

// Picture button and the command button it covers. Whether a click needs
// that button enabled is the model's rule; the button drawn enabled says whether it is.
void Form1::connectPictureButtons()
{
    const struct {
        PictureButton *picture;
        Command command;
    } family[] = {
        {Picture7, Command::connect}, {Picture8, Command::autoConnect},  {Picture6, Command::readout},
        {Picture9, Command::erase},   {Picture5, Command::chooseFolder}, {Picture2, Command::storeSettings},
    };
    for (const auto &member : family) {
        QPushButton *covered = buttonOf(member.command);
        // cover ties the picture to its command button; the focus handler below reads that button
        // back through covered().
        member.picture->cover(covered);
        connect(member.picture, &PictureButton::clicked, this, [this, covered, command = member.command] {
            // For commands where the model requires it, a click is dropped while the covered
            // button is disabled, so the picture cannot get round the enabled state that draw
            // sets.
            if (trk7700::form::pictureActsOnlyWhenEnabled(command) && !covered->isEnabled()) return;
            runCommand(covered);
        });
    }
    // A covered button with the keyboard focus shows it on its picture; the
    // maintenance buttons under the photo are named in the status line.
    focusConnection_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *before, QWidget *now) {
        // Repaints the caption of each picture whose covered button lost or gained the focus, so
        // both the old and the new focus are shown.
        for (PictureButton *picture : pictureButtons_)
            if (picture->covered() == before || picture->covered() == now) picture->caption()->update();
        const QPushButton *underPhoto[] = {Command3, Command6, Command7, Command9, Command12};
        // qobject_cast yields null when now is null or not a push button, and that case counts as
        // no hidden button.
        const auto *focused = qobject_cast<QPushButton *>(now);
        const bool hidden = focused != nullptr &&
                            std::find(std::begin(underPhoto), std::end(underPhoto), focused) != std::end(underPhoto);
        // The model gets the focused button's text for one of the five, and nullopt for any other
        // focus.
        model_->focusHiddenButton(hidden ? std::optional<std::string>(entered(focused->text())) : std::nullopt);
    });
}

void Form1::forwardEdits()
{
    // Each handler checks drawing_: draw sets these controls from the view, and forwarding those
    // changes would send the model its own values back.
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!drawing_) model_->selectPort(index);
    });
    connect(Text1, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!drawing_) model_->editFolder(entered(text));
    });
    const std::pair<QCheckBox *, ExportOption> options[] = {{Check2, ExportOption::kml},
                                                            {Check3, ExportOption::plt},
                                                            {Check4, ExportOption::gpx},
                                                            {Check7, ExportOption::dateInName},
                                                            {Check8, ExportOption::perMark}};
    for (const auto &[box, which] : options)
        connect(box, &QCheckBox::stateChanged, this, [this, box, which = which] {
            if (!drawing_) model_->setExportOption(which, modelState(box->checkState()));
        });
    // Both radio buttons share one handler that sends the pair of states, so each toggled signal
    // reports the whole selection.
    for (QRadioButton *option : {Option4, Option5})
        connect(option, &QRadioButton::toggled, this, [this] {
            if (!drawing_) model_->setLogSelection(Option4->isChecked(), Option5->isChecked());
        });
    connect(Text2, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!drawing_) model_->editTimeInterval(entered(text));
    });
    connect(Text3, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!drawing_) model_->editDistanceInterval(entered(text));
    });
    connect(Text4, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!drawing_) model_->editMinSpeed(entered(text));
    });
    connect(Check9, &QCheckBox::toggled, this, [this](bool on) {
        if (!drawing_) model_->setVibration(on);
    });
    connect(Check1, &QCheckBox::toggled, this, [this](bool on) {
        if (!drawing_) model_->setTag(on);
    });
}

void Form1::setOffered(QLabel *label, bool offered)
{
    // The palette is copied and only WindowText changed: an offered caption takes the
    // application's text colour, one not offered a fixed grey.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     offered ? QApplication::palette().color(QPalette::WindowText) : QColor(128, 128, 128));
    label->setPalette(palette);
}

void Form1::draw()
{
    if (!model_) return;
    const trk7700::form::FormView &view = model_->view();
    // drawing_ stays true until the end of draw, so every setter below runs without forwarding.
    drawing_ = true;
    for (int i = 0; i < trk7700::form::kCommandCount; ++i) {
        const auto command = static_cast<Command>(i);
        buttonOf(command)->setEnabled(view.isEnabled(command));
    }
    setOffered(Label34, view.connectOffered);
    setOffered(Label35, view.autoConnectOffered);
    setOffered(Label33, view.readoutOffered);
    setOffered(Label36, view.eraseOffered);
    setOffered(Label31, view.storeOffered);
    setOffered(Label32, view.browseOffered);
    if (view.busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();

    // The combo is rebuilt only when the number of ports changes; setCurrentIndex then selects the
    // view's port either way.
    if (Combo1->count() != static_cast<int>(view.ports.size())) {
        Combo1->clear();
        for (const std::string &port : view.ports) Combo1->addItem(shown(port));
    }
    Combo1->setCurrentIndex(view.selectedPort);
    setTextIfChanged(Text1, view.folder);
    // The boxes are in the same order as the options paired with them in forwardEdits.
    QCheckBox *const options[] = {Check2, Check3, Check4, Check7, Check8};
    for (int i = 0; i < trk7700::form::kExportOptionCount; ++i) {
        const Qt::CheckState state = qtState(view.exportOptions[i]);
        // Grey is accepted from the options file, though the user cannot produce it.
        options[i]->setTristate(state == Qt::PartiallyChecked);
        options[i]->setCheckState(state);
    }

    Label19->setText(shown(view.portCaption));
    Label16->setText(shown(view.serialNumber));
    Label15->setText(shown(view.firmwareVersion));
    Label17->setText(shown(view.imageVersion));
    Label20->setText(shown(view.gpsTime));
    Label29->setText(shown(view.dateStamp));

    Option4->setChecked(view.logByTime);
    Option5->setChecked(view.logByDistance);
    // Once an auto-exclusive radio button is checked, Qt does not let the group become empty, so
    // exclusivity is switched off around the two unchecks and back on afterwards.
    if (!view.logByTime && !view.logByDistance) {
        // Neither selected, as before the first read-back.
        Option4->setAutoExclusive(false);
        Option5->setAutoExclusive(false);
        Option4->setChecked(false);
        Option5->setChecked(false);
        Option4->setAutoExclusive(true);
        Option5->setAutoExclusive(true);
    }
    setTextIfChanged(Text2, view.timeText);
    setTextIfChanged(Text3, view.distanceText);
    setTextIfChanged(Text4, view.minSpeedText);
    Text2->setToolTip(shown(view.timeTip));
    Text3->setToolTip(shown(view.distanceTip));
    Text4->setToolTip(shown(view.minSpeedTip));
    Check9->setChecked(view.vibration);
    Check1->setChecked(view.tag);

    statusLine_->setText(shown(view.status));
    statusLine_->setNote(shown(view.note));
    // The map button is enabled only when the view names a map page, and its tooltip shows that
    // page.
    mapButton_->setEnabled(!view.mapPage.empty());
    historyButton_->setEnabled(view.historyOffered);
    mapButton_->setToolTip(shown(view.mapPage));
    geotagButton_->setEnabled(!view.busy);
    // Each bar state selects one StatusLine call; only the percent state passes the view's percent
    // and bar text.
    switch (view.bar) {
    case trk7700::form::Bar::hidden: statusLine_->setProgress(-1); break;
    case trk7700::form::Bar::busy: statusLine_->setBusy(); break;
    case trk7700::form::Bar::percent: statusLine_->setProgress(view.percent, shown(view.barText)); break;
    }
    drawing_ = false;
}

void Form1::viewChanged() { draw(); }

void Form1::message(const trk7700::form::Message &message)
{
    // Both kinds show fullText of the message; the notice flag only chooses which dialog shows it.
    if (message.notice)
        dialogs_.notice(this, shown(trk7700::form::fullText(message)));
    else
        dialogs_.message(this, shown(trk7700::form::fullText(message)));
}

Answer Form1::ask(const trk7700::form::Message &question, Answer defaultAnswer)
{
    return dialogs_.ask(this, shown(trk7700::form::fullText(question)), defaultAnswer);
}

std::optional<std::string> Form1::chooseFolder(const std::string &startFolder)
{
    // decodeName and encodeName convert between the model's 8-bit path and QString with the local
    // file-name encoding; an empty choice is a cancel and becomes nullopt.
    const QString chosen = dialogs_.chooseFolder(this, QFile::decodeName(startFolder.c_str()));
    if (chosen.isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen).toStdString();
}

// The opener ends once the browser has the page (or, for some browsers, once
// the browser ends): a failure to start it or an unsuccessful end is told then.
std::optional<size_t> Form1::chooseHistoryEntry(const std::vector<trk7700::form::HistoryRow> &rows)
{
    return dialogs_.chooseHistoryEntry(this, rows);
}

std::optional<std::string> Form1::chooseImageFile(const std::string &startFolder, const std::string &imageName)
{
    const QString chosen =
        dialogs_.chooseImageFile(this, QFile::decodeName(startFolder.c_str()), QString::fromStdString(imageName));
    if (chosen.isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen).toStdString();
}

bool Form1::openUrl(const std::string &path)
{
    // The process is a child of the window and is scheduled for deletion by deleteLater whether it
    // fails to start, fails or ends normally.
    auto *opener = new QProcess(this);
    opener->setProgram(pageOpener_);
    // The local path is passed to the opener as a file URL.
    opener->setArguments({QUrl::fromLocalFile(QFile::decodeName(path.c_str())).toString()});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    // The model hears of a failed page only while the window is not closing; once closeWindow has
    // set mayClose_, the failure is dropped.
    const auto notOpened = [this, opener, path] {
        opener->deleteLater();
        if (!mayClose_) model_->mapPageNotOpened(path);
    };
    connect(opener, &QProcess::finished, this, [opener, notOpened](int exitCode, QProcess::ExitStatus status) {
        if (exitCode != 0 || status != QProcess::NormalExit)
            notOpened();
        else
            opener->deleteLater();
    });
    opener->start();
    // waitForStarted blocks until the opener starts or fails; a failed start returns false to the
    // model at once, while a failure learnt later comes through notOpened.
    if (!opener->waitForStarted()) {
        opener->deleteLater();
        return false;
    }
    return true;
}

void Form1::closeWindow()
{
    // Setting mayClose_ lets the next closeEvent accept, and queuing close makes it run after the
    // model's current call has returned.
    mayClose_ = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// The user chose to stop a readout on closing: the library call cannot be
// interrupted, so the program ends here.
void Form1::endProgram()
{
    // _Exit ends the process at once, without destructors or atexit handlers; a function set with
    // setProgramEnd replaces it.
    if (programEnd_)
        programEnd_();
    else
        std::_Exit(EXIT_SUCCESS);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Only a close that follows closeWindow is accepted; any other is refused and handed to the
    // model as a request.
    if (mayClose_) {
        // A notice still open goes with the window.
        for (QMessageBox *box : findChildren<QMessageBox *>()) box->close();
        event->accept();
        return;
    }
    event->ignore();
    model_->requestClose();
}

}  // namespace wayfolk
