// The send phase under faults, with real tolvoGSM processes against the modem simulator: what
// becomes of the record in hand when the modem fails, and of records that are no records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/testing/temp_folder.h"
#include "engine/testing/gateway_fixture.h"

namespace tolvo::engine {
namespace {

using std::chrono::seconds;

size_t CountXml(const std::string& folder) {
    return ListXmlFiles(folder).size();
}

std::vector<std::string> Destinations(const GatewayFixture& gateway) {
    std::vector<std::string> sent;
    for (const std::string& line : gateway.SentLog())
        sent.push_back(JsonField(line, "to"));
    return sent;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Twenty records on a modem that fails mid-queue: each record is sent, still queued, or (when
// its message may have gone out) copied to Err, even with Log 0.
TEST(SendPhaseFaults, ARecordWhoseMessageNeverReachedTheModemStaysQueued) {
    const struct {
        const char* name;
        std::vector<std::string> options;
    } faults[] = {
        // Each strikes before a PDU, after the start-up dialogue's 8 commands: at the AT check
        // and at a set-up command of the modem's one set-up, and at the line's hang-up before
        // the first AT+CSCA.
        {"silent", {"--no-answer", "--faults-after", "8"}},
        {"garbage", {"--garbage", "40", "--faults-after", "10"}},
        {"hang-up", {"--hangup-after", "12"}},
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

// Err keeps every copy: a refused record whose name an older copy has takes the next free name.
TEST(SendPhaseFaults, ARefusedRecordsCopyNeverReplacesAnOlderOne) {
    GatewayFixture gateway;
    gateway.StartSimulator({1}, {"--cmgs-error", "500"});
    gateway.AddPort(1, {{"Func", "1"}, {"Log", "1"}});
    const std::string err = gateway.Data("gLogs/PortCOM1/Err");
    const TempFolder scratch;
    ASSERT_TRUE(MoveFileNoReplace(scratch.Write("older", "<Msg>older</Msg>"), err + "/a.XML").ok());
    ASSERT_TRUE(gateway.QueueRecord(1, "a.xml", "+4915", "first"));
    const std::string first = FileText(gateway.Data("Msgs/PortCOM1/OUT/a.xml"));
    gateway.StartEngine({"portCOM1"});
    const std::string queue = gateway.Data("Msgs/PortCOM1/OUT");
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return CountXml(err) == 2 && CountXml(queue) == 0; },
                                        seconds(60)))
        << gateway.EngineOutput();
    // The same name queued again, as a producer's counter that started over would.
    ASSERT_TRUE(gateway.QueueRecord(1, "a.xml", "+4915", "second"));
    const std::string second = FileText(gateway.Data("Msgs/PortCOM1/OUT/a.xml"));
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return CountXml(err) == 3 && CountXml(queue) == 0; },
                                        seconds(60)))
        << gateway.EngineOutput();
    EXPECT_EQ(FileText(err + "/a.XML"), "<Msg>older</Msg>");
    EXPECT_EQ(FileText(err + "/a_001.xml"), first);
    EXPECT_EQ(FileText(err + "/a_002.xml"), second);
    EXPECT_TRUE(gateway.SentLog().empty());
}

// A record without a destination is set aside and said, whatever Log says; one without a text
// is a message still (a producer may queue an empty text): it goes, and the log says so.
TEST(SendPhaseFaults, ARecordWithoutDestinationIsSetAsideAndOneWithoutTextGoesLogged) {
    const struct {
        const char* name;
        const char* content;
        const char* said;  // in the system log (and, when set aside, on the alert channel)
        bool setAside;
    } cases[] = {
        {"no-dest.xml", "<Msg><MsgTxt>to nobody</MsgTxt></Msg>", "has no Dest", true},
        {"empty-dest.xml", "<Msg><Dest></Dest><MsgTxt>to nobody</MsgTxt></Msg>",
         "has an empty Dest", true},
        {"blank-dest.xml", "<Msg><Dest>   </Dest><MsgTxt>to nobody</MsgTxt></Msg>",
         "has an empty Dest", true},
        {"no-children.xml", "<Msg/>", "has no Dest", true},
        {"no-text.xml", "<Msg><Dest>+4911</Dest><MsgTime>t</MsgTime></Msg>", "has no MsgTxt",
         false},
        {"empty-text.xml", "<Msg><Dest>+4912</Dest><MsgTxt/></Msg>", "has an empty MsgTxt", false},
        {"blank-text.xml", "<Msg><Dest>+4913</Dest><MsgTxt>   </MsgTxt></Msg>",
         "has an empty MsgTxt", false},
    };
    for (const char* log : {"0", "2"}) {
        SCOPED_TRACE(std::string("Log ") + log);
        const bool logsErrors = std::string(log) == "2";
        GatewayFixture gateway;
        gateway.StartSimulator({1});
        gateway.AddPort(1, {{"Func", "1"}, {"Log", log}, {"OutMsgCnt", "20"}});
        const TempFolder scratch;
        for (const auto& c : cases) {
            ASSERT_TRUE(MoveFileNoReplace(scratch.Write(c.name, c.content),
                                          gateway.Data(std::string("Msgs/PortCOM1/OUT/") + c.name))
                            .ok());
        }
        // Four set aside, and with Log 2 three empty messages logged once they went.
        const size_t reported = logsErrors ? 7 : 4;
        gateway.StartEngine({"portCOM1"});
        ASSERT_TRUE(GatewayFixture::WaitFor(
            [&] {
                return gateway.SentLog().size() == 3 &&
                       CountXml(gateway.Data("Msgs/PortCOM1/OUT")) == 0 &&
                       CountXml(gateway.Data("gLogs/PortCOM1/SYS")) == reported;
            },
            seconds(60)))
            << gateway.EngineOutput();
        std::vector<std::string> sent = Destinations(gateway);
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, (std::vector<std::string>{"+4911", "+4912", "+4913"}));
        for (const std::string& line : gateway.SentLog())
            EXPECT_EQ(JsonField(line, "text"), "") << line;
        const std::vector<std::string> reports = RecordTexts(gateway.Data("gLogs/PortCOM1/SYS"));
        const std::string output = gateway.EngineOutput();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = gateway.Data(std::string("Msgs/PortCOM1/OUT/") + c.name);
            const std::string copy = gateway.Data(std::string("gLogs/PortCOM1/Err/") + c.name);
            const auto said = [&](const std::string& r) {
                return r.find(path + " " + c.said) != std::string::npos;
            };
            if (c.setAside) {
                EXPECT_EQ(FileText(copy), c.content);
                EXPECT_EQ(std::count_if(reports.begin(), reports.end(), said), 1);
                EXPECT_EQ(Occurrences(output, path + " " + c.said), 1u) << output;
            } else {
                EXPECT_FALSE(PathExists(copy));
                EXPECT_EQ(std::count_if(reports.begin(), reports.end(), said), logsErrors ? 1 : 0);
            }
        }
    }
}

