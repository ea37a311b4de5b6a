#include "console/console_app.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>

#include "common/atomic_file.h"
#include "common/engine_lock.h"
#include "common/port_files.h"
#include "console/main_window.h"
#include "console/start/security_settings.h"
#include "console/testing/console_fixture.h"

namespace tolvo::console {
namespace {

// Runs the event loop until `done` or 20 s have passed.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

class StartUpTest : public ConsoleFixture {
  protected:
    // Runs start-up to its end: the main window shown, or the console ended.
    void RunStartUp() {
        startUp_ = std::make_unique<StartUp>(environment_);
        startUp_->SetSplashInterval(1);
        QObject::connect(startUp_.get(), &StartUp::MainWindowShown, [this] { shown_ = true; });
        QObject::connect(startUp_.get(), &StartUp::Ended, [this] { ended_ = true; });
        startUp_->Begin();
        ASSERT_TRUE(WaitFor([this] { return shown_ || ended_; }));
    }

    std::unique_ptr<StartUp> startUp_;
    bool shown_ = false;
    bool ended_ = false;
};

// What a login step saw of the dialog.
struct LoginView {
    QString frame;
    bool confirmShown = false;
};

ScriptedDialogs::Step Look(LoginView& view, ScriptedDialogs::Step then) {
    return [&view, then](QDialog& dialog) {
        view.frame = Child<QGroupBox>(dialog, "Frame10")->title();
        view.confirmShown = !Child<QLineEdit>(dialog, "txtCPwdPre")->isHidden();
        then(dialog);
    };
}

void Press(QDialog& dialog, const QString& password, const QString& confirmation = {}) {
    TypeAndPress(dialog, {{"txtPwdPre", password}, {"txtCPwdPre", confirmation}}, "cmdOKPre");
}

TEST_F(StartUpTest, FirstStartCreatesThePasswordThenOpensTheMainWindow) {
    LoginView view;
    dialogs_.Then(Look(view, [](QDialog& dialog) {
        Press(dialog, "");
        Press(dialog, "Secret");
        Press(dialog, "Secret", "SECRET");  // the two boxes must agree as typed
        Press(dialog, " Secret ", "Secret");
    }));
    RunStartUp();
    EXPECT_TRUE(shown_);
    EXPECT_EQ(view.frame, "Create Password");
    EXPECT_TRUE(view.confirmShown);
    EXPECT_EQ(BoxTexts(),
              (std::vector<QString>{"Enter Password!", "Confirm Password!", "Password mismatch!"}));
    for (const BoxRequest& box : boxes_.Shown()) {
        EXPECT_EQ(box.icon, BoxIcon::Error);
        EXPECT_EQ(box.title, "tolvoSMS");
    }
    const Result<std::string> hash = LoadPassword(install_.path());
    ASSERT_TRUE(hash.ok());
    EXPECT_TRUE(PasswordMatches(*hash, "secret"));
    ASSERT_NE(startUp_->MainWindow(), nullptr);
    EXPECT_TRUE(startUp_->MainWindow()->isVisible());
}

TEST_F(StartUpTest, OnlySSmsZeroSkipsTheLogin) {
    for (const char* ssms : {"0", "1", "", "yes"}) {
        SCOPED_TRACE(ssms);
        WriteSecurity("Secret", ssms, "");
        LoginView view;
        dialogs_ = ScriptedDialogs();
        dialogs_.Then(Look(view, [](QDialog& dialog) { dialog.reject(); }));
        shown_ = ended_ = false;
        RunStartUp();
        if (std::string(ssms) == "0") {
            EXPECT_TRUE(shown_);
            EXPECT_TRUE(dialogs_.Shown().empty());
        } else {
            // Cancelling the login ends the console.
            EXPECT_TRUE(ended_);
            EXPECT_EQ(dialogs_.Shown(), std::vector<std::string>{"FrmLogin"});
            EXPECT_EQ(view.frame, "Login");
            EXPECT_FALSE(view.confirmShown);
        }
    }
}

TEST_F(StartUpTest, TheLoginTakesThePasswordInAnyCaseWithBlanksAndAsksAgainWhenWrong) {
    WriteSecurity("MiXed", "1", "");
    bool stayedOpen = false;
    dialogs_.Then([&](QDialog& dialog) {
        Press(dialog, "mixd");
        stayedOpen = dialog.result() != QDialog::Accepted;
        Press(dialog, "  mixed  ");
    });
    RunStartUp();
    EXPECT_TRUE(shown_);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, "Invalid  Password!");
    EXPECT_EQ(boxes_.Shown()[0].icon, BoxIcon::Warning);
}

TEST_F(StartUpTest, AMalformedSecurityFileIsReportedThenTreatedAsAbsent) {
    install_.Write("Security.xml", "<Login><Pwd>x</Pwd><SSms>0</SSms>");
    LoginView view;
    dialogs_.Then(Look(view, [](QDialog& dialog) { Press(dialog, "new", "new"); }));
    RunStartUp();
    ASSERT_FALSE(boxes_.Shown().empty());
    const BoxRequest& report = boxes_.Shown()[0];
    EXPECT_EQ(report.icon, BoxIcon::Error);
    EXPECT_TRUE(report.text.startsWith("Error 75\r\n")) << report.text.toStdString();
    EXPECT_TRUE(report.text.contains("Security.xml"));
    EXPECT_TRUE(report.text.endsWith("\r\n[Source: tolvoSMS - frmSplash:Timer1_Timer]"));
    EXPECT_EQ(view.frame, "Create Password");
    EXPECT_TRUE(shown_);
    const Result<std::string> hash = LoadPassword(install_.path());
    ASSERT_TRUE(hash.ok()) << hash.error();
    EXPECT_TRUE(PasswordMatches(*hash, "NEW"));
}

TEST_F(StartUpTest, TheSplashDeletesTheStartFlagsOfPorts1To24Only) {
    for (int port = 0; port <= 25; ++port) {
        // Port 12's flag in another writer's spelling.
        install_.Write(
            port == 12 ? "STARTPORTCOM12.SCH" : "StartportCOM" + std::to_string(port) + ".sch", "");
    }
    WriteSecurity("Secret", "0", "");
    RunStartUp();
    EXPECT_TRUE(shown_);
    for (int port = 1; port <= 24; ++port) {
        EXPECT_FALSE(PathExists(install_ / ("StartportCOM" + std::to_string(port) + ".sch")))
            << port;
    }
    EXPECT_FALSE(PathExists(install_ / "STARTPORTCOM12.SCH"));
    EXPECT_TRUE(PathExists(install_ / "StartportCOM0.sch"));
    EXPECT_TRUE(PathExists(install_ / "StartportCOM25.sch"));
}

// An operator who opens the console, and even one who stops at the password, must not stop a
// gateway that a service manager runs: only the flags of engines that are gone are cleared.
TEST_F(StartUpTest, StartingTheConsoleLeavesRunningEnginesAndClearsWhatDeadOnesLeft) {
    for (const char* ssms : {"1", "0"}) {  // cancelled at the login; straight to the window
        SCOPED_TRACE(ssms);
        for (int port = 1; port <= 3; ++port) {
            const std::string key = "COM" + std::to_string(port);
            install_.Write("StartportCOM" + std::to_string(port) + ".sch", "");
            install_.Write(
                "Settings/Port" + key + ".xml",
                "<Settings><ComPort>" + key +
                    "</ComPort><Status>Checking incoming messages...</Status></Settings>");
        }
        // COM2's engine runs; those of COM1 and COM3 were killed.
        const EngineLock com2 = EngineLock::Take(install_.path(), "portCOM2");
        ASSERT_EQ(com2.outcome(), EngineLock::Outcome::Taken);
        WriteSecurity("Secret", ssms, "");
        dialogs_ = ScriptedDialogs();
        dialogs_.Then([](QDialog& dialog) { dialog.reject(); });
        shown_ = ended_ = false;
        RunStartUp();
        EXPECT_EQ(std::string(ssms) == "0", shown_);
        EXPECT_FALSE(PathExists(install_ / "StartportCOM1.sch"));
        EXPECT_TRUE(PathExists(install_ / "StartportCOM2.sch"));
        EXPECT_FALSE(PathExists(install_ / "StartportCOM3.sch"));
        if (!shown_) continue;
        // The first load of the window resets the statuses of stopped ports only.
        const auto status = [&](int port) {
            return LoadComDetails(install_ / ("Settings/PortCOM" + std::to_string(port) + ".xml"))
                ->status;
        };
        EXPECT_EQ(status(1), "Not Started");
        EXPECT_EQ(status(2), "Checking incoming messages...");
        EXPECT_EQ(status(3), "Not Started");
    }
}

}  // namespace
}  // namespace tolvo::console
