#include "engine/routing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/paths.h"
#include "common/records.h"
#include "common/testing/temp_folder.h"

namespace tolvo::engine {
namespace {

RoutingRules Rules(std::initializer_list<std::pair<const char*, const char*>> rules,
                   const char* defaultPort) {
    RoutingRules result;
    int k = 0;
    for (const auto& [prefix, port] : rules) {
        result.prefixes[k] = prefix;
        result.ports[k++] = port;
    }
    result.defaultPort = defaultPort;
    return result;
}

TEST(ChoosePort, TakesTheFirstMatchingPrefixThenTheDefault) {
    const RoutingRules rules = Rules({{"+91", "COM1"}, {"+9144", "COM2"}, {"+49", ""}}, "COM3");
    EXPECT_EQ(rules.ChoosePort("+914402776190"), "COM1");  // first wins, not the longest
    EXPECT_EQ(rules.ChoosePort("+4915"), "COM3");          // a rule without port is unused
    EXPECT_EQ(Rules({{"+91", "COM1"}}, "").ChoosePort("+33"), "");
    EXPECT_TRUE(rules.Present());
    EXPECT_FALSE(Rules({{" ", "COM1"}}, "COM3").Present());  // the default alone does not count
}

TEST(RoutedQueueFolder, AcceptsRealPortKeysOnly) {
    EXPECT_EQ(RoutedQueueFolder("/d/", "COM3"), "/d/Msgs/PortCOM3/OUT");
    EXPECT_EQ(RoutedQueueFolder("/d/", "com24"), "/d/Msgs/PortCOM24/OUT");
    for (const char* bad : {"", "COM0", "COM25", "COM03", "COM3/../../x", "../x", "COM"}) {
        EXPECT_EQ(RoutedQueueFolder("/d/", bad), "") << bad;
    }
}

// A routing engine's state below a temporary folder, and the alerts its router gives.
struct RoutingSetUp {
    explicit RoutingSetUp(RoutingRules rules) {
        state.installFolder = root.MakeFolder("install");
        state.portArgument = "PORTCOM0";
        state.dataFolder = root.path() + "/data/";
        state.routing = std::move(rules);
        state.folders.queue = root.MakeFolder("data/Msgs/PortCOM0/OUT");
        root.Write("install/StartPORTCOM0.sch", "");
    }
    void Queue(const char* name, const char* dest) const {
        ASSERT_TRUE(
            WriteRecord(state.folders.queue, name, RecordKind::Queued, {dest, "x", "t"}).ok());
    }
    std::vector<std::string> Queued(const char* folder = "data/Msgs/PortCOM0/OUT") const {
        return ListXmlFiles(root / folder);
    }
    Router::AlertSink Sink() {
        return [this](std::string_view text) { alerts.emplace_back(text); };
    }

