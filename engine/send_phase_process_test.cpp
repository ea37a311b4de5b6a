// The send phase under faults, with real tolvoGSM processes against the modem simulator: what
// becomes of the record in hand when the modem fails, and of records that are no records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/temp_folder.h"
#include "engine/gateway_fixture.h"

namespace tolvo::engine {
namespace {

using std::chrono::seconds;

size_t CountXml(const std::string& folder) {
    return ListXmlFiles(folder).size();
}

std::vector<std::string> RecordTexts(const std::string& folder) {
    std::vector<std::string> texts;
    for (const std::string& name : ListXmlFiles(folder)) {
        const Result<MessageRecord> record = ReadMessageRecord(folder + "/" + name);
        texts.push_back(record ? record->text : record.error());
    }
    return texts;
}

// Twenty records on a modem that fails mid-queue: each record is sent, still queued, or (when
// its message may have gone out) copied to Err, even with Log 0.
TEST(SendPhaseFaults, ARecordWhoseMessageNeverReachedTheModemStaysQueued) {
    const struct {
        const char* name;
        std::vector<std::string> options;
    } faults[] = {
        // Each strikes in the middle of a cycle's sends, before a PDU: at the AT check, at a
        // set-up command or at AT+CMGS.
        {"silent", {"--no-answer", "--faults-after", "30"}},
        {"garbage", {"--garbage", "40", "--faults-after", "32"}},
        {"hang-up", {"--hangup-after", "31"}},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        GatewayFixture gateway;
        gateway.StartSimulator({1}, fault.options);
        // Ended rather than waiting for the modem, so what the failure left can be counted.
        gateway.AddPort(1, {{"Func", "1"}, {"Log", "0"}, {"OutMsgCnt", "3"}, {"ModemLost", "End"}});
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(gateway.QueueRecord(1, std::to_string(100 + i) + ".xml", "+4915",
                                            "m" + std::to_string(i)));
        }
        const pid_t engine = gateway.StartEngine({"portCOM1"});
        EXPECT_EQ(gateway.WaitForExit(engine, seconds(120)), 1) << gateway.EngineOutput();
        const size_t sent = gateway.SentLog().size();
        const size_t copied = CountXml(gateway.Data("gLogs/PortCOM1/Err"));
        const size_t waiting = CountXml(gateway.Data("Msgs/PortCOM1/OUT"));
        EXPECT_EQ(sent + copied + waiting, 20u)
            << sent << " sent, " << copied << " copied, " << waiting << " waiting";
        EXPECT_GT(waiting, 10u);
        // Log 0: no log of any kind but the copy of a message that may have gone out.
        EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/SYS")), 0u);
    }
}

TEST(SendPhaseFaults, AMessageWhoseAnswerNeverCameIsCopiedToErrWhateverLogSays) {
    GatewayFixture gateway;
    gateway.StartSimulator({1}, {"--silent-after-pdu"});
    gateway.AddPort(1, {{"Func", "1"}, {"Log", "0"}, {"ModemLost", "End"}});
    ASSERT_TRUE(gateway.QueueRecord(1, "a.xml", "+4915", "maybe"));
    ASSERT_TRUE(gateway.QueueRecord(1, "b.xml", "+4915", "later"));
    const std::string original = FileText(gateway.Data("Msgs/PortCOM1/OUT/a.xml"));
    const pid_t engine = gateway.StartEngine({"portCOM1"});
    EXPECT_EQ(gateway.WaitForExit(engine, seconds(120)), 1) << gateway.EngineOutput();
    ASSERT_EQ(gateway.SentLog().size(), 1u);  // it did go out: a resend would duplicate it
    EXPECT_EQ(FileText(gateway.Data("gLogs/PortCOM1/Err/a.xml")), original);
    EXPECT_EQ(ListXmlFiles(gateway.Data("Msgs/PortCOM1/OUT")), std::vector<std::string>{"b.xml"});
    EXPECT_NE(gateway.EngineOutput().find("may or may not have been sent"), std::string::npos)
        << gateway.EngineOutput();
}

// Seven broken records queued together each leave a system log record and their bytes in Err,
// whatever Log says; a sent log record whose name is taken takes the next free one.
TEST(SendPhaseFaults, EveryUnreadableRecordIsSetAsideAndLogged) {
    for (const char* log : {"0", "3"}) {
        SCOPED_TRACE(std::string("Log ") + log);
        GatewayFixture gateway;
        gateway.StartSimulator({1});
        gateway.AddPort(1, {{"Func", "1"}, {"Log", log}, {"OutMsgCnt", "20"}});
        const TempFolder scratch;
        std::vector<std::string> broken;
        for (int i = 0; i < 7; ++i) {
            broken.push_back(i % 2 == 0 ? "<Msg><Dest>+4915</Dest>" + std::to_string(i)
                                        : "not xml " + std::to_string(i));
            ASSERT_TRUE(MoveFileNoReplace(
                            scratch.Write("r", broken.back()),
                            gateway.Data("Msgs/PortCOM1/OUT/" + std::to_string(10 + i) + ".xml"))
                            .ok());
        }
        ASSERT_TRUE(gateway.QueueRecord(1, "20.xml", "+4915", "good"));
        scratch.Write("older.xml", "<Msg><Dest>+1</Dest><MsgTxt>older</MsgTxt></Msg>");
        ASSERT_TRUE(
            MoveFileNoReplace(scratch / "older.xml", gateway.Data("gLogs/PortCOM1/OUT/20.xml"))
                .ok());
        const size_t sentLogs = std::string(log) == "3" ? 2 : 1;
        gateway.StartEngine({"portCOM1"});
        ASSERT_TRUE(GatewayFixture::WaitFor(
            [&] {
                // Sent, deleted from the queue and (with Log 3) logged.
                return gateway.SentLog().size() == 1 &&
                       CountXml(gateway.Data("Msgs/PortCOM1/OUT")) == 0 &&
                       CountXml(gateway.Data("gLogs/PortCOM1/OUT")) == sentLogs;
            },
            seconds(60)))
            << gateway.EngineOutput();
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(
                FileText(gateway.Data("gLogs/PortCOM1/Err/" + std::to_string(10 + i) + ".xml")),
                broken[i]);
        }
        const std::vector<std::string> reports = RecordTexts(gateway.Data("gLogs/PortCOM1/SYS"));
        ASSERT_EQ(reports.size(), 7u);
        for (int i = 0; i < 7; ++i) {
            const std::string name = "Msgs/PortCOM1/OUT/" + std::to_string(10 + i) + ".xml";
            EXPECT_EQ(std::count_if(
                          reports.begin(), reports.end(),
                          [&](const std::string& r) { return r.find(name) != std::string::npos; }),
                      1)
                << name;
        }
        EXPECT_EQ(RecordTexts(gateway.Data("gLogs/PortCOM1/OUT")),
                  (sentLogs == 2 ? std::vector<std::string>{"older", "good"}
                                 : std::vector<std::string>{"older"}));
    }
}

