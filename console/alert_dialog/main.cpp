// tolvoSMSAlert TITLE TEXT: the desktop dialog of an alert raised by a program without a window
// (common/alert.h). It shows one message box and ends when the operator closes it; the program
// that raised the alert never waits for it.
#include <QApplication>
#include <QMessageBox>
#include <iostream>
#include <string>
#include <vector>

#include "common/program_info.h"
#include "common/text.h"
#include "desktop/app_icons.h"

namespace {

constexpr const char* kHelp =
    "usage: tolvoSMSAlert TITLE TEXT\n"
    "       tolvoSMSAlert -h | --help | -V | --version\n"
    "\n"
    "Shows TEXT (plain text, never HTML) in a message box titled TITLE and ends when it is\n"
    "closed. The programs without a window start it for their alerts in a desktop session\n"
    "(unless TOLVOSMS_ALERTS=stderr) and never wait for it. A TITLE starting with \"-\" is\n"
    "an option; TEXT may start with anything.\n"
    "\n"
    "Exit status: 0 the box was closed, or --help or --version; 1 no desktop session; 2 a bad\n"
    "command line.\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tolvo::ProgramTexts texts{"tolvoSMSAlert", kHelp, tolvo::VersionText("tolvoSMSAlert")};
    if (const auto status = tolvo::AnswerLeadingOption(arguments, texts, std::cout, std::cerr)) {
        return *status;
    }
    if (arguments.size() != 2) {
        return tolvo::RefuseCommandLine("needs a TITLE and a TEXT", texts, std::cerr);
    }
    if (const auto status = tolvo::RefuseWithoutDesktop("tolvoSMSAlert", std::cerr)) return *status;
    // Taken before Qt sees the command line: a text such as "-style" is the alert's, not Qt's.
    // Bytes that are not UTF-8 read as Windows-1252, like every text of the system.
    const QString title = QString::fromStdString(tolvo::ToUtf8(argv[1]));
    const QString text = QString::fromStdString(tolvo::ToUtf8(argv[2]));
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    app.setWindowIcon(tolvo::console::ConsoleIcon());

    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setObjectName("frmAlert");
    // Alert texts carry file names, modem answers and message texts: never read them as HTML.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return 0;
}
