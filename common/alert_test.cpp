#include "common/alert.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "common/testing/temp_folder.h"
#include "common/unique_fd.h"

namespace tolvo {
namespace {

// Standard error pointed at a file for the life of the object, then given back.
class CapturedStderr {
  public:
    explicit CapturedStderr(const std::string& path)
        : saved_(dup(STDERR_FILENO)),
          file_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {
        dup2(file_.get(), STDERR_FILENO);
    }
    ~CapturedStderr() { dup2(saved_.get(), STDERR_FILENO); }
    // JOURNAL_STREAM as systemd sets it for this file.
    std::string StreamId() const {
        struct stat info;
        fstat(file_.get(), &info);
        return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    }

  private:
    UniqueFd saved_;
    UniqueFd file_;
};

TEST(Alert, StandardErrorIsLeftOutOnlyWhenItIsTheJournalThatSyslogReachesAnyway) {
    const TempFolder folder;
    const std::string path = folder / "stderr";
    const struct {
        const char* name;
        bool journal;        // JOURNAL_STREAM names the captured file
        const char* stream;  // otherwise this value (nullptr: unset)
        bool written;
    } cases[] = {
        {"stderr is the journal", true, nullptr, false},
        {"no JOURNAL_STREAM", false, nullptr, true},
        {"the journal is another file", false, "1:1", true},
        {"a value that is no device:inode", false, "journal", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        {
            const CapturedStderr captured(path);
            if (test.journal) {
                setenv("JOURNAL_STREAM", captured.StreamId().c_str(), 1);
            } else if (test.stream != nullptr) {
                setenv("JOURNAL_STREAM", test.stream, 1);
            } else {
                unsetenv("JOURNAL_STREAM");
            }
            Alert("tolvoGSM", "modem gone");
            unsetenv("JOURNAL_STREAM");
        }
        EXPECT_EQ(FileText(path), test.written ? "tolvoGSM: modem gone\n" : "");
    }
}

using std::chrono::steady_clock;

// Sets (or, with nullptr, removes) an environment variable for one test and puts it back.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// A stand-in for the dialog: writes its arguments, one a line, and renames the file into place
// so the test only ever reads it whole.
std::string WriteFakeDialog(const TempFolder& install, mode_t mode = 0755) {
    const std::string path = install.Write(
        "tolvoSMSAlert",
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
    chmod(path.c_str(), mode);
    return path;
}

bool WaitForFile(const std::string& path) {
    const auto deadline = steady_clock::now() + std::chrono::seconds(30);
    struct stat info {};
    while (stat(path.c_str(), &info) != 0) {
        if (steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(Alert, StartsTheDesktopDialogWithTheTextAsItIsNeverThroughAShell) {
    TempFolder install;
    const std::string dialog = WriteFakeDialog(install);
    const ScopedVariable home("TOLVOSMS_HOME", install.path().c_str());
    const ScopedVariable alerts("TOLVOSMS_ALERTS", nullptr);
    const ScopedVariable display("DISPLAY", ":97");
    const std::string text = "COM1 it's \"quoted\"; $(touch " + install.path() + "/ran) & `id`";

    Alert("tolvoGSM", text);

    ASSERT_TRUE(WaitForFile(dialog + ".args"));
    EXPECT_EQ(FileText(dialog + ".args"), "tolvoGSM\n" + text + "\n");
    struct stat info {};
    EXPECT_NE(stat((install / "ran").c_str(), &info), 0);
}

TEST(Alert, StartsNothingWhenAlertsGoToStandardErrorOnly) {
    TempFolder install;
    WriteFakeDialog(install);
    const ScopedVariable home("TOLVOSMS_HOME", install.path().c_str());
    const ScopedVariable alerts("TOLVOSMS_ALERTS", "stderr");
    const ScopedVariable display("DISPLAY", ":97");
    while (waitpid(-1, nullptr, 0) > 0) {
    }

    Alert("tolvoGSM", "COM1 not started");

    // No child at all: the dialog was never started.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A script library raises alerts inside a Perl or Node.js host: starting the dialog must not
// collect the host's own children, or the host would wait for them forever.
TEST(Alert, LeavesTheCallersOtherChildrenToTheCaller) {
    TempFolder install;
    const std::string dialog = WriteFakeDialog(install);
    const ScopedVariable home("TOLVOSMS_HOME", install.path().c_str());
    const ScopedVariable alerts("TOLVOSMS_ALERTS", nullptr);
    const ScopedVariable display("DISPLAY", ":97");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(7);
    siginfo_t ended{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT), 0);

    Alert("Dorvak", "cannot copy");

    ASSERT_TRUE(WaitForFile(dialog + ".args"));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(Alert, TheDialogIsOnlyForADesktopSessionThatWantsIt) {
    TempFolder install;
    const std::string dialog = WriteFakeDialog(install);
    TempFolder notExecutable;
    WriteFakeDialog(notExecutable, 0644);
    TempFolder empty;
    const struct {
        const char* what;
        const TempFolder& home;
        const char* display;
        const char* wayland;
        const char* alerts;
        bool shown;
    } cases[] = {
        {"X11 session", install, ":0", nullptr, nullptr, true},
        {"Wayland session", install, nullptr, "wayland-0", nullptr, true},
        {"alerts other than stderr", install, ":0", nullptr, "desktop", true},
        {"TOLVOSMS_ALERTS=stderr", install, ":0", "wayland-0", "stderr", false},
        {"no desktop session", install, nullptr, nullptr, nullptr, false},
        {"empty DISPLAY", install, "", "", nullptr, false},
        {"no dialog in the installation folder", empty, ":0", nullptr, nullptr, false},
        {"dialog not executable", notExecutable, ":0", nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedVariable home("TOLVOSMS_HOME", c.home.path().c_str());
        const ScopedVariable display("DISPLAY", c.display);
        const ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
        const ScopedVariable alerts("TOLVOSMS_ALERTS", c.alerts);
        const std::vector<std::string> command = AlertDialogCommand("QuiboSMS", "no port");
        if (c.shown) {
            EXPECT_EQ(command, (std::vector<std::string>{dialog, "QuiboSMS", "no port"}));
        } else {
            EXPECT_TRUE(command.empty());
        }
    }
}

}  // namespace
}  // namespace tolvo
