// TolvoSMSLog: lists, clears and prints the four logs of a port.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "common/paths.h"
#include "console/app_icons.h"
#include "console/message_boxes.h"
#include "log_viewer/log_window.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf(
                "Usage: TolvoSMSLog\nLists, clears and prints the logs of a port.\n"
                "TOLVOSMS_HOME overrides the installation folder.\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("TolvoSMSLog %s\n", TOLVO_VERSION);
            return 0;
        }
    }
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
