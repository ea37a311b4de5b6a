#include "engine/routing.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "common/records.h"
#include "common/temp_folder.h"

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

TEST(RoutingTick, MovesWhatItCanAndStopsAtARecordWithoutDestination) {
    const TempFolder root;
    EngineState state;
    state.installFolder = root.MakeFolder("install");
    state.portArgument = "PORTCOM0";
    state.dataFolder = root.path() + "/data/";
    state.routing = Rules({{"+91", "COM1"}, {"+9144", "COM2"}}, "");
    state.folders.queue = root.MakeFolder("data/Msgs/PortCOM0/OUT");
    root.MakeFolder("data/Msgs/PortCOM1/OUT");
    root.MakeFolder("data/Msgs/PortCOM2/OUT");
    root.Write("install/StartPORTCOM0.sch", "");
    root.Write("install/StartportCOM2.sch", "");
    const auto queue = [&](const char* name, const char* dest) {
        ASSERT_TRUE(
            WriteRecord(state.folders.queue, name, RecordKind::Queued, {dest, "x", "t"}).ok());
    };
    queue("1.xml", "+914402776190");
    queue("2.xml", "+33123");  // no port: stays
    queue("3.xml", "");        // deleted, and the tick ends
    queue("4.xml", "+9144");

    ASSERT_EQ(*RoutingTick(state), RoutingOutcome::Continue);
    EXPECT_EQ(ListXmlFiles(root / "data/Msgs/PortCOM1/OUT"), std::vector<std::string>{"1.xml"});
    EXPECT_EQ(ListXmlFiles(state.folders.queue), (std::vector<std::string>{"2.xml", "4.xml"}));
    ASSERT_EQ(*RoutingTick(state), RoutingOutcome::Continue);
    EXPECT_EQ(ListXmlFiles(root / "data/Msgs/PortCOM1/OUT").size(), 2u);  // +9144 matches +91 first
    EXPECT_EQ(ListXmlFiles(state.folders.queue), std::vector<std::string>{"2.xml"});
    EXPECT_TRUE(StartFlagExists(state.installFolder, "PORTCOM0"));
}

TEST(RoutingTick, EndsWhenNoPortRunsAndRenamesAroundATakenName) {
    const TempFolder root;
    EngineState state;
    state.installFolder = root.MakeFolder("install");
    state.portArgument = "PORTCOM0";
    state.dataFolder = root.path() + "/data/";
    state.routing = Rules({{"+91", "COM1"}}, "");
    state.folders.queue = root.MakeFolder("data/Msgs/PortCOM0/OUT");
    root.Write("install/StartPORTCOM0.sch", "");
    ASSERT_EQ(*RoutingTick(state), RoutingOutcome::Continue);  // deletes its own flag
    EXPECT_EQ(*RoutingTick(state), RoutingOutcome::FlagGone);

    root.Write("install/StartPORTCOM0.sch", "");
    root.Write("install/StartportCOM1.sch", "");
    root.Write("data/Msgs/PortCOM1/OUT/5.xml", "<Msg/>");
    ASSERT_TRUE(
        WriteRecord(state.folders.queue, "5.xml", RecordKind::Queued, {"+91", "x", "t"}).ok());
    ASSERT_EQ(*RoutingTick(state), RoutingOutcome::Continue);
    EXPECT_EQ(ListXmlFiles(root / "data/Msgs/PortCOM1/OUT"),
              (std::vector<std::string>{"5-1.xml", "5.xml"}));
    EXPECT_EQ(FileText(root / "data/Msgs/PortCOM1/OUT/5.xml"), "<Msg/>");  // the old one stays
}

}  // namespace
}  // namespace tolvo::engine
