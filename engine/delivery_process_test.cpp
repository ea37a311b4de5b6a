// Delivery reports with real tolvoGSM processes against the modem simulator: every part's
// report matched, the delivery record's state, and no status report left in the memory.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/serial_ports.h"
#include "common/xml_file.h"
#include "engine/testing/gateway_fixture.h"
#include "sms_modem/pdu/pdu.h"
#include "sms_modem/sms/sms_modem.h"

namespace tolvo::engine {
namespace {

using std::chrono::seconds;

// The entries left in the modem of COM<port>, read once its engine has ended.
int EntriesInModem(const GatewayFixture& gateway, int port) {
    sms::SmsModem modem([&](const std::string&) -> Result<std::string> {
        return SerialDevicePath(gateway.install(), port);
    });
    modem.Port("COM" + std::to_string(port));
    if (!modem.Messages().Reload("SM")) return -1;
    return modem.Messages().Count();
}

struct Delivery {
    std::string state;
    std::vector<std::string> parts;  // each part's State
    int reported = 0;                // parts with a Status
    std::string msgRef;
};

Delivery ReadDelivery(const std::string& path) {
    Delivery d;
    const Result<XmlDocument> read = ReadXmlFile(path);
    if (!read) return d;
    const pugi::xml_node msg = read->root();
    d.state = msg.child_value("DlvState");
    d.msgRef = msg.child_value("MsgRef");
    for (pugi::xml_node part = msg.child("Part"); part; part = part.next_sibling("Part")) {
        d.parts.push_back(part.child_value("State"));
        if (*part.child_value("Status") != '\0') ++d.reported;
    }
    return d;
}

const std::string kLong(400, 'x');  // three parts

TEST(DeliveryReports, EveryPartIsMatchedAndTheRecordSaysWhatBecameOfTheMessage) {
    const struct {
        std::vector<std::string> options;
        std::string text;
        std::string state;
        std::vector<std::string> parts;
        int reported;
    } cases[] = {
        {{}, "one part", "Delivered", {"Delivered"}, 1},
        // Delayed into later cycles and out of order.
        {{"--report-delay", "5000,0,2500"},
         kLong,
         "Delivered",
         {"Delivered", "Delivered", "Delivered"},
         3},
        {{"--report-lose", "2"}, kLong, "Pending", {"Delivered", "Pending", "Delivered"}, 2},
        {{"--report-status", "0x21"}, "busy", "Pending", {"Pending"}, 1},
        {{"--report-status", "0x41"}, "incompatible", "Failed", {"Failed"}, 1},
        {{"--report-status", "0,0x45,0"}, kLong, "Failed", {"Delivered", "Failed", "Delivered"}, 3},
    };
    GatewayFixture gateway;
    std::vector<pid_t> engines;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int port = static_cast<int>(i) + 1;
        gateway.StartSimulator({port}, cases[i].options);
        gateway.AddPort(port, {{"Func", "3"}, {"Log", "1"}, {"DlvRpt", "1"}});
        ASSERT_TRUE(gateway.QueueRecord(port, "m.xml", "+491711234567", cases[i].text));
        engines.push_back(gateway.StartEngine({"portCOM" + std::to_string(port)}));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int port = static_cast<int>(i) + 1;
        SCOPED_TRACE(port);
        const std::string record =
            gateway.Data("gLogs/PortCOM" + std::to_string(port) + "/Rpt/m.xml");
        const auto& c = cases[i];
        EXPECT_TRUE(GatewayFixture::WaitFor(
            [&] {
                const Delivery d = ReadDelivery(record);
                return d.state == c.state && d.parts == c.parts && d.reported == c.reported;
            },
            seconds(90)))
            << FileText(record) << gateway.EngineOutput();
        // The sent log record names the parts' references, as the delivery record does.
        const Result<XmlDocument> sent =
            ReadXmlFile(gateway.Data("gLogs/PortCOM" + std::to_string(port) + "/OUT/m.xml"));
        ASSERT_TRUE(sent.ok());
        EXPECT_EQ(sent->root().child_value("MsgRef"), ReadDelivery(record).msgRef);
        EXPECT_EQ(c.parts.size() == 1 ? std::string("0") : std::string("0 1 2"),
                  sent->root().child_value("MsgRef"));
    }
    for (const pid_t engine : engines) {
        gateway.Kill(engine, SIGTERM);
        EXPECT_EQ(gateway.WaitForExit(engine, seconds(60)), 0);
    }
    // Every report that came was taken out of the memory.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(EntriesInModem(gateway, static_cast<int>(i) + 1), 0) << i + 1;
}

// Reports asked by nobody (another program on the modem, a network that sends them unasked)
// leave the memory too, each recorded once as unmatched, and a message behind them is stored.
TEST(DeliveryReports, AMemoryFullOfReportsIsEmptiedWhetherReportsAreOnOrOff) {
    for (const char* dlvRpt : {"", "1"}) {
        SCOPED_TRACE(dlvRpt);
        GatewayFixture gateway;
        gateway.StartSimulator({1}, {"--sm-size", "31"});
        std::map<std::string, std::string> settings{{"Func", "2"}, {"Log", "1"}};
        if (*dlvRpt) settings["DlvRpt"] = dlvRpt;
        gateway.AddPort(1, settings);
        for (int i = 0; i < 30; ++i) {
            // The last two are one report twice: recorded once.
            const Result<std::string> report =
                pdu::EncodeStatusReport({.smsc = "+4917000000",
                                         .messageReference = std::min(i, 28),
                                         .recipient = "+4915112345678",
                                         .serviceCentreUtc = 1798200000,
                                         .dischargeUtc = 1798200010,
                                         .status = 0});
            ASSERT_TRUE(report.ok());
            gateway.InjectRawPdu(1, *report);
        }
        gateway.Inject(1, "+4915199999999", "behind the reports");
        ASSERT_TRUE(
            GatewayFixture::WaitFor([&] { return EntriesInModem(gateway, 1) == 31; }, seconds(20)));
        const pid_t engine = gateway.StartEngine({"portCOM1"});
        EXPECT_TRUE(GatewayFixture::WaitFor(
            [&] {
                return ListXmlFiles(gateway.Data("Msgs/PortCOM1/IN")).size() == 1 &&
                       ListXmlFiles(gateway.Data("gLogs/PortCOM1/Rpt")).size() == 29;
            },
            seconds(90)))
            << gateway.EngineOutput();
        gateway.Kill(engine, SIGTERM);
        EXPECT_EQ(gateway.WaitForExit(engine, seconds(60)), 0);
        EXPECT_EQ(EntriesInModem(gateway, 1), 0);
        EXPECT_EQ(ListXmlFiles(gateway.Data("Msgs/PortCOM1/IN")).size(), 1u);
        EXPECT_EQ(ListXmlFiles(gateway.Data("gLogs/PortCOM1/Rpt")).size(), 29u);
        EXPECT_TRUE(ListXmlFiles(gateway.Data("gLogs/PortCOM1/Err")).empty());
        for (const std::string& name : ListXmlFiles(gateway.Data("gLogs/PortCOM1/Rpt"))) {
            EXPECT_EQ(ReadDelivery(gateway.Data("gLogs/PortCOM1/Rpt/" + name)).state, "Unmatched")
                << name;
        }
    }
}

// A port that only sends has no receive phase, yet its reports land in the memory: they are
// taken from it, and a received message there stays for whoever receives on the modem.
TEST(DeliveryReports, ASendOnlyPortTakesItsReportsAndLeavesReceivedMessages) {
    GatewayFixture gateway;
    gateway.StartSimulator({1}, {"--report-to", "memory"});
    gateway.AddPort(1, {{"Func", "1"}, {"Log", "1"}, {"DlvRpt", "1"}});
    gateway.Inject(1, "+4915199999999", "for another program");
    ASSERT_TRUE(
        GatewayFixture::WaitFor([&] { return EntriesInModem(gateway, 1) == 1; }, seconds(20)));
    const std::vector<std::string> names{"a.xml", "b.xml", "c.xml"};
    for (const std::string& name : names)
        ASSERT_TRUE(gateway.QueueRecord(1, name, "+491711234567", "to " + name));
    const pid_t engine = gateway.StartEngine({"portCOM1"});
    for (const std::string& name : names) {
        const std::string record = gateway.Data("gLogs/PortCOM1/Rpt/" + name);
        EXPECT_TRUE(GatewayFixture::WaitFor(
            [&] { return ReadDelivery(record).state == "Delivered"; }, seconds(90)))
            << name << FileText(record) << gateway.EngineOutput();
    }
    gateway.Kill(engine, SIGTERM);
    EXPECT_EQ(gateway.WaitForExit(engine, seconds(60)), 0);
    // Only the received message is left; nothing was received.
    EXPECT_EQ(EntriesInModem(gateway, 1), 1);
    EXPECT_TRUE(ListXmlFiles(gateway.Data("Msgs/PortCOM1/IN")).empty());
    EXPECT_TRUE(ListXmlFiles(gateway.Data("gLogs/PortCOM1/IN")).empty());
    EXPECT_TRUE(ListXmlFiles(gateway.Data("gLogs/PortCOM1/Err")).empty());
}

}  // namespace
}  // namespace tolvo::engine
