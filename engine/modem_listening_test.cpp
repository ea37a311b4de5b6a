#include "engine/modem_listening.h"

#include <gtest/gtest.h>

namespace tolvo::engine {
namespace {

using std::chrono::seconds;

TEST(ModemListeningTest, IndicationsAskForWhatTheySay) {
    struct Case {
        std::string name;
        std::vector<sms::Indication> indications;
        bool list;
        bool restarted;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, false, false, {}},
        {"a new message", {{"+CMTI: \"SM\",3", ""}}, true, false, {}},
        {"a stored status report", {{"+CDSI: \"SR\",1", ""}}, true, false, {}},
        {"a status report given whole",
         {{"+CDS: 6", "0791214365F7"}},
         false,
         false,
         {"0791214365F7"}},
        {"a status report whose PDU never came", {{"+CDS: 6", ""}}, false, false, {}},
        {"a modem that started again", {{"RDY", ""}}, true, true, {}},
        {"other codes", {{"RING", ""}, {"+CREG: 1", ""}}, false, false, {}},
        {"several",
         {{"+CDS: 6", "AA"}, {"+CMTI: \"SM\",1", ""}, {"+CDS: 6", "BB"}},
         true,
         false,
         {"AA", "BB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> reports;
        const IndicationOutcome outcome = HandleIndications(
            c.indications, [&](const std::string& pdu) { reports.push_back(pdu); });
        EXPECT_EQ(outcome.list, c.list);
        EXPECT_EQ(outcome.restarted, c.restarted);
        EXPECT_EQ(reports, c.reports);
    }
}

TEST(ModemListeningTest, TheMemoryIsListedAtStartOnAskingAndEveryInterval) {
    ListingPlan plan(seconds(60));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(plan.Due(start, true));  // at start
    plan.Listing(start);
    EXPECT_FALSE(plan.Due(start + seconds(59), true));
    EXPECT_TRUE(plan.Due(start + seconds(1), false));  // a modem that announces nothing
    EXPECT_TRUE(plan.Due(start + seconds(60), true));  // the fallback listing
    plan.Ask();
    EXPECT_TRUE(plan.Due(start + seconds(1), true));
    plan.Listing(start + seconds(1));
    EXPECT_FALSE(plan.Asked());
}

TEST(ModemListeningTest, ListEveryTakesWholeSecondsInRange) {
    const std::vector<std::pair<std::string, long>> cases = {
        {"", 60},      {"5", 5},   {" 120 ", 120}, {"0", 60},  {"86400", 86400},
        {"86401", 60}, {"-3", 60}, {"1.5", 60},    {"abc", 60}};
    for (const auto& [text, seconds] : cases) {
        PortSettings settings;
        settings.listEvery = text;
        EXPECT_EQ(ListEveryOf(settings).count(), seconds) << "\"" << text << "\"";
    }
}

}  // namespace
}  // namespace tolvo::engine
