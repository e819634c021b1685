// Wayfolk-Tool: the desktop tool of the TRK-7700 logger.
#include "form1.h"
#include "user_dialogs.h"

#include "system/program_runner.h"

#include <QApplication>

#include <csignal>

namespace {

// A window ended with SIGTERM ends the GPSBabel it started too, which would
// otherwise go on writing into the user's folder.
extern "C" void endWithStartedPrograms(int signal)
{
    trk7700::client::stopStartedPrograms();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

int main(int argc, char *argv[])
{
    std::signal(SIGTERM, endWithStartedPrograms);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(wayfolk::kApplicationTitle));

    const auto library = trk7700::form::makeBoundLibrary();
    wayfolk::StandardDialogs dialogs;
    wayfolk::Form1 window(*library, dialogs);
    window.show();
    return QApplication::exec();
}
