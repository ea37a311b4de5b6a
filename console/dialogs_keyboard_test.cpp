// The console's dialogs work from the keyboard alone: Enter is the default button, Escape
// cancels.
#include <QKeyEvent>

#include "console/start/login_dialog.h"
#include "console/start/password_prompt.h"
#include "console/testing/console_fixture.h"

namespace tolvo::console {
namespace {

void Press(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

class KeyboardTest : public ConsoleFixture {};

TEST_F(KeyboardTest, EnterInThePromptIsOkAndEscapeCancels) {
    for (const auto& [key, typed, accepted] :
         {std::tuple{Qt::Key_Return, "Secret", true}, std::tuple{Qt::Key_Enter, "secret", true},
          std::tuple{Qt::Key_Escape, "Secret", false}}) {
        FrmSecurity prompt(
            boxes_, [](const QString& text) { return text == "secret" || text == "Secret"; },
            nullptr);
        prompt.show();
        auto* box = Child<QLineEdit>(prompt, "txtPwd");
        box->setText(typed);
        Press(box, key);
        EXPECT_EQ(prompt.result() == QDialog::Accepted, accepted) << key;
        EXPECT_EQ(prompt.Accepted().isEmpty(), !accepted) << key;
        EXPECT_FALSE(prompt.isVisible());
    }
}

TEST_F(KeyboardTest, EnterInEitherLoginBoxIsOk) {
    for (const char* box : {"txtPwdPre", "txtCPwdPre"}) {
        FrmLogin login(install_.path(), LoginMode::CreatePassword, boxes_, HashCost::Minimum);
        login.show();
        Child<QLineEdit>(login, "txtPwdPre")->setText("Secret");
        Child<QLineEdit>(login, "txtCPwdPre")->setText("Secret");
        Press(Child<QLineEdit>(login, box), Qt::Key_Return);
        EXPECT_EQ(login.result(), QDialog::Accepted) << box;
    }
    FrmLogin login(install_.path(), LoginMode::Login, boxes_, HashCost::Minimum);
    login.show();
    Press(Child<QLineEdit>(login, "txtPwdPre"), Qt::Key_Escape);
    EXPECT_EQ(login.result(), QDialog::Rejected);
    EXPECT_FALSE(login.isVisible());
    EXPECT_TRUE(boxes_.Shown().empty());
}

}  // namespace
}  // namespace tolvo::console
