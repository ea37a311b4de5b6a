#include "console/schedule/scheduler_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <chrono>
#include <thread>

#include "console/main_window.h"
#include "console/testing/console_fixture.h"
#include "console/testing/fake_crontab.h"

namespace tolvo::console {
namespace {

const std::string kOperatorLines =
    "# mine\n"
    "0 4 * * * /usr/local/bin/rotate \\% now\n";

class SchedulerPageTest : public ConsoleFixture {
  protected:
    SchedulerPageTest() : crontab_(environment_.crontab) {
        clock_.Set({2026, 12, 24, 14, 20, 0});
        install_.Write("ScriptHosts.xml", "<ScriptHosts><PL>/bin/sh</PL></ScriptHosts>");
        install_.Write("Scripts/hello.pl", "pwd > hello-ran.txt\n");
        install_.Write("Scripts/Report.vbs", "");
        install_.Write("Scripts/notes.txt", "");
        crontab_.SetTable(kOperatorLines);
        window_ = std::make_unique<FrmMain>(environment_);
        Page().SetRunPause(std::chrono::milliseconds(0));
    }

    SchedulerPage& Page() { return window_->Scheduler(); }
    template <typename W>
    W* Control(const char* name) {
        return Child<W>(Page(), name);
    }
    void ChooseScript(const char* entry) {
        auto* list = Control<QComboBox>("cboSName");
        list->setCurrentIndex(list->findText(entry));
        emit list->activated(list->currentIndex());
    }
    void ChooseProgramTask(const char* name) {
        auto* list = Control<QComboBox>("cboExeName");
        list->setCurrentIndex(list->findText(name));
    }
    std::vector<ScheduledTask> Tasks() const {
        Result<std::vector<ScheduledTask>> tasks =
            TaskScheduler(install_.path(), crontab_.Program()).Tasks();
        EXPECT_TRUE(tasks.ok()) << tasks.error();
        return tasks ? *tasks : std::vector<ScheduledTask>{};
    }
    QStringList Items(const char* list) {
        QStringList items;
        auto* box = Control<QComboBox>(list);
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    // An editor step that sees `name` and then presses OK or Cancel, changing the start.
    ScriptedDialogs::Step Editor(QString name, std::optional<QTime> start = {}, bool ok = true) {
        return [this, name, start, ok](QDialog& dialog) {
            seenNames_.push_back(Child<QLabel>(dialog, "lblTaskName")->text());
            seenStarts_.push_back(Child<QTimeEdit>(dialog, "txtStartTime")->time());
            EXPECT_EQ(Child<QLabel>(dialog, "lblTaskName")->text(), name);
            if (start) Child<QTimeEdit>(dialog, "txtStartTime")->setTime(*start);
            Child<QPushButton>(dialog, ok ? "cmdOK" : "cmdCancel")->click();
        };
    }

    FakeCrontab crontab_;
    std::unique_ptr<FrmMain> window_;
    QStringList seenNames_;
    std::vector<QTime> seenStarts_;
};

TEST_F(SchedulerPageTest, TheScriptListHoldsTheScriptEntriesAndNoneIsChosen) {
    EXPECT_EQ(Items("cboSName"), (QStringList{"hello(Perl)", "Report(VBScript)"}));
    EXPECT_EQ(Control<QComboBox>("cboSName")->currentIndex(), -1);
    for (const char* button : {"cmdAddSchS", "cmdDeleteSch", "cmdSRunOnce"}) {
        EXPECT_FALSE(Control<QPushButton>(button)->isEnabled()) << button;
    }
}

TEST_F(SchedulerPageTest, AddEditOfAScriptAt1420MakesATaskAt1500AndOpensTheEditor) {
    ChooseScript("hello(Perl)");
    EXPECT_TRUE(Control<QPushButton>("cmdAddSchS")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("cmdDeleteSch")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("cmdSRunOnce")->isEnabled());
    dialogs_.Then(Editor("tolvoSMS [hello(Perl)]", std::nullopt, false));
    Control<QPushButton>("cmdAddSchS")->click();

    EXPECT_EQ(dialogs_.Shown(), std::vector<std::string>{"frmEditTask"});
    EXPECT_EQ(seenStarts_, std::vector<QTime>{QTime(15, 0)});
    const std::vector<ScheduledTask> tasks = Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    const ScheduledTask& task = tasks[0];
    EXPECT_EQ(task.ReportedName(), "tolvoSMS [hello(Perl)].job");
    EXPECT_EQ(task.settings.applicationName, install_ / "Scripts/hello.pl");
    EXPECT_EQ(task.settings.workingDirectory, install_ / "Scripts");
    EXPECT_EQ(task.settings.comment, "Scheduled script run for tolvoSMS");
    EXPECT_EQ(task.settings.creator, "tolvoSMS");
    EXPECT_EQ(task.trigger, (DailyTrigger{2026, 12, 24, 15, 0}));
    EXPECT_TRUE(crontab_.Table().starts_with(kOperatorLines));
    EXPECT_TRUE(Control<QPushButton>("cmdDeleteSch")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>("cmdSRunOnce")->isEnabled());
    EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.LastText().toStdString();

    // Again: nothing new, the editor on the same task; its OK keeps the new start time.
    dialogs_.Then(Editor("tolvoSMS [hello(Perl)]", QTime(6, 30)));
    Control<QPushButton>("cmdAddSchS")->click();
    ASSERT_EQ(Tasks().size(), 1u);
    EXPECT_EQ(Tasks()[0].trigger, (DailyTrigger{2026, 12, 24, 6, 30}));
    EXPECT_NE(crontab_.Table().find("\n30 6 * * * cd '"), std::string::npos);
}

TEST_F(SchedulerPageTest, TheSameProgramInAnotherFolderFindsItsTaskAndTheListShowsIt) {
    Control<QLineEdit>("txtExePath1")->setText(" /opt/tools/Notify.exe ");
    dialogs_.Then(Editor("tolvoSMS [NOTIFY.EXE]"));
    Control<QPushButton>("cmdAddSchE")->click();
    EXPECT_EQ(Control<QLineEdit>("txtExePath1")->text(), "");
    EXPECT_EQ(Items("cboExeName"), QStringList{"tolvoSMS [NOTIFY.EXE]"});

    Control<QLineEdit>("txtExePath1")->setText("/other/notify.exe");
    dialogs_.Then(Editor("tolvoSMS [NOTIFY.EXE]"));
    Control<QPushButton>("cmdAddSchE")->click();
    const std::vector<ScheduledTask> tasks = Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].settings.applicationName, "/opt/tools/Notify.exe");
    EXPECT_EQ(tasks[0].settings.comment, "Scheduled Exe run for tolvoSMS");
    EXPECT_EQ(dialogs_.Shown().size(), 2u);
    EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.LastText().toStdString();