// A data folder that stops taking changes after a send: the sent record cannot be deleted.
// Left in the queue it would go again at the next cycle, or after a restart; so it is noted
// outside the data folder, nothing more is sent while the queue cannot be written, the engine
// says so and waits, and once the folder takes changes again the record is set aside.
TEST(SendPhaseFaults, ARecordThatCannotBeDeletedAfterItsSendIsNeverSentAgain) {
    GatewayFixture gateway;
    gateway.StartSimulator({1});
    gateway.AddPort(1, {{"Func", "1"}, {"Log", "1"}});
    const std::string queue = gateway.Data("Msgs/PortCOM1/OUT");
    ASSERT_TRUE(gateway.QueueRecord(1, "a.xml", "+4901", "first"));
    ASSERT_TRUE(gateway.QueueRecord(1, "b.xml", "+4902", "second"));
    const std::string original = FileText(queue + "/a.xml");
    FrozenFolder frozen(queue);
    if (!frozen.frozen())
        GTEST_SKIP() << "cannot make " << queue << " read-only: " << frozen.error();
    const std::string note = gateway.Install("UndeletedCOM1.txt");
    const pid_t first = gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return gateway.Status(1).rfind("Sending waits: cannot delete " + queue, 0) == 0; },
        seconds(60)))
        << gateway.Status(1) << "\n"
        << gateway.EngineOutput();
    EXPECT_EQ(FileText(note), "a.xml\n");
    EXPECT_EQ(Destinations(gateway), std::vector<std::string>{"+4901"});
    EXPECT_EQ(Occurrences(gateway.EngineOutput(), "sending waits: cannot delete " + queue), 1u)
        << gateway.EngineOutput();
    EXPECT_EQ(gateway.WaitForExit(first, std::chrono::milliseconds(0)), -1);  // it waits
    // Killed while it waits, and started again on a folder that still takes no change.
    gateway.Kill(first, SIGKILL);
    ASSERT_NE(gateway.WaitForExit(first, seconds(10)), -1);
    const pid_t second = gateway.StartEngine({"portCOM1"});
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] { return gateway.Status(1).rfind("Sending waits: cannot set aside " + queue, 0) == 0; },
        seconds(60)))
        << gateway.Status(1) << "\n"
        << gateway.EngineOutput();
    EXPECT_EQ(Destinations(gateway), std::vector<std::string>{"+4901"});
    frozen.Thaw();
    ASSERT_TRUE(GatewayFixture::WaitFor([&] { return CountXml(queue) == 0; }, seconds(60)))
        << gateway.Status(1) << "\n"
        << gateway.EngineOutput();
    ASSERT_TRUE(GatewayFixture::WaitFor(
        [&] {
            return gateway.SentLog().size() == 2 &&
                   CountXml(gateway.Data("gLogs/PortCOM1/OUT")) == 2;
        },
        seconds(60)))
        << gateway.EngineOutput();
    EXPECT_EQ(Destinations(gateway), (std::vector<std::string>{"+4901", "+4902"}));
    EXPECT_EQ(FileText(gateway.Data("gLogs/PortCOM1/Err/a.xml")), original);
    // It was sent: logged so, once.
    EXPECT_EQ(RecordTexts(gateway.Data("gLogs/PortCOM1/OUT")),
              (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(PathExists(note));
    const std::string output = gateway.EngineOutput();
    EXPECT_NE(output.find(queue + "/a.xml could not be deleted after it was sent or tried: not "
                                  "sent again"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("sending goes on"), std::string::npos) << output;
    gateway.Kill(second, SIGTERM);
    EXPECT_EQ(gateway.WaitForExit(second, seconds(30)), 0);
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
