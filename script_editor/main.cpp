// Ostrel: the script editor of the tolvoSMS SMS gateway.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "common/paths.h"
#include "console/app_icons.h"
#include "console/message_boxes.h"
#include "script_editor/script_window.h"

namespace {

constexpr const char* kUsage =
    "Usage: Ostrel [--help | --version]\n"
    "The script editor of the tolvoSMS SMS gateway: writes and changes the scripts of the\n"
    "Scripts folder that keyword rules and schedules run. It takes no other arguments; the\n"
    "installation folder is the program's folder, or TOLVOSMS_HOME when that is set.\n";

// -1 to go on; otherwise the exit status.
int HandleArguments(int argc, char** argv) {
    if (argc <= 1) return -1;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("Ostrel " TOLVO_VERSION);
        return 0;
    }
    std::fprintf(stderr, "Ostrel: no arguments but --help or --version\n%s", kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int status = HandleArguments(argc, argv); status >= 0) return status;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ostrel");
    QApplication::setApplicationVersion(TOLVO_VERSION);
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
