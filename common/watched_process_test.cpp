#include "common/watched_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/event_settings.h"
#include "common/process.h"
#include "common/testing/temp_folder.h"
#include "common/time_text.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

// Polls without waiting inside Ended, as its users do.
std::optional<ProcessEnd> EndOf(WatchedProcess& process) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto end = process.Ended()) return end;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

TEST(WatchedProcess, ItsEndIsNeverTakenByTheReapingOfOtherChildren) {
    Result<WatchedProcess> process = WatchedProcess::Start({"/bin/sh", "-c", "exit 7"}, {});
    ASSERT_TRUE(process) << process.error();
    // The engine reaps every ended child between its cycles (waitpid(-1)).
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::optional<ProcessEnd> end;
    while (!end && std::chrono::steady_clock::now() < deadline) {
        ReapEndedChildren();
        end = process->Ended();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->bySignal);
    EXPECT_EQ(end->code, 7);
    EXPECT_EQ(end->Text(), "exit status 7");
    EXPECT_EQ(process->Ended()->code, 7);  // asked again, the same
}

TEST(WatchedProcess, GetsItsArgumentsLiterallyAndTheAddedEnvironment) {
    const TempFolder folder;
    setenv("TOLVO_WATCHED_TEST", "inherited", 1);
    Result<WatchedProcess> process = WatchedProcess::Start(
        {"sh", "-c", "printf '%s|%s|%s' \"$1\" \"$TOLVO_WATCHED_TEST\" \"$KEPT\" > \"$0\"",
         folder / "out", "$(echo no) ; `x`"},
        {{"TOLVO_WATCHED_TEST", "given\nline"}});
    unsetenv("TOLVO_WATCHED_TEST");
    ASSERT_TRUE(process) << process.error();
    const auto end = EndOf(*process);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->Succeeded()) << end->Text();
    EXPECT_EQ(FileText(folder / "out"), "$(echo no) ; `x`|given\nline|");
}

TEST(WatchedProcess, SaysWhyAProgramCannotStart) {
    const TempFolder folder;
    const std::string plain = folder.Write("plain", "text");
    const struct {
        std::string program;
        std::string said;
    } cases[] = {
        {folder / "missing", "cannot start " + (folder / "missing") + ": No such file"},
        {plain, "cannot start " + plain + ": Permission denied"},
        {"no-such-program-on-the-path", "cannot start no-such-program-on-the-path: No such"},
        {"", "no program to start"},
    };
    for (const auto& c : cases) {
        const Result<WatchedProcess> process = WatchedProcess::Start({c.program}, {});
        ASSERT_FALSE(process) << c.program;
        EXPECT_EQ(process.error().rfind(c.said, 0), 0u) << process.error();
    }
}

TEST(WatchedProcess, ASignalReachesItsWholeGroupAndItsEndSaysWhich) {
    const TempFolder folder;
    // The shell ignores TERM; its child, started in the same group, is killed with it.
    Result<WatchedProcess> process = WatchedProcess::Start(
        {"/bin/sh", "-c", "trap '' TERM; sleep 600 & echo $! > \"$0\"; wait", folder / "child"},
        {});
    ASSERT_TRUE(process) << process.error();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (FileText(folder / "child").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    const pid_t child = std::stoi(FileText(folder / "child"));
    process->Signal(SIGTERM);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(process->Ended());
    process->Signal(SIGKILL);
    const auto end = EndOf(*process);
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->bySignal);
    EXPECT_EQ(end->code, SIGKILL);
    EXPECT_EQ(end->Text().rfind("signal 9", 0), 0u) << end->Text();
    // The sleep got the KILL too (it is no child of ours: only its entry can be asked).
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < deadline) {
        const std::string state = FileText("/proc/" + std::to_string(child) + "/stat");
        gone = state.empty() || state.find(") Z") != std::string::npos;
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
}

TEST(WatchedProcess, OneStillRunningWhenItGoesIsKilledAndCollected) {
    pid_t pid = 0;
    {
        Result<WatchedProcess> process = WatchedProcess::Start({"/bin/sleep", "600"}, {});
        ASSERT_TRUE(process) << process.error();
        pid = process->pid();
    }
    EXPECT_NE(kill(pid, 0), 0);  // gone, and collected: no zombie stays
}

// The engine's descriptors (its serial line, its lock file) must not stay open in the watcher
// while a program runs: the next phase could not open the line again.
TEST(WatchedProcess, TheWatcherHoldsNoDescriptorOfItsStarter) {
    const TempFolder folder;
    const std::string held = folder.Write("held", "x");
    const UniqueFd fd(open(held.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    Result<WatchedProcess> process = WatchedProcess::Start({"/bin/sleep", "600"}, {});
    ASSERT_TRUE(process) << process.error();
    const std::string fds = "/proc/" + std::to_string(process->pid()) + "/fd";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        std::error_code error;
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), error).string(), held);
        ++seen;
    }
    EXPECT_GT(seen, 0);
    EXPECT_LE(seen, 4);  // its standard streams and its note pipe
}

TEST(SmscTimeText, GivesIso8601WithTheZoneOfTheStamp) {
    const struct {
        const char* local;
        std::optional<std::int64_t> utc;
        const char* text;
    } cases[] = {
        // 2026-03-01 13:05:09 UTC is 1772370309.
        {"2026-03-01 14:05:09", 1772370309, "2026-03-01T14:05:09+01:00"},
        {"2026-03-01 13:05:09", 1772370309, "2026-03-01T13:05:09+00:00"},
        {"2026-03-01 07:35:09", 1772370309, "2026-03-01T07:35:09-05:30"},
        {"2026-03-01 14:05:09", std::nullopt, ""},
        {"", 1772370309, ""},
        {"2026-03-01 14:05", 1772370309, ""},
        {"2026-03-01x14:05:09", 1772370309, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmscTimeText(c.local, c.utc), c.text) << c.local;
}

TEST(EventPrograms, AreReadAndWrittenAndMissingMeansNone) {
    const TempFolder install;
    Result<EventProgramSettings> read = ReadEventPrograms(install.path());
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->Any());
    const EventProgramSettings written{" /usr/bin/a b ", "", "/opt/r & <s>", "report"};
    ASSERT_TRUE(WriteEventPrograms(install.path(), written));
    read = ReadEventPrograms(install.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sent, "/usr/bin/a b");
    EXPECT_EQ(read->failed, "");
    EXPECT_EQ(read->received, "/opt/r & <s>");
    EXPECT_EQ(read->report, "report");
    // Written by hand in another case: still read.
    install.Write("eventprograms.xml",
                  "<EventPrograms><FAILED>/x</FAILED><Other>y</Other></EventPrograms>");
    std::filesystem::remove(install / "EventPrograms.xml");
    read = ReadEventPrograms(install.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->failed, "/x");
    install.Write("eventprograms.xml", "<EventPrograms><Sent>");
    read = ReadEventPrograms(install.path());
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find("eventprograms.xml"), std::string::npos) << read.error();
}

}  // namespace
}  // namespace tolvo
