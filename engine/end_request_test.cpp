#include "engine/end_request.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/paths.h"
#include "common/testing/temp_folder.h"

namespace tolvo::engine {
namespace {

using std::chrono::milliseconds;

// The engine's ending signals are blocked, as main blocks them, so a raised one waits.
class EndRequestTest : public testing::Test {
  protected:
    void SetUp() override {
        sigset_t signals;
        sigemptyset(&signals);
        for (const int signal : {SIGTERM, SIGHUP, SIGINT})
            sigaddset(&signals, signal);
        ASSERT_EQ(sigprocmask(SIG_BLOCK, &signals, &saved_), 0);
        ASSERT_TRUE(CreateStartFlag(install_.path(), "portCOM1"));
    }
    void TearDown() override { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

    TempFolder install_;
    sigset_t saved_{};
};

TEST_F(EndRequestTest, AnEndingSignalEndsAWaitAndStays) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        EndRequest end(install_.path(), "portCOM1");
        EXPECT_EQ(end.Wait(milliseconds(30)), EndReason::None);
        raise(signal);
        EXPECT_EQ(end.Wait(milliseconds(60000)), EndReason::Signal) << strsignal(signal);
        EXPECT_EQ(end.Check(), EndReason::Signal);  // taken once, kept
        EXPECT_EQ(end.WaitForSignal(milliseconds(60000)), EndReason::Signal);
    }
}

TEST_F(EndRequestTest, TheFlagGoneEndsAWaitButNotTheTimerWait) {
    EndRequest end(install_.path(), "portCOM1");
    ASSERT_TRUE(DeleteStartFlag(install_.path(), "PORTcom1"));
    // Between two cycles only signals count: the next cycle looks at the flag first.
    EXPECT_EQ(end.WaitForSignal(milliseconds(30)), EndReason::None);
    EXPECT_EQ(end.Wait(milliseconds(60000)), EndReason::FlagGone);
    EXPECT_EQ(end.reason(), EndReason::FlagGone);
}

}  // namespace
}  // namespace tolvo::engine
