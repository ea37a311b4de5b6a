// ostrel_tour INSTALL_FOLDER OUTPUT_FOLDER: the script editor's window, each tab and the box
// of a syntax check as PNGs, so anyone can look at it without clicking through it.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "desktop/app_icons.h"
#include "desktop/message_boxes.h"
#include "desktop/testing/pictures.h"
#include "script_editor/script_window.h"

namespace {

using namespace tolvo::console;

QString g_output;  // the tour's own run state: where the pictures go

void Save(QWidget& widget, const QString& name) {
    tour::SavePicture(widget, g_output, name);
}

// Each box as a person sees it, then closed.
class PictureBoxes final : public MessageBoxes {
  public:
    BoxAnswer Show(QWidget* parent, const BoxRequest& request) override {
        QMessageBox box(
            request.icon == BoxIcon::Information ? QMessageBox::Information : QMessageBox::Warning,
            request.title, request.text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.show();
        Save(box, QStringLiteral("Ostrel_box_%1").arg(++count_));
        return BoxAnswer::Ok;
    }

  private:
    int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "Usage: ostrel_tour INSTALL_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    g_output = QString::fromLocal8Bit(argv[2]);
    PictureBoxes boxes;
    tolvo::script_editor::EditorEnvironment environment{argv[1], &boxes, {}, 10000};
    tolvo::script_editor::FrmScriptsDetails window(std::move(environment));
    window.setWindowIcon(ScriptEditorIcon());
    window.show();

    window.findChild<QLineEdit*>("txtSName")->setText("welcome");
    window.findChild<QComboBox*>("cboSTypeNew")->setCurrentIndex(1);
    window.findChild<QPlainTextEdit*>("txtNew")->setPlainText(
        "// Answers a keyword rule: port, sender, then the words.\n"
        "const [port, sender, ...words] = process.argv.slice(2);\n"
        "if (words.length === 0) {\n\tconsole.log('no words from ' + sender);\n}\n");
    Save(window, "FrmScriptsDetails_New_Script");
    window.findChild<QPushButton*>("cmdCheck1")->click();

    auto* tabs = window.findChild<QTabWidget*>("SSTab1");
    tabs->setCurrentIndex(1);
    auto* names = window.findChild<QComboBox*>("cboSName");
    const int index = names->findText("hello");
    if (index >= 0) {
        names->setCurrentIndex(index);
        emit names->activated(index);
    }
    Save(window, "FrmScriptsDetails_Edit_Script");
    window.findChild<QPushButton*>("cmdCheck")->click();
    return 0;
}
