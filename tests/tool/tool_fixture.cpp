/*
 * Implements the shared fixtures of the tool tests. Library bindings are built once for the
 * process. A Sandbox points HOME, XDG_DATA_HOME, TRK7700_PORT_DIR and the current directory into a
 * temporary folder and restores them in its destructor. A ToolWindow owns the form, routes its
 * dialogs to the recorder, and drives it by mouse or command, then waits until no command runs.
 * Free helpers read a simulated logger's recorded wire events and check the enabled states and
 * label colours that tell a connected window from a disconnected one.
 */
#include "tool_fixture.h"

#include "picture_button.h"
#include "status_line.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

namespace wayfolk::testing {

trk7700::client::LibraryBinding &library()
{
    // Built on the first call; every later call returns this same binding.
    static trk7700::client::LibraryBinding binding;
    return binding;
}

trk7700::client::LibraryBinding &quickClockLibrary()
{
    // A second, separate binding to the named library, also built once; a test uses it by handing
    // it to the ToolWindow constructor.
    static trk7700::client::LibraryBinding binding("libTRK7700_quick_clock.so");
    return binding;
}

// The earlier values are taken before anything changes so the destructor can put them back.
// qgetenv gives a null array for an unset variable, which the destructor tells apart from an empty
// value.
Sandbox::Sandbox()
    : savedCurrent_(QDir::currentPath()), savedHome_(qgetenv("HOME")), savedDataHome_(qgetenv("XDG_DATA_HOME"))
{
    // The folders must exist before the variables point at them and before setCurrent, which fails
    // on a missing folder.
    for (const QString &folder : {home(), work(), ports()}) QDir().mkpath(folder);
    qputenv("HOME", QFile::encodeName(home()));
    // The window keeps its readouts in the history under here, not in the user's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home() + QStringLiteral("/.local/share")));
    // startLogger hands this same folder to each simulated logger as its port directory.
    qputenv("TRK7700_PORT_DIR", QFile::encodeName(ports()));
    QDir::setCurrent(work());
}

Sandbox::~Sandbox()
{
    // The current directory is left first, while the temporary folder still exists; dir_ is
    // destroyed only after this body runs.
    QDir::setCurrent(savedCurrent_);
    qputenv("HOME", savedHome_);
    // A null saved value means the variable was unset before, so it is removed rather than set to
    // an empty string.
    if (savedDataHome_.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedDataHome_);
    qunsetenv("TRK7700_PORT_DIR");
}

std::unique_ptr<trk7700::sim::SimulatedLogger> Sandbox::startLogger(int comNumber, bool sendBanner) const
{
    trk7700::sim::SimulatedLogger::Options options;
    options.portDirectory = QFile::encodeName(ports()).toStdString();
    options.comNumber = comNumber;
    options.sendBanner = sendBanner;
    auto logger = std::make_unique<trk7700::sim::SimulatedLogger>(options);
    // The logger is started before it is returned; the caller owns it through the pointer.
    logger->start();
    return logger;
}

// bound_ is declared before form_, so it is built first and destroyed after the form that was
// given *bound_.
ToolWindow::ToolWindow(trk7700::client::LibraryBinding &binding)
    : bound_(std::make_unique<trk7700::form::BoundLibrary>(binding)), form_(std::make_unique<Form1>(*bound_, dialogs))
{
    // The program-end hook only counts its calls, so tests can check how often the window asked to
    // end the program.
    form_->setProgramEnd([this] { ++programEnds; });
    form_->show();
}

// bound_ stays empty here; the caller's library must outlive this window.
ToolWindow::ToolWindow(trk7700::form::FormLibrary &library) : form_(std::make_unique<Form1>(library, dialogs))
{
    form_->setProgramEnd([this] { ++programEnds; });
    form_->show();
}

ToolWindow::~ToolWindow()
{
    // A window that is still shown is closed and waited for before form_ is destroyed; a hidden
    // one is left as it is.
    if (form_->isVisible()) close();
}

bool ToolWindow::waitForIdle(int timeoutMs)
{
    // qWaitFor keeps processing events while it polls, so the running command can finish; it gives
    // false if a command still runs after timeoutMs.
    return QTest::qWaitFor([this] { return !form_->commandRunning(); }, timeoutMs);
}

void ToolWindow::click(PictureButton *picture, Qt::MouseButton button)
{
    // The events go to the caption widget rather than the PictureButton itself, as a separate
    // press and release.
    QWidget *caption = picture->caption();
    QTest::mousePress(caption, button);
    QTest::mouseRelease(caption, button);
    waitForIdle();
}

void ToolWindow::run(QPushButton *command)
{
    form_->runCommand(command);
    waitForIdle();
}

// COM 3, for example, is index 2.
void ToolWindow::selectPort(int comNumber) { form_->Combo1->setCurrentIndex(comNumber - 1); }

bool ToolWindow::close(int timeoutMs)
{
    form_->close();
    return QTest::qWaitFor([this] { return !form_->isVisible(); }, timeoutMs);
}

std::vector<int> commandCodes(const trk7700::sim::SimulatedLogger &logger)
{
    std::vector<int> codes;
    // Events without bytes are skipped; only the first byte of each command frame is kept.
    for (const auto &event : logger.events())
        if (event.kind == trk7700::sim::WireEvent::Kind::command && !event.bytes.empty())
            codes.push_back(event.bytes[0]);
    return codes;
}

int exitRequests(const trk7700::sim::SimulatedLogger &logger)
{
    int count = 0;
    // The bool comparison adds 1 for each exit request.
    for (const auto &event : logger.events()) count += event.kind == trk7700::sim::WireEvent::Kind::exitRequest;
    return count;
}

QColor textColour(const QLabel *label) { return label->palette().color(QPalette::WindowText); }

namespace {
const QColor kGrey(128, 128, 128);
}

void verifyConnected(ToolWindow &window)
{
    QVERIFY(!window->Command1->isEnabled());
    QVERIFY(!window->Command11->isEnabled());
    for (QPushButton *command : {window->Command5, window->Command13, window->Command4, window->Command8})
        QVERIFY2(command->isEnabled(), qPrintable(command->objectName()));
    // Connected: Label34 and Label35 are grey and the other three labels use the application's
    // text colour; verifyNotConnectedAnyMore expects the reverse.
    for (QLabel *label : {window->Label34, window->Label35}) QCOMPARE(textColour(label), kGrey);
    for (QLabel *label : {window->Label31, window->Label33, window->Label36})
        QCOMPARE(textColour(label), QApplication::palette().color(QPalette::WindowText));
}

void verifyNotConnectedAnyMore(ToolWindow &window)
{
    QVERIFY(!window->connected());
    QVERIFY(window->Command1->isEnabled());
    QVERIFY(window->Command11->isEnabled());
    for (QPushButton *command : {window->Command5, window->Command13, window->Command4, window->Command8})
        QVERIFY2(!command->isEnabled(), qPrintable(command->objectName()));
    for (QLabel *label : {window->Label31, window->Label33, window->Label36}) QCOMPARE(textColour(label), kGrey);
    for (QLabel *label : {window->Label34, window->Label35})
        QCOMPARE(textColour(label), QApplication::palette().color(QPalette::WindowText));
    QCOMPARE(window->Label19->text(), QStringLiteral("Com Port wählen:"));
    // On failure the actual status text is printed.
    QVERIFY2(window->statusLine()->text().contains(QStringLiteral("Die Verbindung zum Logger ist getrennt.")),
             qPrintable(window->statusLine()->text()));
}

}  // namespace wayfolk::testing
