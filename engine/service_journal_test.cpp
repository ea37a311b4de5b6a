#include "engine/service_journal.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvo::engine {
namespace {

TEST(StatusLogFilter, LogsEachStepOnceAndEveryChangeOfService) {
    const struct {
        const char* status;
        bool logged;
    } steps[] = {
        {"Initializing COM1...", true},
        {"Searching for GSM modem...", true},
        {"Started", true},
        {"Checking incoming messages...", true},
        {"Checking messages to send...", true},
        // The next ticks: the same steps, again and again.
        {"Checking incoming messages...", false},
        {"Checking messages to send...", false},
        {"Checking GSM signal strength...", true},
        {"Checking incoming messages...", false},
        // A signal check that fails, twice; the cycle goes on between the two.
        {"Not Started", true},
        {"Checking incoming messages...", false},
        {"Not Started", true},
        // A status written twice in a row is one change.
        {"Not Started", false},
        {"Not Started [GSM modem not found]", true},
        // A lost modem is a change of service each time, like its return.
        {"Waiting for the modem [[COM1] no answer]", true},
        {"Started", true},
        {"Checking incoming messages...", false},
        {"Waiting for the modem [[COM1] no answer]", true},
    };
    StatusLogFilter filter;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.status);
        EXPECT_EQ(filter.ShouldLog(step.status), step.logged);
    }
}

TEST(OneLine, LineBreaksBecomeOneBlankEach) {
    EXPECT_EQ(OneLine("Error 76\r\nPath not found\r\n [Source: tolvoGSM - CreateSysLog]"),
              "Error 76 Path not found  [Source: tolvoGSM - CreateSysLog]");
    EXPECT_EQ(OneLine("a\nb\rc\r"), "a b c ");
    EXPECT_EQ(OneLine("Started"), "Started");
}

}  // namespace
}  // namespace tolvo::engine