    // A console started afresh finds the task where cron keeps it.
    window_ = std::make_unique<FrmMain>(environment_);
    Child<QTabWidget>(*window_, "SSTab1")->setCurrentIndex(6);
    EXPECT_EQ(Items("cboExeName"), QStringList{"tolvoSMS [NOTIFY.EXE]"});
}

TEST_F(SchedulerPageTest, TheProgramListShowsEXETasksAndProgramTasksButNoScripts) {
    const TaskScheduler scheduler(install_.path(), crontab_.Program());
    const LocalTime now{2026, 12, 24, 14, 20, 0};
    ScheduledTask upper = NewScriptTask(install_.path(), "a.EXE(Perl)", now);
    ScheduledTask lower = NewScriptTask(install_.path(), "b.exe(Perl)", now);
    for (ScheduledTask* task : {&upper, &lower})
        task->settings.applicationName = "/bin/true";
    for (const ScheduledTask& task :
         {upper, lower, NewScriptTask(install_.path(), "hello(Perl)", now),
          NewProgramTask(install_.path(), "/usr/bin/notify-send", now)}) {
        ASSERT_TRUE(scheduler.CreateTask(task).ok());
    }
    Child<QTabWidget>(*window_, "SSTab1")->setCurrentIndex(6);
    EXPECT_EQ(Items("cboExeName"),
              (QStringList{"tolvoSMS [a.EXE(Perl)]", "tolvoSMS [NOTIFY-SEND]"}));
    EXPECT_EQ(Control<QComboBox>("cboExeName")->currentIndex(), -1);
}

TEST_F(SchedulerPageTest, NothingChosenOrNoTaskGetsItsWarning) {
    using Handler = void (SchedulerPage::*)();
    const struct {
        Handler handler;
        const char* nothingChosen;
        const char* notFound;
    } cases[] = {
        {&SchedulerPage::AddScriptTask, "Please select script name!", nullptr},
        {&SchedulerPage::DeleteScriptTask, "Please select script name!",
         "ERROR: Task not scheduled!"},
        {&SchedulerPage::RunScriptTaskOnce, "Please Select Script Name!",
         "ERROR: Schedule not found!"},
        {&SchedulerPage::AddProgramTask, "Please select EXE file path and name!", nullptr},
        {&SchedulerPage::EditProgramTask, "Please Select Scheduled Exe!",
         "ERROR: Schedule not found!"},
        {&SchedulerPage::RunProgramTaskOnce, "Please Select Scheduled Exe!",
         "ERROR: Schedule not found!"},
        {&SchedulerPage::DeleteProgramTask, "Please Select Scheduled Exe!",
         "ERROR: Schedule not found!"},
    };
    // A program task listed, then deleted behind the console's back.
    const ScheduledTask gone =
        NewProgramTask(install_.path(), "/opt/Gone.exe", {2026, 12, 24, 14, 20, 0});
    const TaskScheduler scheduler(install_.path(), crontab_.Program());
    ASSERT_TRUE(scheduler.CreateTask(gone).ok());
    Page().LoadScheduleExe();
    ASSERT_TRUE(scheduler.DeleteTask(gone.ReportedName()).ok());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.nothingChosen);
        Page().LoadScripts();
        Control<QComboBox>("cboExeName")->setCurrentIndex(-1);
        boxes_.Clear();
        (Page().*c.handler)();
        ASSERT_EQ(boxes_.Shown().size(), 1u);
        EXPECT_EQ(boxes_.Shown()[0].text, c.nothingChosen);
        EXPECT_EQ(boxes_.Shown()[0].icon, BoxIcon::Warning);
        EXPECT_EQ(boxes_.Shown()[0].title, "tolvoSMS");
        if (!c.notFound) continue;
        ChooseScript("Report(VBScript)");
        ChooseProgramTask("tolvoSMS [GONE.EXE]");
        boxes_.Clear();
        (Page().*c.handler)();
        EXPECT_EQ(boxes_.LastText(), c.notFound);
    }
    EXPECT_FALSE(Control<QPushButton>("cmdDeleteSch")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("cmdSRunOnce")->isEnabled());
    EXPECT_EQ(crontab_.Table(), kOperatorLines);
}

