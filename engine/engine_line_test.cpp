// Real tolvoGSM processes whose modem line goes away under them (a USB modem unplugged).
#include <gtest/gtest.h>
#include <signal.h>

#include "common/paths.h"
#include "common/records.h"
#include "common/serial_ports.h"
#include "engine/testing/gateway_fixture.h"

namespace tolvo::engine {
namespace {

using std::chrono::seconds;

// What is asked of the engine once its modem has hung up: nothing, or to end in one of the
// ways an operator or a service manager ends it.
enum class Ask { Nothing, Sigterm, FlagRemoval };

// The modem answers AT, AT+CPMS, AT+CGMI, AT+CGMM, AT+CGMR and AT+CGSN, then hangs up while the
// engine reads the last answer: from then on poll(2) says POLLHUP and read(2) gives 0 bytes.
// A line that waited for more bytes there spun at full CPU for ever, deaf to every ending.
TEST(EngineLine, AModemThatHangsUpDuringStartUpEndsTheEngineAtOnce) {
    for (const Ask ask : {Ask::Nothing, Ask::Sigterm, Ask::FlagRemoval}) {
        SCOPED_TRACE(static_cast<int>(ask));
        GatewayFixture gateway;
        gateway.StartSimulator({2}, {"--hangup-after", "6"});
        gateway.AddPort(2, {{"Log", "3"}});
        const std::string link = *SerialDevicePath(gateway.install(), 2);
        const pid_t engine = gateway.StartEngine({"portCOM2"});
        // The simulator removes the modem's link when it hangs up.
        ASSERT_TRUE(GatewayFixture::WaitFor([&] { return !PathExists(link); }, seconds(30)))
            << gateway.EngineOutput();
        if (ask == Ask::Sigterm) gateway.Kill(engine, SIGTERM);
        if (ask == Ask::FlagRemoval) DeleteStartFlag(gateway.install(), "portCOM2");
        const int status = gateway.WaitForExit(engine, seconds(15));
        ASSERT_NE(status, -1) << "the engine did not end after the hang-up\n"
                              << gateway.EngineOutput();
        EXPECT_EQ(status, 1);
        // Sigterm and flag removal may come before the dialogue noticed the hang-up.
        EXPECT_EQ(gateway.Status(2).rfind("Not Started", 0), 0u) << gateway.Status(2);
        EXPECT_FALSE(StartFlagExists(gateway.install(), "portCOM2"));
        // Said as the failure of a dialogue step (under load it may be the next write).
        const auto logged = ListXmlFiles(gateway.Data("gLogs/PortCOM2/SYS"));
        ASSERT_FALSE(logged.empty());
        const auto record = ReadMessageRecord(gateway.Data("gLogs/PortCOM2/SYS/" + logged[0]));
        ASSERT_TRUE(record) << record.error();
        EXPECT_EQ(record->text.rfind("Communication Error on COM2 [", 0), 0u) << record->text;
    }
}

}  // namespace
}  // namespace tolvo::engine
