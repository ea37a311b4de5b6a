#include "console/schedule/edit_task_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>

#include "console/schedule/scheduler_page.h"
#include "console/testing/console_fixture.h"

namespace tolvo::console {
namespace {

void Press(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

class EditTaskTest : public ConsoleFixture {
  protected:
    ScheduledTask task_ =
        NewProgramTask(install_.path(), "/opt/tools/Notify.exe", {2026, 12, 24, 14, 20, 0});
};

TEST_F(EditTaskTest, EnterSavesTheChangesAndEscapeLeavesThem) {
    for (const auto& [key, accepted] :
         {std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Enter, true},
          std::pair{Qt::Key_Escape, false}}) {
        FrmEditTask editor(task_);
        editor.show();
        EXPECT_EQ(Child<QLabel>(editor, "lblTaskName")->text(), "tolvoSMS [NOTIFY.EXE]");
        EXPECT_EQ(Child<QTimeEdit>(editor, "txtStartTime")->time(), QTime(15, 0));
        Child<QLineEdit>(editor, "txtRun")->setText(" /opt/tools/Notify2.exe ");
        Child<QTimeEdit>(editor, "txtStartTime")->setTime(QTime(7, 45));
        Press(Child<QLineEdit>(editor, "txtRun"), key);
        EXPECT_EQ(editor.result() == QDialog::Accepted, accepted) << key;
        EXPECT_FALSE(editor.isVisible());
        ScheduledTask expected = task_;
        expected.settings.applicationName = "/opt/tools/Notify2.exe";
        expected.trigger.startHour = 7;
        expected.trigger.startMinute = 45;
        EXPECT_EQ(editor.Edited(), expected);
    }
}

TEST_F(EditTaskTest, AnEmptyProgramKeepsTheEditorOpenAndSaysWhy) {
    FrmEditTask editor(task_);
    editor.show();
    Child<QLineEdit>(editor, "txtRun")->setText("   ");
    Press(Child<QLineEdit>(editor, "txtRun"), Qt::Key_Return);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(Child<QLabel>(editor, "lblError")->text(), "Enter the program to run.");
    EXPECT_TRUE(Child<QLabel>(editor, "lblError")->isVisible());
}

}  // namespace
}  // namespace tolvo::console
