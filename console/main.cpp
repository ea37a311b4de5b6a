// TolvoSMS: the management console.
#include <QApplication>

#include "common/paths.h"
#include "console/main_window.h"
#include "console/message_boxes.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tolvo::console::DesktopMessageBoxes boxes;
    tolvo::console::FrmMain window(tolvo::InstallFolder(), boxes);
    window.show();
    return app.exec();
}
