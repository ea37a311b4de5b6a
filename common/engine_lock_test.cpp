#include "common/engine_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "common/testing/temp_folder.h"
#include "common/time_text.h"

namespace tolvo {
namespace {

TEST(EngineLockPath, OneFilePerPortWhateverTheCaseOfTheArgument) {
    EXPECT_EQ(EngineLockPath("/srv/gw", "portCOM3"), "/srv/gw/tolvoGSM-PORTCOM3.lock");
    EXPECT_EQ(EngineLockPath("/srv/gw/", " portcom3 "), "/srv/gw/tolvoGSM-PORTCOM3.lock");
    EXPECT_EQ(EngineLockPathForPort("/srv/gw", 12), "/srv/gw/tolvoGSM-PORTCOM12.lock");
    EXPECT_EQ(EngineLockPathForPort("/srv/gw", 0), "/srv/gw/tolvoGSM-PORTCOM0.lock");
    // The argument names a file of the installation folder, never one elsewhere.
    EXPECT_EQ(EngineLockPath("/srv/gw", "portCOM1/../../etc/x"),
              "/srv/gw/tolvoGSM-PORTCOM1_.._.._ETC_X.lock");
}

TEST(EngineLock, ASecondLockOfThePortIsRefusedAndNamesTheHolder) {
    const TempFolder install;
    {
        const EngineLock first = EngineLock::Take(install.path(), "portCOM3");
        ASSERT_EQ(first.outcome(), EngineLock::Outcome::Taken) << first.error();
        const EngineLock second = EngineLock::Take(install.path(), "PORTcom3");
        EXPECT_EQ(second.outcome(), EngineLock::Outcome::Held);
        EXPECT_EQ(second.holder().pid, getpid());
        EXPECT_EQ(second.holder().started, ProcessStartTime(getpid()));
        const EngineLiveness probed = ProbeEngineOfPort(install.path(), 3);
        EXPECT_EQ(probed.state, Liveness::Running);
        EXPECT_EQ(probed.process.pid, getpid());
        // Another port is another lock.
        EXPECT_EQ(EngineLock::Take(install.path(), "portCOM13").outcome(),
                  EngineLock::Outcome::Taken);
    }
    EXPECT_EQ(ProbeEngineOfPort(install.path(), 3).state, Liveness::NotRunning);
    EXPECT_EQ(EngineLock::Take(install.path(), "portCOM3").outcome(), EngineLock::Outcome::Taken);
}

// The service user and an operator of the group must both be able to lock it.
TEST(EngineLock, ANewLockFileIsWritableForTheGroupWhateverTheUmask) {
    const TempFolder install;
    const mode_t before = umask(022);
    const EngineLock lock = EngineLock::Take(install.path(), "portCOM4");
    umask(before);
    ASSERT_EQ(lock.outcome(), EngineLock::Outcome::Taken);
    struct stat info {};
    ASSERT_EQ(stat(EngineLockPath(install.path(), "portCOM4").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0664u);
}

TEST(EngineLock, AProbeOfAPortThatNeverRanCreatesNothing) {
    const TempFolder install;
    const EngineLiveness probed = ProbeEngine(install.path(), "portCOM1");
    EXPECT_EQ(probed.state, Liveness::NotRunning);
    EXPECT_TRUE(std::filesystem::is_empty(install.path()));
}

TEST(EngineLock, APidLeftInTheFileIsBelievedOnlyWhileItsProcessExists) {
    const TempFolder install;
    const EngineLock lock = EngineLock::Take(install.path(), "portCOM1");
    ASSERT_EQ(lock.outcome(), EngineLock::Outcome::Taken);
    // A holder that has not yet written its pid over the one of the engine before it.
    install.Write("tolvoGSM-PORTCOM1.lock", "2147483646\n");
    const EngineLiveness probed = ProbeEngineOfPort(install.path(), 1);
    EXPECT_EQ(probed.state, Liveness::Running);
    EXPECT_EQ(probed.process.pid, 0);
    EXPECT_EQ(probed.process.started, "");
}

TEST(EngineLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    const TempFolder install;
    install.Write("elsewhere", "keep");
    std::filesystem::create_symlink(install / "elsewhere", install / "tolvoGSM-PORTCOM2.lock");
    const EngineLock lock = EngineLock::Take(install.path(), "portCOM2");
    EXPECT_EQ(lock.outcome(), EngineLock::Outcome::Failed);
    EXPECT_NE(lock.error().find("tolvoGSM-PORTCOM2.lock"), std::string::npos) << lock.error();
    const EngineLiveness probed = ProbeEngineOfPort(install.path(), 2);
    EXPECT_EQ(probed.state, Liveness::Unknown);
    EXPECT_FALSE(probed.error.empty());
    EXPECT_EQ(FileText(install / "elsewhere"), "keep");
}

// A probe takes no lock: an engine starting while the status is asked is never refused.
TEST(EngineLock, ProbesNeverMakeATakeFail) {
    const TempFolder install;
    std::atomic<bool> done{false};
    std::thread prober([&] {
        while (!done)
            (void)ProbeEngineOfPort(install.path(), 5);
    });
    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
        if (EngineLock::Take(install.path(), "portCOM5").outcome() != EngineLock::Outcome::Taken)
            ++refused;
    }
    done = true;
    prober.join();
    EXPECT_EQ(refused, 0);
}

// The kernel lets go of the lock of a process that is killed.
TEST(EngineLock, AKilledHolderLeavesThePortNotRunning) {
    const TempFolder install;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const EngineLock lock = EngineLock::Take(install.path(), "portCOM7");
        const char taken = lock.outcome() == EngineLock::Outcome::Taken ? 'y' : 'n';
        [[maybe_unused]] const ssize_t n = write(ready[1], &taken, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    close(ready[0]);
    ASSERT_EQ(taken, 'y');
    const EngineLiveness running = ProbeEngineOfPort(install.path(), 7);
    EXPECT_EQ(running.state, Liveness::Running);
    EXPECT_EQ(running.process.pid, child);
    EXPECT_FALSE(running.process.started.empty());
    const EngineLock refused = EngineLock::Take(install.path(), "portCOM7");
    EXPECT_EQ(refused.outcome(), EngineLock::Outcome::Held);
    EXPECT_EQ(refused.holder().pid, child);

    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(ProbeEngineOfPort(install.path(), 7).state, Liveness::NotRunning);
    EXPECT_EQ(EngineLock::Take(install.path(), "portCOM7").outcome(), EngineLock::Outcome::Taken);
}

TEST(ProcessStartTime, IsThatOfARunningProcessAndEmptyForNone) {
    const std::string started = ProcessStartTime(getpid());
    ASSERT_EQ(started.size(), 19u) << started;
    EXPECT_LE(started, GeneralDateTime(LocalTimeAt(time(nullptr))));
    EXPECT_EQ(ProcessStartTime(2147483646), "");
    EXPECT_EQ(ProcessStartTime(0), "");
}

}  // namespace
}  // namespace tolvo
