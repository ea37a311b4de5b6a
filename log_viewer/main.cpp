// TolvoSMSLog: lists, clears and prints the four logs of a port.
#include <QApplication>
#include <iostream>

#include "common/paths.h"
#include "common/program_info.h"
#include "desktop/app_icons.h"
#include "desktop/message_boxes.h"
#include "log_viewer/log_window.h"

namespace {

constexpr const char* kUsage =
    "usage: TolvoSMSLog [-h | --help | -V | --version]\n"
    "\n"
    "Lists, clears and prints the logs of a port. It takes no other arguments.\n"
    "TOLVOSMS_HOME overrides the installation folder.\n";

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = tolvo::AnswerArgumentlessProgram(argc, argv, "TolvoSMSLog", kUsage)) {
        return *status;
    }
    if (const auto status = tolvo::RefuseWithoutDesktop("TolvoSMSLog", std::cerr)) return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName("TolvoSMSLog");
    QApplication::setDesktopFileName("TolvoSMSLog");
    QApplication::setWindowIcon(tolvo::console::LogViewerIcon());
    tolvo::console::DesktopMessageBoxes boxes;
    tolvo::log_viewer::FrmLog window({tolvo::InstallFolder(), &boxes, {}, {}});
    window.show();
    window.Start();
    return QApplication::exec();
}
