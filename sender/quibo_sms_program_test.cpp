// The real QuiboSMS program, run with TOLVOSMS_HOME set to a temporary installation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/engine_lock.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/testing/temp_folder.h"

namespace tolvo {
namespace {

struct Outcome {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string errors;
};

// Starts the program without waiting; -1 when it could not start.
pid_t StartProgram(const std::string& home, const std::vector<std::string>& arguments,
                   const std::string& errorsFile) {
    std::vector<std::string> args = {QUIBOSMS_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string homeVar = "TOLVOSMS_HOME=" + home;
    std::string alertsVar = "TOLVOSMS_ALERTS=stderr";
    char* envp[] = {homeVar.data(), alertsVar.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

Outcome RunProgram(const std::string& home, const std::vector<std::string>& arguments) {
    const std::string errorsFile = home + "/stderr.txt";
    const pid_t pid = StartProgram(home, arguments, errorsFile);
    Outcome outcome;
    if (pid < 0) return outcome;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    outcome.errors = FileText(errorsFile);
    return outcome;
}

class Program : public ::testing::Test {
  protected:
    Program() {
        home.Write("SetPath.xml", "<SetPath><IOPath>" + home / "data/" + "</IOPath></SetPath>");
        home.MakeFolder("data");
    }
    std::vector<std::string> Queued() const {
        return ListXmlFiles(ResolvePath(home / "data/", "Msgs/PortCOM3/OUT"));
    }

    TempFolder home;
    // COM3's engine runs (this process holds its lock), so a run that queues for it is silent.
    const EngineLock com3Engine = EngineLock::Take(home.path(), "portCOM3");
};

TEST_F(Program, QueuesForAStoppedPortAndSaysThatItWaits) {
    const Outcome outcome = RunProgram(home.path(), {"4", "+1", "Hi"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors,
              "QuiboSMS: the engine of COM4 is not running: the queued message waits until it "
              "starts\n");
    EXPECT_EQ(ListXmlFiles(ResolvePath(home / "data/", "Msgs/PortCOM4/OUT")).size(), 1u);
    EXPECT_TRUE(ListXmlFiles(ResolvePath(home / "data/", "gLogs/PortCOM4/SYS")).empty());
}

TEST_F(Program, ExitsWithZeroOnlyWhenEverythingIsQueued) {
    home.Write("PhoneBook/list.txt", "+911\r\n+912\r\n\r\n+913\r\n");
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* errors;  // the start of standard error
        size_t queued;       // records in PortCOM3/OUT afterwards, counted over the table
    } cases[] = {
        {{"3", "+914402776190", "Hello", "world"}, 0, "", 1},
        {{"3 +914402776190 Hello world"}, 0, "", 2},  // the command line in one argument
        {{"3", "914402776190,+914402776191", "Hi"}, 0, "", 4},
        {{"3", "list.txt", "Hi"}, 0, "", 7},
        {{}, 2, "QuiboSMS: ERROR: Command line parameter(s) expected!\n", 7},
        {{"3", "+914402776190"},
         2,
         "QuiboSMS: ERROR: Insufficient command line parameter(s)!\n",
         7},
        {{"3", "", "+914402776190", "Hi"},
         2,
         "QuiboSMS: ERROR: Insufficient command line parameter(s)!\n",
         7},
        {{"COM3", "+914402776190", "Hi"},
         2,
         "QuiboSMS: ERROR: Invalid command line parameter(s)!\n",
         7},
        {{"3/../../x", "+1", "Hi"}, 2, "QuiboSMS: ERROR: Invalid command line parameter(s)!\n", 7},
        {{"3", "../../etc/passwd.txt", "Hi"}, 2, "QuiboSMS: ERROR: Invalid phone book name", 7},
        {{"3", "missing.txt", "Hi"}, 1, "QuiboSMS: Error 53\r\n", 7},
        // Options come first only; whatever starts with "-" there and is none is refused.
        {{"-h"}, 0, "", 7},
        {{"-V"}, 0, "", 7},
        {{"--verison"}, 2, "QuiboSMS: unknown option \"--verison\"\nusage: QuiboSMS", 7},
        {{"--status=json", "3", "+1", "Hi"}, 2, "QuiboSMS: unknown option \"--status=json\"", 7},
        {{"-3", "+1", "Hi"}, 2, "QuiboSMS: ERROR: Invalid command line parameter(s)!\n", 7},
        {{"3", "+914402776190", "-5", "degrees"}, 0, "", 8},
    };
    for (const auto& c : cases) {
        const Outcome outcome = RunProgram(home.path(), c.arguments);
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(outcome.status, c.status) << shown;
        EXPECT_TRUE(outcome.errors.starts_with(c.errors)) << shown << ": " << outcome.errors;
        if (c.status == 0) {
            EXPECT_EQ(outcome.errors, "") << shown;
        }
        EXPECT_EQ(Queued().size(), c.queued) << shown;
    }
    // The missing phone book left its error log record.
    const std::vector<std::string> logs =
        ListXmlFiles(ResolvePath(home / "data/", "gLogs/PortCOM3/SYS"));
    ASSERT_EQ(logs.size(), 1u);
    const Result<MessageRecord> log =
        ReadMessageRecord(ResolvePath(home / "data/", "gLogs/PortCOM3/SYS/" + logs[0]));
    ASSERT_TRUE(log.ok()) << log.error();
    EXPECT_TRUE(log->text.ends_with("[Source: QuiboSMS - ReadFileAll]")) << log->text;
}

// Runs started together, as a batch job that sends one message per run does: within one second
// their records and their system log records need names of their own.
TEST_F(Program, RunsInTheSameSecondLoseNoRecordAndNoLogRecord) {
    constexpr int kRuns = 20;
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) {
        const std::string n = std::to_string(i);
        runs.push_back(StartProgram(home.path(), {"3", "+91440277" + n, "Hi", n},
                                    home / ("queued" + n + ".txt")));
        runs.push_back(StartProgram(home.path(), {"3", "missing" + n + ".txt", "Hi"},
                                    home / ("failed" + n + ".txt")));
    }
    int failed = 0;
    for (const pid_t pid : runs) {
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) != 0) ++failed;
    }
    for (int i = 0; i < kRuns; ++i)
        EXPECT_EQ(FileText(home / ("queued" + std::to_string(i) + ".txt")), "") << i;
    EXPECT_EQ(failed, kRuns);
    EXPECT_EQ(Queued().size(), static_cast<size_t>(kRuns));
    const std::string logFolder = ResolvePath(home / "data/", "gLogs/PortCOM3/SYS");
    const std::vector<std::string> logs = ListXmlFiles(logFolder);
    ASSERT_EQ(logs.size(), static_cast<size_t>(kRuns));
    for (const std::string& name : logs) {
        const Result<MessageRecord> log = ReadMessageRecord(logFolder + "/" + name);
        ASSERT_TRUE(log.ok()) << log.error();
        EXPECT_TRUE(log->text.ends_with("[Source: QuiboSMS - ReadFileAll]")) << log->text;
    }
}

TEST_F(Program, SaysSoUnderItsOwnTitleWithoutSetPath) {
    std::filesystem::remove(home / "SetPath.xml");
    const Outcome outcome = RunProgram(home.path(), {"3", "+1", "Hi"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, "SendSMS: ERROR: Cannot read message folder definition!\n");
    EXPECT_FALSE(PathExists(home / "Msgs"));
}

TEST_F(Program, WritesNothingOutsideTheDataFolder) {
    const TempFolder outside;
    home.Write("x.txt", "+1\r\n");  // beside PhoneBook, not in it
    home.MakeFolder("PhoneBook");
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"../" + outside.path(), "+1", "Hi"},
             {"3", "../x.txt", "Hi"},
             {"3", "+1/../../../x", "Hi"},  // no number: refused, never a path
         }) {
        EXPECT_NE(RunProgram(home.path(), arguments).status, 0) << arguments[1];
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside.path()), {}), 0);
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(home.path()))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    // The lock is the test's own (COM3's engine); the sender asks locks, it never makes one.
    EXPECT_EQ(entries, (std::vector<std::string>{"PhoneBook", "SetPath.xml", "data", "stderr.txt",
                                                 "tolvoGSM-PORTCOM3.lock", "x.txt"}));
    EXPECT_TRUE(Queued().empty());
}

}  // namespace
}  // namespace tolvo
