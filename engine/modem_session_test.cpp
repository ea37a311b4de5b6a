// One modem session for the engine's life, counted by the simulator's command log: the set-up
// once, the idle traffic, announced messages listed at once, the fallback listing, a modem
// that announces nothing and one that starts again mid-run.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <thread>

#include "common/paths.h"
#include "common/records.h"
#include "engine/testing/gateway_fixture.h"

namespace tolvo::engine {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::vector<std::string> CommandsReceived(const std::string& commandLog) {
    std::vector<std::string> commands;
    std::ifstream in(commandLog);
    for (std::string line; std::getline(in, line);)
        commands.push_back(JsonField(line, "command"));
    return commands;
}

long CountOf(const std::vector<std::string>& commands, const std::string& prefix) {
    return std::count_if(commands.begin(), commands.end(),
                         [&](const std::string& c) { return c.starts_with(prefix); });
}

std::map<std::string, int> StoredTexts(const std::string& folder) {
    std::map<std::string, int> texts;
    for (const std::string& name : ListXmlFiles(folder)) {
        const Result<MessageRecord> record = ReadMessageRecord(folder + "/" + name);
        ++texts[record ? record->text : "unreadable record " + name];
    }
    return texts;
}

// A running engine for COM1 against one simulator with `options`, its command log counted.
class SessionFixture {
  public:
    SessionFixture(const std::vector<std::string>& options,
                   const std::map<std::string, std::string>& settings) {
        std::vector<std::string> all{"--commands", commandLog};
        all.insert(all.end(), options.begin(), options.end());
        gateway.StartSimulator({1}, all);
        std::map<std::string, std::string> port{{"Func", "3"}, {"Log", "1"}};
        for (const auto& [key, value] : settings)
            port[key] = value;
        gateway.AddPort(1, port);
        engine = gateway.StartEngine({"portCOM1"});
    }
    ~SessionFixture() {
        gateway.Kill(engine, SIGTERM);
        gateway.WaitForExit(engine, seconds(20));
    }

    std::vector<std::string> Commands() const { return CommandsReceived(commandLog); }
    // The start-up dialogue is over and the first listing done.
    bool WaitForFirstListing() const {
        return GatewayFixture::WaitFor([&] { return CountOf(Commands(), "AT+CMGL") >= 1; },
                                       seconds(60));
    }
    bool WaitForStored(size_t count) const {
        return GatewayFixture::WaitFor(
            [&] { return StoredTexts(gateway.Data("Msgs/PortCOM1/IN")).size() >= count; },
            seconds(60));
    }
    // Waits for `span` to pass: for counting what an idle engine sends meanwhile.
    static void Pass(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        GatewayFixture::WaitFor([&] { return std::chrono::steady_clock::now() >= end; },
                                span + seconds(1));
    }

