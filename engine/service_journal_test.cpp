#include "engine/service_journal.h"

#include <gtest/gtest.h>

#include <string>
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

TEST(StatusLogFilter, StatusesOfSingleMessagesAreLoggedAtEveryChangeAndNeverRemembered) {
    const struct {
        const char* status;
        bool logged;
    } steps[] = {
        {"Checking incoming messages...", true},
        {"Processing message 1 of 2 (From:+4915100000001)", true},
        {"Processing message 2 of 2 (From:+4915100000001)", true},
        {"Checking messages to send...", true},
        {"Sending message to +4915100000001", true},
        {"Sending message to +4915100000002", true},
        // The next tick: the same sender and the same number again.
        {"Checking incoming messages...", false},
        {"Processing message 1 of 2 (From:+4915100000001)", true},
        {"Checking messages to send...", false},
        {"Sending message to +4915100000001", true},
        {"Sending message to +4915100000001", false},  // twice in a row is one change
    };
    StatusLogFilter filter;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.status);
        EXPECT_EQ(filter.ShouldLog(step.status), step.logged);
    }
    // Months of traffic, each message to or from its own number: only the two steps stay.
    for (int i = 0; i < 20000; ++i) {
        const std::string number = "+4917" + std::to_string(10000000 + i);
        filter.ShouldLog("Checking incoming messages...");
        filter.ShouldLog("Processing message 1 of 1 (From:" + number + ")");
        filter.ShouldLog("Checking messages to send...");
        filter.ShouldLog("Sending message to " + number);
    }
    EXPECT_EQ(filter.Remembered(), 2u);
}

TEST(StatusLogFilter, StepsBeyondTheRememberedOnesAreLoggedAtEveryChange) {
    StatusLogFilter filter;
    const auto step = [](size_t n) { return "Step " + std::to_string(n) + "..."; };
    for (size_t n = 0; n < StatusLogFilter::kMaxRemembered + 10; ++n)
        EXPECT_TRUE(filter.ShouldLog(step(n)));
    EXPECT_EQ(filter.Remembered(), StatusLogFilter::kMaxRemembered);
    EXPECT_FALSE(filter.ShouldLog(step(0)));  // remembered
    EXPECT_TRUE(filter.ShouldLog(step(StatusLogFilter::kMaxRemembered + 5)));
    EXPECT_EQ(filter.Remembered(), StatusLogFilter::kMaxRemembered);
}

TEST(OneLine, LineBreaksBecomeOneBlankEach) {
    EXPECT_EQ(OneLine("Error 76\r\nPath not found\r\n [Source: tolvoGSM - CreateSysLog]"),
              "Error 76 Path not found  [Source: tolvoGSM - CreateSysLog]");
    EXPECT_EQ(OneLine("a\nb\rc\r"), "a b c ");
    EXPECT_EQ(OneLine("Started"), "Started");
}

}  // namespace
}  // namespace tolvo::engine