// A link in the queue would send whatever file it points at.
TEST(SendPhaseFaults, ALinkInTheQueueIsRemovedAndNothingItPointsAtIsSent) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "1"}, {"Log", "0"}});
    const TempFolder outside;
    const std::string secret =
        outside.Write("secret.xml", "<Msg><Dest>+4915</Dest><MsgTxt>secret</MsgTxt></Msg>");
    const std::string link = gateway.Data("Msgs/PortCOM1/OUT/a.xml");
    ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
    ASSERT_TRUE(gateway.QueueRecord(1, "b.xml", "+4915", "good"));
    gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] {
            return !gateway.SentLog().empty() && CountXml(gateway.Data("Msgs/PortCOM1/OUT")) == 0;
        },
        seconds(60)))
        << gateway.EngineOutput();
    std::vector<std::string> sent;
    for (const std::string& line : gateway.SentLog())
        sent.push_back(JsonField(line, "text"));
    EXPECT_EQ(sent, std::vector<std::string>{"good"});
    struct stat info;
    EXPECT_NE(lstat(link.c_str(), &info), 0);  // the link itself is gone
    EXPECT_EQ(FileText(secret), "<Msg><Dest>+4915</Dest><MsgTxt>secret</MsgTxt></Msg>");
    EXPECT_EQ(CountXml(gateway.Data("gLogs/PortCOM1/Err")), 0u);  // the target is never copied
    const std::vector<std::string> reports = RecordTexts(gateway.Data("gLogs/PortCOM1/SYS"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(link + " is a symbolic link to " + secret), std::string::npos)
        << reports[0];
}

}  // namespace
}  // namespace tolvo::engine