    GatewayFixture gateway;
    const std::string commandLog = gateway.Data("commands.jsonl");
    pid_t engine = -1;
};

// Today's engine sent 215 commands a minute while idle (the line opened and the modem set up
// again every 2 s cycle); now only the signal check (every 10 s) and the fallback listing
// (ListEvery, 5 s here) remain.
TEST(EngineModemSession, AnIdleEngineSendsOnlySignalChecksAndFallbackListings) {
    SessionFixture session({}, {{"ListEvery", "5"}});
    ASSERT_TRUE(session.WaitForFirstListing()) << session.gateway.EngineOutput();
    const size_t before = session.Commands().size();
    constexpr auto kWindow = seconds(21);
    SessionFixture::Pass(kWindow);
    const std::vector<std::string> all = session.Commands();
    const std::vector<std::string> idle(all.begin() + static_cast<long>(before), all.end());
    // At most 3 signal checks and 5 listings in 21 s; every command is one of them.
    EXPECT_LE(CountOf(idle, "AT+CSQ"), 3);
    EXPECT_LE(CountOf(idle, "AT+CMGL=4"), 5);
    EXPECT_EQ(static_cast<long>(idle.size()), CountOf(idle, "AT+CSQ") + CountOf(idle, "AT+CMGL=4"))
        << ::testing::PrintToString(idle);
    EXPECT_GE(CountOf(idle, "AT+CMGL=4"), 1);  // the fallback listing still runs
    // The set-up was sent once, at start.
    EXPECT_EQ(CountOf(all, "AT+CNMI"), 1);
    EXPECT_EQ(CountOf(all, "AT+CMGF=0"), 1);
}

// With the fallback listing an hour away, only the announcement can have the message listed.
TEST(EngineModemSession, AnAnnouncedMessageIsStoredAtOnce) {
    SessionFixture session({}, {{"ListEvery", "3600"}});
    ASSERT_TRUE(session.WaitForFirstListing()) << session.gateway.EngineOutput();
    const long listings = CountOf(session.Commands(), "AT+CMGL");
    session.gateway.Inject(1, "+491511", "announced");
    ASSERT_TRUE(session.WaitForStored(1)) << session.gateway.EngineOutput();
    EXPECT_EQ(StoredTexts(session.gateway.Data("Msgs/PortCOM1/IN")),
              (std::map<std::string, int>{{"ANNOUNCED", 1}}));
    const std::vector<std::string> commands = session.Commands();
    EXPECT_EQ(CountOf(commands, "AT+CMGL") - listings, 1);  // one listing, for the +CMTI
    EXPECT_EQ(CountOf(commands, "AT+CNMI"), 1);
}

TEST(EngineModemSession, AMessageWhoseAnnouncementIsLostIsStoredByTheFallbackListing) {
    SessionFixture session({"--drop-announcements"}, {{"ListEvery", "3"}});
    ASSERT_TRUE(session.WaitForFirstListing()) << session.gateway.EngineOutput();
    session.gateway.Inject(1, "+491512", "unannounced");
    ASSERT_TRUE(session.WaitForStored(1)) << session.gateway.EngineOutput();
    EXPECT_EQ(StoredTexts(session.gateway.Data("Msgs/PortCOM1/IN")),
              (std::map<std::string, int>{{"UNANNOUNCED", 1}}));
}

// A modem that refuses every form of AT+CNMI is listed every cycle, as before, and works.
TEST(EngineModemSession, AModemThatRefusesAnnouncementsIsListedEveryCycle) {
    SessionFixture session({"--cnmi-refused"}, {{"ListEvery", "3600"}});
    ASSERT_TRUE(session.WaitForFirstListing()) << session.gateway.EngineOutput();
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return CountOf(session.Commands(), "AT+CMGL=4") >= 3; }, seconds(60)));
    session.gateway.Inject(1, "+491513", "polled");
    ASSERT_TRUE(session.gateway.QueueRecord(1, "1.xml", "+4915", "out"));
    ASSERT_TRUE(session.WaitForStored(1)) << session.gateway.EngineOutput();
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return session.gateway.SentLog().size() == 1; },
                                        seconds(60)));
    const std::vector<std::string> commands = session.Commands();
    // Each form tried once, at the one set-up.
    EXPECT_EQ(CountOf(commands, "AT+CNMI"), 4);
    EXPECT_EQ(CountOf(commands, "AT+CMGF=0"), 1);
}

// The simulator starts again after 30 commands (with a listing every second that is soon):
// back in text mode, announcing nothing. The engine sets it up again and loses nothing.
TEST(EngineModemSession, AModemThatStartsAgainMidRunIsSetUpAgainAndLosesNothing) {
    SessionFixture session({"--reset-after", "30"}, {{"ListEvery", "1"}});
    ASSERT_TRUE(session.WaitForFirstListing()) << session.gateway.EngineOutput();
    session.gateway.Inject(1, "+491514", "before");
    ASSERT_TRUE(session.WaitForStored(1)) << session.gateway.EngineOutput();
    ASSERT_TRUE(
        GatewayFixture::WaitFor([&] { return session.Commands().size() > 30; }, seconds(90)));
    session.gateway.Inject(1, "+491515", "after");
    ASSERT_TRUE(session.gateway.QueueRecord(1, "2.xml", "+4915", "sent after"));
    ASSERT_TRUE(session.WaitForStored(2)) << session.gateway.EngineOutput();
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return session.gateway.SentLog().size() == 1; },
                                        seconds(60)));
    EXPECT_EQ(StoredTexts(session.gateway.Data("Msgs/PortCOM1/IN")),
              (std::map<std::string, int>{{"BEFORE", 1}, {"AFTER", 1}}));
    const std::vector<std::string> commands = session.Commands();
    EXPECT_EQ(CountOf(commands, "AT+CNMI"), 2);  // at start and after the restart
    EXPECT_EQ(CountOf(commands, "AT+CMGF=0"), 2) << ::testing::PrintToString(commands);
    EXPECT_EQ(session.gateway.Status(1).find("Not Started"), std::string::npos);
}

}  // namespace
}  // namespace tolvo::engine
