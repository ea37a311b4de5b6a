#include "console/schedule/task_scheduler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "common/process.h"
#include "common/testing/temp_folder.h"
#include "console/schedule/scheduler_page.h"
#include "console/testing/fake_crontab.h"

namespace tolvo::console {
namespace {

constexpr LocalTime k1420{2026, 12, 24, 14, 20, 5};

// An operator's own table: comments, a variable, a job with cron's "%" and a blank line.
const std::string kOperatorLines =
    "# my jobs\n"
    "MAILTO=ops@example.org\n"
    "30 2 * * 1 /usr/local/bin/backup --tag \"$(date +\\%F)\" % stdin text\n"
    "\n"
    "@reboot /usr/bin/true\n";

// What cron hands to the shell, as its do_command does: a backslash escapes the next
// character, and only "\%" loses its backslash; an unescaped "%" ends the command.
std::string AsCronPassesIt(std::string_view command) {
    std::string passed;
    bool escaped = false;
    for (const char c : command) {
        if (escaped) {
            if (c == '%')
                passed.back() = '%';
            else
                passed += c;
            escaped = false;
            continue;
        }
        if (c == '%') break;
        passed += c;
        escaped = c == '\\';
    }
    return passed;
}

// The command of a cron line: what follows its five time fields.
std::string CommandOf(const std::string& cronLine) {
    size_t at = 0;
    for (int field = 0; field < 5; ++field)
        at = cronLine.find(' ', at) + 1;
    return cronLine.substr(at);
}

std::string SecondLine(const std::string& entry) {
    const size_t first = entry.find('\n');
    return entry.substr(first + 1, entry.find('\n', first + 1) - first - 1);
}

bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class TaskSchedulerTest : public ::testing::Test {
  protected:
    TaskSchedulerTest()
        : crontab_(install_ / "crontab"), scheduler_(install_.path(), crontab_.Program()) {
        install_.MakeFolder("Scripts");
    }

    std::string MakeProgram(const std::string& relative, const std::string& body) {
        const std::string path = install_.Write(relative, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    }

    TempFolder install_;
    FakeCrontab crontab_;
    TaskScheduler scheduler_;
};

TEST(NextFullHour, StartsAtTheNextFullHourAndAfter23AtMidnightOfTheNextDay) {
    const struct {
        LocalTime now;
        DailyTrigger trigger;
    } cases[] = {
        {{2026, 12, 24, 14, 20, 5}, {2026, 12, 24, 15, 0}},
        {{2026, 12, 24, 0, 0, 0}, {2026, 12, 24, 1, 0}},
        {{2026, 12, 24, 22, 59, 59}, {2026, 12, 24, 23, 0}},
        {{2026, 12, 24, 23, 0, 0}, {2026, 12, 25, 0, 0}},
        {{2026, 12, 31, 23, 59, 59}, {2027, 1, 1, 0, 0}},
        {{2027, 2, 28, 23, 30, 0}, {2027, 3, 1, 0, 0}},
        {{2028, 2, 28, 23, 30, 0}, {2028, 2, 29, 0, 0}},
        {{2026, 3, 29, 23, 10, 0}, {2026, 3, 30, 0, 0}},  // after a daylight-saving change
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.now.month) + "-" + std::to_string(c.now.day) + " " +
                     std::to_string(c.now.hour));
        EXPECT_EQ(NextFullHour(c.now), c.trigger);
    }
}

TEST_F(TaskSchedulerTest, ANewTaskAt1420RunsDailyAt1500AndComesBackExactly) {
    const ScheduledTask task = NewProgramTask(install_.path(), " /opt/tools/Notify.exe ", k1420);
    const Result<std::string> entry = CrontabEntry(install_.path(), task);
    ASSERT_TRUE(entry.ok()) << entry.error();
    const std::string scripts = install_ / "Scripts";
    EXPECT_EQ(*entry,
              "# tolvoSMS task name=tolvoSMS%20[NOTIFY.EXE] kind=program "
              "app=/opt/tools/Notify.exe dir=" +
                  scripts +
                  " maxruntime=259200000 priority=1 parameters= flags=0 idlewait=10 "
                  "maxidlewait=60 creator=tolvoSMS "
                  "comment=Scheduled%20Exe%20run%20for%20tolvoSMS account= "
                  "begin=2026-12-24 start=15:00\n"
                  "0 15 * * * cd '" +
                  scripts + "' && exec '/opt/tools/Notify.exe' # tolvoSMS task\n");

    crontab_.SetTable(kOperatorLines);
    ASSERT_TRUE(scheduler_.CreateTask(task).ok());
    EXPECT_EQ(crontab_.Table(), kOperatorLines + *entry);
    const Result<std::vector<ScheduledTask>> tasks = scheduler_.Tasks();
    ASSERT_TRUE(tasks.ok()) << tasks.error();
    EXPECT_EQ(*tasks, std::vector<ScheduledTask>{task});

    ASSERT_TRUE(scheduler_.DeleteTask("TOLVOSMS [notify.exe].JOB").ok());
    EXPECT_EQ(crontab_.Table(), kOperatorLines);
}

TEST_F(TaskSchedulerTest, NamesAndPathsWithBlanksQuotesPercentAndDollarStayExact) {
    const char* const awkward[] = {
        "it's a \"test\" 100% $HOME",
        "back\\slash\\%d `date` $(id) ;&|<>*?",
        "plain",
        "äöü 日本 %% ''",
    };
    for (const char* text : awkward) {
        SCOPED_TRACE(text);
        const std::string folder = install_.MakeFolder(std::string("in ") + text);
        const std::string program = MakeProgram(std::string("bin/") + text + ".sh",
                                                "printf '%s\\n' \"$0\" \"$PWD\" \"$#\"\n");
        ScheduledTask task = NewProgramTask(install_.path(), program, k1420);
        task.name = std::string("tolvoSMS [") + text + "]";
        task.settings.workingDirectory = folder;
        task.settings.comment = text;

        crontab_.SetTable(kOperatorLines);
        ASSERT_TRUE(scheduler_.CreateTask(task).ok());
        const Result<std::vector<ScheduledTask>> tasks = scheduler_.Tasks();
        ASSERT_TRUE(tasks.ok()) << tasks.error();
        EXPECT_EQ(*tasks, std::vector<ScheduledTask>{task});

        const std::string entry = crontab_.Table().substr(kOperatorLines.size());
        const Result<ProgramOutput> ran =
            RunProgram({"/bin/sh", "-c", AsCronPassesIt(CommandOf(SecondLine(entry)))}, {}, 10000);
        ASSERT_TRUE(ran.ok()) << ran.error();
        EXPECT_EQ(ran->out, program + "\n" + folder + "\n0\n") << ran->err;
        ASSERT_TRUE(scheduler_.DeleteTask(task.ReportedName()).ok());
        EXPECT_EQ(crontab_.Table(), kOperatorLines);
    }
}

TEST_F(TaskSchedulerTest, WhatCannotBeOneCronLineIsRefusedAndTheTableKept) {
    crontab_.SetTable(kOperatorLines);
    const struct {
        const char* program;
        const char* folder;
    } cases[] = {
        {"/opt/a\nb.exe", "/tmp"}, {"/opt/a\rb.exe", "/tmp"}, {"/opt/ab.exe", "/tmp/x\ny"},
        {"-rf.exe", "/tmp"},       {"   ", "/tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ScheduledTask task = NewProgramTask(install_.path(), c.program, k1420);
        task.settings.workingDirectory = c.folder;
        EXPECT_FALSE(scheduler_.CreateTask(task).ok());
        EXPECT_EQ(crontab_.Table(), kOperatorLines);
    }
}

TEST_F(TaskSchedulerTest, AStartTimeChangedInTheCronLineIsTheTasksTime) {
    const ScheduledTask task = NewProgramTask(install_.path(), "/opt/tools/Notify.exe", k1420);
    const Result<std::string> entry = CrontabEntry(install_.path(), task);
    ASSERT_TRUE(entry.ok());
    const struct {
        const char* times;
        int hour;
        int minute;
    } cases[] = {{"45 6", 6, 45}, {"0 15", 15, 0}, {"*/5 6", 15, 0}, {"0 24", 15, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.times);
        crontab_.SetTable(std::string(*entry).replace(entry->find("\n0 15") + 1, 4, c.times));
        const Result<std::vector<ScheduledTask>> tasks = scheduler_.Tasks();
        ASSERT_TRUE(tasks.ok() && tasks->size() == 1u);
        EXPECT_EQ((*tasks)[0].trigger.startHour, c.hour);
        EXPECT_EQ((*tasks)[0].trigger.startMinute, c.minute);
    }
}

TEST_F(TaskSchedulerTest, ACronLineChangedByHandIsKeptAndOnlyTheTagGoes) {
    const ScheduledTask task = NewProgramTask(install_.path(), "/opt/tools/Notify.exe", k1420);
    const Result<std::string> entry = CrontabEntry(install_.path(), task);
    ASSERT_TRUE(entry.ok());
    const std::string tag = entry->substr(0, entry->find('\n') + 1);
    crontab_.SetTable(kOperatorLines + tag + "5 3 * * * /usr/local/bin/mine\n");
    ASSERT_TRUE(scheduler_.DeleteTask(task.ReportedName()).ok());
    EXPECT_EQ(crontab_.Table(), kOperatorLines + "5 3 * * * /usr/local/bin/mine\n");
}

TEST_F(TaskSchedulerTest, ATableWithoutFinalLineBreakOrAnyTableAtAllIsReadAndKept) {
    EXPECT_TRUE(scheduler_.Tasks().ok());  // "no crontab for": no tasks yet
    EXPECT_TRUE(scheduler_.Tasks()->empty());
    const ScheduledTask task = NewProgramTask(install_.path(), "/opt/tools/Notify.exe", k1420);
    ASSERT_TRUE(scheduler_.CreateTask(task).ok());
    EXPECT_FALSE(scheduler_.CreateTask(task).ok());  // the name is taken
    ASSERT_TRUE(scheduler_.DeleteTask(task.ReportedName()).ok());
    EXPECT_EQ(crontab_.Table(), "");
    EXPECT_FALSE(scheduler_.DeleteTask(task.ReportedName()).ok());

    crontab_.SetTable("@daily /usr/bin/true");
    ASSERT_TRUE(scheduler_.CreateTask(task).ok());
    EXPECT_TRUE(crontab_.Table().starts_with("@daily /usr/bin/true\n# tolvoSMS task "));
}

TEST_F(TaskSchedulerTest, AFailingCrontabIsSaidWithItsOwnWords) {
    crontab_.Fail("crontab: your account is locked");
    const Result<std::vector<ScheduledTask>> tasks = scheduler_.Tasks();
    ASSERT_FALSE(tasks.ok());
    EXPECT_NE(tasks.error().find("crontab: your account is locked"), std::string::npos)
        << tasks.error();
    const TaskScheduler missing(install_.path(), install_ / "no-such-crontab");
    EXPECT_NE(missing.Tasks().error().find("schedules need the cron package"), std::string::npos)
        << missing.Tasks().error();
}

TEST_F(TaskSchedulerTest, AScriptRunsThroughItsHostAndAKindWithoutHostIsNotScheduled) {
    install_.Write("ScriptHosts.xml", "<ScriptHosts><VBS></VBS><PL>/bin/sh -e</PL></ScriptHosts>");
    install_.Write("Scripts/Hello.pl", "pwd > ran.txt\n");
    install_.Write("Scripts/report.vbs", "");
    const ScheduledTask script = NewScriptTask(install_.path(), "hello(Perl)", k1420);
    EXPECT_EQ(script.name, "tolvoSMS [hello(Perl)]");
    EXPECT_EQ(script.settings.applicationName, install_ / "Scripts/Hello.pl");
    const Result<std::vector<std::string>> command = TaskCommand(install_.path(), script);
    ASSERT_TRUE(command.ok());
    EXPECT_EQ(*command, (std::vector<std::string>{"/bin/sh", "-e", install_ / "Scripts/Hello.pl"}));

    ASSERT_TRUE(scheduler_.Run(script).ok());
    EXPECT_TRUE(
        WaitFor([&] { return FileText(install_ / "Scripts/ran.txt") == install_ / "Scripts\n"; }));

    crontab_.SetTable(kOperatorLines);
    const ScheduledTask vbs = NewScriptTask(install_.path(), "report(VBScript)", k1420);
    const Status made = scheduler_.CreateTask(vbs);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error(),
              "Script report.vbs not run: no script host for .VBS files in ScriptHosts.xml");
    EXPECT_EQ(crontab_.Table(), kOperatorLines);
    EXPECT_FALSE(scheduler_.Run(vbs).ok());
}

}  // namespace
}  // namespace tolvo::console
