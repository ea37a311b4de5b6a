// tolvoSMSAlert TITLE TEXT: the desktop dialog of an alert raised by a program without a window
// (common/alert.h). It shows one message box and ends when the operator closes it; the program
// that raised the alert never waits for it.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <string>

#include "common/text.h"
#include "console/app_icons.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tolvoSMSAlert TITLE TEXT\n", stderr);
        return 2;
    }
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
