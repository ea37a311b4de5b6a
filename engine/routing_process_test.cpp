// The routing engine as a real process with a queue that it cannot empty.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "engine/testing/gateway_fixture.h"

namespace tolvo::engine {
namespace {

using std::chrono::seconds;

// Read system calls and CPU seconds (user + system) of a process so far.
struct ProcessUse {
    long long readCalls = 0;
    double cpuSeconds = 0;
};

ProcessUse UseOf(pid_t pid) {
    ProcessUse use;
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; io >> key;) {
        if (key == "syscr:") io >> use.readCalls;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));  // after the program's name
    std::string field;
    for (int i = 3; i <= 13; ++i)
        fields >> field;  // state ... cmajflt
    long long user = 0, system = 0;
    fields >> user >> system;
    use.cpuSeconds = static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return use;
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

void WriteQueued(const std::string& folder, const std::string& name, const std::string& dest) {
    std::ofstream(folder + "/" + name, std::ios::binary)
        << "<Msg><Dest>" << dest << "</Dest><MsgTxt>x</MsgTxt><MsgTime>t</MsgTime></Msg>";
}

TEST(RoutingEngine, LeavesRecordsWithoutARouteAloneUntilSomethingChanges) {
    constexpr int kUnroutable = 10000;
    GatewayFixture gateway;
    gateway.AddPort(1);
    std::ofstream(gateway.Install("RoutingRules.xml"))
        << "<RoutingRules><NR1>+91</NR1><PR1>COM1</PR1><NR2>+49</NR2><PR2>COM4</PR2>"
           "<DCOM></DCOM></RoutingRules>";
    std::ofstream(gateway.Install("StartportCOM1.sch"));
    const std::string queue = gateway.Data("Msgs/PortCOM0/OUT");
    std::filesystem::create_directories(queue);
    for (int i = 0; i < kUnroutable; ++i)
        WriteQueued(queue, "n" + std::to_string(i) + ".xml", "+3312" + std::to_string(i));
    for (int i = 0; i < 3; ++i)  // for COM4, whose queue folder is not there yet
        WriteQueued(queue, "p" + std::to_string(i) + ".xml", "+4915" + std::to_string(i));

    const pid_t engine = gateway.StartEngine({"PORTCOM0"});
    const std::string said = std::to_string(kUnroutable + 3) + " records wait in ";
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return gateway.EngineOutput().find(said) != std::string::npos; }, seconds(120)))
        << gateway.EngineOutput();

    // Nothing changes: the ticks go on (their flag checks), but no record is read again.
    const ProcessUse before = UseOf(engine);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(seconds(3));  // 15 ticks
    const ProcessUse after = UseOf(engine);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(after.readCalls - before.readCalls, 1000) << "one pass reads " << kUnroutable;
    EXPECT_LT(after.cpuSeconds - before.cpuSeconds, 0.2 * wall);

    WriteQueued(queue, "later.xml", "+9122");
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return PathExists(gateway.Data("Msgs/PortCOM1/OUT/later.xml")); }, seconds(10)));
    std::filesystem::create_directories(gateway.Data("Msgs/PortCOM4/OUT"));
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return ListXmlFiles(gateway.Data("Msgs/PortCOM4/OUT")).size() == 3; }, seconds(10)));
    EXPECT_EQ(ListXmlFiles(queue).size(), static_cast<size_t>(kUnroutable));
    EXPECT_EQ(CountOf(gateway.EngineOutput(), " without a route"), 1u);  // fewer is nothing new
    EXPECT_NE(gateway.EngineOutput().find("3 for COM4, whose queue folder "), std::string::npos);
}

}  // namespace
}  // namespace tolvo::engine