TEST_F(SchedulerPageTest, DeleteAsksAndOnYesRemovesOnlyThatTask) {
    const TaskScheduler scheduler(install_.path(), crontab_.Program());
    const LocalTime now{2026, 12, 24, 14, 20, 0};
    ASSERT_TRUE(scheduler.CreateTask(NewScriptTask(install_.path(), "hello(Perl)", now)).ok());
    ASSERT_TRUE(scheduler.CreateTask(NewProgramTask(install_.path(), "/opt/A.exe", now)).ok());
    const std::string both = crontab_.Table();

    ChooseScript("hello(Perl)");
    boxes_.QueueAnswer(BoxAnswer::No);
    Control<QPushButton>("cmdDeleteSch")->click();
    EXPECT_EQ(crontab_.Table(), both);
    boxes_.Clear();
    Control<QPushButton>("cmdDeleteSch")->click();
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    EXPECT_EQ(boxes_.Shown()[0].text, "Delete schedule?");
    EXPECT_EQ(boxes_.Shown()[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(boxes_.Shown()[1].text, "Schedule deleted!");
    EXPECT_EQ(Control<QComboBox>("cboSName")->currentIndex(), -1);

    Page().LoadScheduleExe();
    ChooseProgramTask("tolvoSMS [A.EXE]");
    boxes_.Clear();
    Control<QPushButton>("cmdDelExeSch")->click();
    EXPECT_EQ(boxes_.Shown().front().text, "Delete Schedule?");
    EXPECT_EQ(boxes_.LastText(), "Schedule deleted!");
    EXPECT_TRUE(Items("cboExeName").isEmpty());
    EXPECT_EQ(crontab_.Table(), kOperatorLines);
}

TEST_F(SchedulerPageTest, RunOnceStartsTheTaskNowInItsFolder) {
    const TaskScheduler scheduler(install_.path(), crontab_.Program());
    const LocalTime now{2026, 12, 24, 14, 20, 0};
    ASSERT_TRUE(scheduler.CreateTask(NewScriptTask(install_.path(), "hello(Perl)", now)).ok());
    const std::string program = install_.Write("bin/Mark.exe", "#!/bin/sh\npwd > mark.txt\n");
    chmod(program.c_str(), 0755);
    ASSERT_TRUE(scheduler.CreateTask(NewProgramTask(install_.path(), program, now)).ok());
    const auto waitForFile = [](const std::string& path, const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (FileText(path) != text && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return FileText(path) == text;
    };

    ChooseScript("hello(Perl)");
    Control<QPushButton>("cmdSRunOnce")->click();
    EXPECT_EQ(boxes_.Shown().at(0).text, "Are you sure you want to run the Scheduled Script Now?");
    EXPECT_TRUE(waitForFile(install_ / "Scripts/hello-ran.txt", install_ / "Scripts\n"));

    Page().LoadScheduleExe();
    ChooseProgramTask("tolvoSMS [MARK.EXE]");
    boxes_.QueueAnswer(BoxAnswer::No);
    Control<QPushButton>("cmdExeRun")->click();
    boxes_.Clear();
    Control<QPushButton>("cmdExeRun")->click();
    EXPECT_EQ(boxes_.LastText(), "Are you sure you want to run the Scheduled Exe Now?");
    EXPECT_TRUE(waitForFile(install_ / "Scripts/mark.txt", install_ / "Scripts\n"));
    EXPECT_EQ(boxes_.Shown().size(), 1u);
}

TEST_F(SchedulerPageTest, ASchedulerErrorIsReportedWithTheHandlersSourceTag) {
    crontab_.Fail("crontab: cannot open the table");
    const struct {
        std::function<void()> act;
        const char* tag;
    } cases[] = {
        {[this] { Child<QTabWidget>(*window_, "SSTab1")->setCurrentIndex(6); },
         "[Source: tolvoSMS - frmMain:LoadScheduleExe]"},
        {[this] { ChooseScript("hello(Perl)"); }, "[Source: tolvoSMS - frmMain:cboSName_Click]"},
        {[this] { Page().AddScriptTask(); }, "[Source: tolvoSMS - frmMain:cmdAddSchS_Click]"},
        {[this] {
             Control<QLineEdit>("txtExePath1")->setText("/opt/A.exe");
             Page().AddProgramTask();
         },
         "[Source: tolvoSMS - frmMain:cmdAddSchE_Click]"},
        {[this] { Page().DeleteScriptTask(); }, "[Source: tolvoSMS - frmMain:cmdDeleteSch_Click]"},
        {[this] { Page().RunScriptTaskOnce(); }, "[Source: tolvoSMS - frmMain:cmdSRunOnce_Click]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        boxes_.Clear();
        c.act();
        ASSERT_FALSE(boxes_.Shown().empty());
        const BoxRequest& box = boxes_.Shown().back();
        EXPECT_EQ(box.icon, BoxIcon::Error);
        EXPECT_TRUE(box.text.startsWith("Error 75\r\n")) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains("crontab: cannot open the table")) << box.text.toStdString();
        EXPECT_TRUE(box.text.endsWith(QString("\r\n") + c.tag)) << box.text.toStdString();
    }
    EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(SchedulerPageTest, BrowseFillsTheProgramPathAndCancelChangesNothing) {
    QString answer = "/opt/tools/Notify.exe";
    Page().SetFileChooser([&](QWidget*) { return answer; });
    Control<QPushButton>("cmdBrowExe")->click();
    EXPECT_EQ(Control<QLineEdit>("txtExePath1")->text(), "/opt/tools/Notify.exe");
    answer.clear();
    Control<QPushButton>("cmdBrowExe")->click();
    EXPECT_EQ(Control<QLineEdit>("txtExePath1")->text(), "/opt/tools/Notify.exe");
}

}  // namespace
}  // namespace tolvo::console