    TempFolder root;
    EngineState state;
    std::vector<std::string> alerts;
};

TEST(RoutingTick, MovesWhatItCanAndStopsAtARecordWithoutDestination) {
    RoutingSetUp setUp(Rules({{"+91", "COM1"}, {"+9144", "COM2"}}, ""));
    setUp.root.MakeFolder("data/Msgs/PortCOM1/OUT");
    setUp.root.MakeFolder("data/Msgs/PortCOM2/OUT");
    setUp.root.Write("install/StartportCOM2.sch", "");
    setUp.Queue("1.xml", "+914402776190");
    setUp.Queue("2.xml", "+33123");  // no port: stays
    setUp.Queue("3.xml", "");        // deleted, and the tick ends
    setUp.Queue("4.xml", "+9144");
    Router router(setUp.state, setUp.Sink());

    ASSERT_EQ(*router.Tick(), RoutingOutcome::Continue);
    EXPECT_EQ(setUp.Queued("data/Msgs/PortCOM1/OUT"), std::vector<std::string>{"1.xml"});
    EXPECT_EQ(setUp.Queued(), (std::vector<std::string>{"2.xml", "4.xml"}));
    EXPECT_TRUE(setUp.alerts.empty());  // the pass did not get through the queue
    ASSERT_EQ(*router.Tick(), RoutingOutcome::Continue);
    EXPECT_EQ(setUp.Queued("data/Msgs/PortCOM1/OUT").size(), 2u);  // +9144 matches +91 first
    EXPECT_EQ(setUp.Queued(), std::vector<std::string>{"2.xml"});
    EXPECT_TRUE(StartFlagExists(setUp.state.installFolder, "PORTCOM0"));
}

TEST(RoutingTick, DeletesAnUnreadableRecordOrALinkAndSaysSo) {
    RoutingSetUp setUp(Rules({{"+91", "COM1"}}, ""));
    setUp.root.Write("install/StartportCOM1.sch", "");
    setUp.root.MakeFolder("data/Msgs/PortCOM1/OUT");
    setUp.root.Write("outside.xml", "<Msg><Dest>+9199</Dest><MsgTxt>secret</MsgTxt></Msg>");
    setUp.root.Write("data/Msgs/PortCOM0/OUT/1.xml", "<Msg><Dest>+91");
    ASSERT_EQ(symlink((setUp.root / "outside.xml").c_str(),
                      (setUp.state.folders.queue + "/2.xml").c_str()),
              0);
    Router router(setUp.state, setUp.Sink());
    for (int tick = 0; tick < 2; ++tick)
        ASSERT_EQ(*router.Tick(), RoutingOutcome::Continue);
    EXPECT_TRUE(setUp.Queued().empty());
    EXPECT_TRUE(setUp.Queued("data/Msgs/PortCOM1/OUT").empty());  // the link's target stays put
    EXPECT_TRUE(PathExists(setUp.root / "outside.xml"));
    ASSERT_EQ(setUp.alerts.size(), 2u);
    EXPECT_NE(setUp.alerts[0].find("/1.xml from the routing queue: "), std::string::npos)
        << setUp.alerts[0];
    EXPECT_NE(setUp.alerts[1].find("/2.xml from the routing queue: "), std::string::npos)
        << setUp.alerts[1];
}

TEST(RoutingTick, EndsWhenNoPortRunsAndRenamesAroundATakenName) {
    RoutingSetUp setUp(Rules({{"+91", "COM1"}}, ""));
    Router router(setUp.state, setUp.Sink());
    ASSERT_EQ(*router.Tick(), RoutingOutcome::Continue);  // deletes its own flag
    EXPECT_EQ(*router.Tick(), RoutingOutcome::FlagGone);

    setUp.root.Write("install/StartPORTCOM0.sch", "");
    setUp.root.Write("install/StartportCOM1.sch", "");
    setUp.root.Write("data/Msgs/PortCOM1/OUT/5.xml", "<Msg/>");
    setUp.Queue("5.xml", "+91");
    ASSERT_EQ(*router.Tick(), RoutingOutcome::Continue);
    EXPECT_EQ(setUp.Queued("data/Msgs/PortCOM1/OUT"),
              (std::vector<std::string>{"5-1.xml", "5.xml"}));
    EXPECT_EQ(FileText(setUp.root / "data/Msgs/PortCOM1/OUT/5.xml"),
              "<Msg/>");  // the old one stays
}

TEST(RoutingTick, SaysOnceWhatWaitsAndRoutesItWhenItsQueueFolderAppears) {
    RoutingSetUp setUp(Rules({{"+49", "COM4"}, {"+33", "COM99"}}, ""));
    setUp.root.Write("install/StartportCOM1.sch", "");
    setUp.root.MakeFolder("data/Msgs/PortCOM1/OUT");
    setUp.Queue("a.xml", "+4915");
    setUp.Queue("b.xml", "+4916");
    setUp.Queue("c.xml", "+4420");
    setUp.Queue("d.xml", "+3312");
    Router router(setUp.state, setUp.Sink());
    for (int tick = 0; tick < 3; ++tick)
        ASSERT_EQ(*router.Tick(), RoutingOutcome::Continue);
    const std::string queue = setUp.state.folders.queue;
    ASSERT_EQ(
        setUp.alerts,
        std::vector<std::string>{
            "4 records wait in " + queue + " without a route: 1 matches no routing rule, " +
            "and no default port is set; 2 for COM4, whose queue folder " + setUp.state.dataFolder +
            "Msgs/PortCOM4/OUT does not exist; 1 for \"COM99\", " + "which is not COM1 to COM24"});

    setUp.Queue("e.xml", "+4917");  // one more joins them: said again
    ASSERT_EQ(*router.Tick(), RoutingOutcome::Continue);
    ASSERT_EQ(setUp.alerts.size(), 2u);
    EXPECT_EQ(setUp.alerts[1].rfind("5 records wait in ", 0), 0u) << setUp.alerts[1];

    setUp.root.MakeFolder("data/Msgs/PortCOM4/OUT");  // the port and its queue appear
    ASSERT_EQ(*router.Tick(), RoutingOutcome::Continue);
    EXPECT_EQ(setUp.Queued("data/Msgs/PortCOM4/OUT"),
              (std::vector<std::string>{"a.xml", "b.xml", "e.xml"}));
    EXPECT_EQ(setUp.Queued(), (std::vector<std::string>{"c.xml", "d.xml"}));
    EXPECT_EQ(setUp.alerts.size(), 2u);  // fewer waiting is nothing new
}

}  // namespace
}  // namespace tolvo::engine
