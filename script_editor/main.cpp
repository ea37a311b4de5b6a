// Ostrel: the script editor of the tolvoSMS SMS gateway.
#include <QApplication>
#include <iostream>

#include "common/paths.h"
#include "common/program_info.h"
#include "desktop/app_icons.h"
#include "desktop/message_boxes.h"
#include "script_editor/script_window.h"

namespace {

constexpr const char* kUsage =
    "usage: Ostrel [-h | --help | -V | --version]\n"
    "\n"
    "The script editor of the tolvoSMS SMS gateway: writes and changes the scripts of the\n"
    "Scripts folder that keyword rules and schedules run. It takes no other arguments; the\n"
    "installation folder is TOLVOSMS_HOME when that is set, else the folder that\n"
    "/etc/tolvoSMS/app-path names for an installed program, else the program's folder.\n";

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = tolvo::AnswerArgumentlessProgram(argc, argv, "Ostrel", kUsage)) {
        return *status;
    }
    if (const auto status = tolvo::RefuseWithoutDesktop("Ostrel", std::cerr)) return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ostrel");
    QApplication::setApplicationVersion(QString::fromUtf8(tolvo::ProjectVersion()));
    QApplication::setDesktopFileName("Ostrel");
    tolvo::console::DesktopMessageBoxes boxes;
    tolvo::script_editor::EditorEnvironment environment;
    environment.installFolder = tolvo::InstallFolder();
    environment.boxes = &boxes;
    tolvo::script_editor::FrmScriptsDetails window(std::move(environment));
    window.setWindowIcon(tolvo::console::ScriptEditorIcon());
    window.show();
    return QApplication::exec();
}
