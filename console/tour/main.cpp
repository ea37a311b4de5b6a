// console_tour INSTALL_FOLDER OUTPUT_FOLDER: every window, tab, dialog and message box of the
// console as a PNG, so anyone can look at the console without clicking through it.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/engine_lock.h"
#include "console/main_window.h"
#include "console/rules/keyword_rules_page.h"
#include "console/sending/address_book_store.h"
#include "console/sending/parameter_files.h"
#include "console/start/login_dialog.h"
#include "console/start/password_prompt.h"
#include "console/start/splash.h"
#include "desktop/dialog_runner.h"
#include "desktop/message_boxes.h"
#include "desktop/testing/pictures.h"

namespace {

using namespace tolvo::console;

QString g_output;  // the tour's own run state: where the pictures go

void Save(QWidget& widget, const QString& name) {
    tour::SavePicture(widget, g_output, name);
}

// Shows each dialog, saves it and closes it.
class PictureDialogs final : public DialogRunner {
  public:
    int Run(QDialog& dialog) override {
        dialog.show();
        Save(dialog, dialog.objectName());
        dialog.reject();
        return QDialog::Rejected;
    }
};

// Shows each box as the desktop would, saves it and answers No (nothing is changed).
class PictureBoxes final : public MessageBoxes {
  public:
    BoxAnswer Show(QWidget* parent, const BoxRequest& request) override {
        QMessageBox box(parent);
        box.setWindowTitle(request.title);
        box.setTextFormat(Qt::PlainText);
        box.setText(request.text);
        box.setIcon(request.icon == BoxIcon::Error         ? QMessageBox::Critical
                    : request.icon == BoxIcon::Warning     ? QMessageBox::Warning
                    : request.icon == BoxIcon::Information ? QMessageBox::Information
                    : request.icon == BoxIcon::Question    ? QMessageBox::Question
                                                           : QMessageBox::NoIcon);
        box.setStandardButtons(request.buttons == BoxButtons::YesNo
                                   ? QMessageBox::Yes | QMessageBox::No
                                   : QMessageBox::Ok);
        box.show();
        Save(box, QString("box-%1").arg(++count_, 2, 10, QChar('0')));
        return request.buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
    }

  private:
    int count_ = 0;
};

void Press(QWidget& window, const char* button) {
    if (auto* found = window.findChild<QPushButton*>(button)) found->click();
}

void SelectFirstRow(QWidget& window, const char* list) {
    auto* tree = window.findChild<QTreeWidget*>(list);
    if (tree == nullptr || tree->topLevelItemCount() == 0) return;
    tree->setCurrentItem(tree->topLevelItem(0));
    emit tree->itemClicked(tree->topLevelItem(0), 0);
}

void Tour(const std::string& install) {
    PictureBoxes boxes;
    PictureDialogs dialogs;

    FrmSplash splash(install, boxes);
    splash.show();
    Save(splash, "frmSplash");
    splash.close();

    FrmLogin create(install, LoginMode::CreatePassword, boxes, tolvo::console::HashCost::Minimum);
    create.show();
    Save(create, "FrmLogin-create");
    create.reject();
    FrmLogin login(install, LoginMode::Login, boxes, tolvo::console::HashCost::Minimum);
    login.show();
    Save(login, "FrmLogin-login");
    login.reject();

    // A parameter and an address book, so the Command Line tab and its dialogs have rows.
    if (auto book = AddressBookStore::Open(install)) {
        for (const AddressEntry& entry : std::vector<AddressEntry>{{"ANN O'BRIEN", "+4917000001"},
                                                                   {"ЖАННА", "+4917000002"},
                                                                   {"BOB", "+4917000003"}}) {
            (void)book->Add(entry);
        }
    }
    (void)WriteParameterFile(ParameterPath(install, "PROMO"),
                             {"PROMO", "Weekly offer|\nfor everyone", "Hello, this week only!",
                              "COM1", "+4917000001,+4917000002"},
                             tolvo::Existing::Replace);

    ConsoleEnvironment environment;
    environment.installFolder = install;
    environment.boxes = &boxes;
    environment.dialogs = &dialogs;
    environment.hashCost = tolvo::console::HashCost::Minimum;
    environment.trayAvailable = false;
    // The schedules of the tour's own crontab stand-in, when it brings one.
    if (std::ifstream(install + "/crontab")) environment.crontab = install + "/crontab";
    FrmMain main(environment);
    main.Open();
    auto* tabs = main.findChild<QTabWidget*>("SSTab1");
    for (int tab = 0; tabs != nullptr && tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        Save(main, QString("frmMain-%1-%2").arg(tab).arg(tabs->tabText(tab).trimmed()));
    }

    FrmSecurity prompt(
        boxes, [](const QString&) { return false; }, &main);
    prompt.show();
    Save(prompt, "FrmSecurity");
    prompt.reject();

    tabs->setCurrentIndex(2);
    Press(main, "cmdRoutingRules");
    tabs->setCurrentIndex(5);
    if (auto* keys = main.findChild<QComboBox*>("cboKey")) {
        keys->setCurrentIndex(keys->findText("HELLO"));
        emit keys->activated(keys->currentIndex());
        Save(main, "frmMain-5-Incoming Rules-HELLO");
        keys->setCurrentIndex(0);  // "<new>": the "New  Keyword" dialog, not modal
        emit keys->activated(0);
        if (FrmAddKey* addKey = main.KeywordRules().AddKeyDialog()) {
            Save(*addKey, "FrmAddKey");
            addKey->reject();
        }
    }

    tabs->setCurrentIndex(1);
    Press(main, "cmdAdd");
    SelectFirstRow(main, "ListView1");
    Press(main, "cmdEdit");
    tabs->setCurrentIndex(3);
    Press(main, "cmdSend");  // no destination: its message
    tabs->setCurrentIndex(0);
    {
        // COM1 runs (its flag, and its lock held here): the restart question.
        std::ofstream(install + "/StartportCOM1.sch").flush();
        const tolvo::EngineLock com1 = tolvo::EngineLock::Take(install, "portCOM1");
        SelectFirstRow(main, "ListView2");
        Press(main, "cmdRun");
    }
    std::remove((install + "/StartportCOM1.sch").c_str());

    tabs->setCurrentIndex(4);
    Press(main, "cmdTagAdd");
    SelectFirstRow(main, "ListView3");
    Press(main, "cmdTagEdit");
    Press(main, "cmdAddBook");
    tabs->setCurrentIndex(6);
    if (auto* scripts = main.findChild<QComboBox*>("cboSName"); scripts && scripts->count() > 0) {
        scripts->setCurrentIndex(0);
        emit scripts->activated(0);
        Save(main, "frmMain-6-Scheduler-chosen");
        Press(main, "cmdAddSchS");  // the task editor
    }
    Press(main, "cmdEditSch");  // nothing chosen: its message

    Press(main, "cmdHelp");
    tour::Settle();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() == "frmHelp") Save(*window, "frmHelp");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: console_tour INSTALL_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    g_output = QString::fromLocal8Bit(argv[2]);
    Tour(argv[1]);
    return 0;
}
