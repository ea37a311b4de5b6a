// TolvoSMS: the management console.
#include <QApplication>
#include <iostream>

#include "common/paths.h"
#include "common/program_info.h"
#include "console/console_app.h"
#include "desktop/message_boxes.h"

namespace {

constexpr const char* kUsage =
    "usage: TolvoSMS [-h | --help | -V | --version]\n"
    "\n"
    "The management console of the tolvoSMS SMS gateway: configures the ports, starts and\n"
    "stops their engines and shows what they do. It takes no other arguments; the\n"
    "installation folder is TOLVOSMS_HOME when that is set, else the folder that\n"
    "/etc/tolvoSMS/app-path names for an installed program, else the program's folder.\n";

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = tolvo::AnswerArgumentlessProgram(argc, argv, "TolvoSMS", kUsage)) {
        return *status;
    }
    if (const auto status = tolvo::RefuseWithoutDesktop("TolvoSMS", std::cerr)) return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName("tolvoSMS");
    QApplication::setApplicationVersion(QString::fromUtf8(tolvo::ProjectVersion()));
    // The console lives on in the tray with no window open; only Shutdown and a cancelled
    // login end it.
    QApplication::setQuitOnLastWindowClosed(false);
    tolvo::console::DesktopMessageBoxes boxes;
    tolvo::console::ConsoleEnvironment environment;
    environment.installFolder = tolvo::InstallFolder();
    environment.boxes = &boxes;
    tolvo::console::StartUp startUp(environment);
    QObject::connect(
        &startUp, &tolvo::console::StartUp::Ended, &app, [] { QApplication::exit(0); },
        Qt::QueuedConnection);
    startUp.Begin();
    return QApplication::exec();
}
