#include "console/ports/run_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "common/process.h"
#include "common/testing/temp_folder.h"
#include "console/testing/console_test_support.h"

namespace tolvo::console {
namespace {

TEST(PortNumberOf, TakesComAndOneOrTwoDigitsOnly) {
    const struct {
        const char* key;
        std::optional<int> port;
    } cases[] = {
        {"COM1", 1},
        {"COM07", 7},
        {"COM24", 24},
        {"com3", 3},
        {"COM1x", std::nullopt},
        {"COM123", std::nullopt},
        {"COM1/../../etc/x", std::nullopt},
        {"COM25", std::nullopt},
        {"COM0", std::nullopt},
        {"COM", std::nullopt},
        {"LPT1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortNumberOf(c.key), c.port) << c.key;
}

TEST(StartEngine, StartsTheInstalledEngineWithItsArgumentWithoutWaiting) {
    TempFolder install;
    EXPECT_FALSE(StartEngine(install.path(), "portCOM3").ok());
    // A stand-in engine that creates its flag, as tolvoGSM does, and then stays a while.
    const std::string engine =
        install.Write("tolvoGSM", "#!/bin/sh\ntouch \"$(dirname \"$0\")/Start$1.sch\"\nsleep 2\n");
    std::filesystem::permissions(engine, std::filesystem::perms::owner_all);
    ASSERT_TRUE(StartEngine(install.path(), "portCOM3").ok());
    EXPECT_TRUE(WaitUntil([&] { return PortFlagExists(install.path(), 3); }));
    EXPECT_TRUE(AnyPortFlagLeft(install.path()));
    ASSERT_TRUE(DeleteFlag(install.path(), "portCOM3").ok());
    EXPECT_FALSE(AnyPortFlagLeft(install.path()));
}

TEST(CheckExeFile, SeesAProgramNamedTolvoGSM) {
    TempFolder folder;
    const std::string engine = folder / "TOLVOgsm-copy";
    std::filesystem::copy_file("/bin/sleep", engine);
    const Result<pid_t> started = StartProcess({engine, "30"});
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_TRUE(WaitUntil(CheckExeFile));
    kill(*started, SIGTERM);
    waitpid(*started, nullptr, 0);
}

}  // namespace
}  // namespace tolvo::console
