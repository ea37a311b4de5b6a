#include "message_api/message_api.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "common/paths.h"
#include "common/records.h"
#include "common/testing/temp_folder.h"
#include "message_api/message_rules.h"
#include "message_api/tolvo_message.h"

namespace tolvo {
namespace {

namespace fs = std::filesystem;
using message_api::HandlePath;
using message_api::IsValidDestination;
using message_api::IsValidReadPort;
using message_api::IsValidSendPort;

constexpr LocalTime kAt{2026, 12, 13, 14, 30, 5};

// An installation in a temporary folder whose SetPath.xml names its data/ folder.
class MessageApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data_ = install_ / "data/";
        install_.MakeFolder("data");
        install_.Write("SetPath.xml", "<SetPath><IOPath> " + data_ + " </IOPath></SetPath>");
        setenv("TOLVOSMS_HOME", install_.path().c_str(), 1);
        settings_.clock = std::make_shared<FixedClock>(kAt);
        settings_.drawRandom = [] { return 42; };
    }
    void TearDown() override { unsetenv("TOLVOSMS_HOME"); }

    OutgoingMessage Outgoing(const std::string& port, const std::string& dest,
                             const std::string& text) {
        OutgoingMessage message(settings_);
        message.SettolvoSMSport(port);
        message.SetDestinationMobile(dest);
        message.SetMessageText(text);
        return message;
    }
    IncomingMessage Incoming(const std::string& port, bool autoDelete = false) {
        IncomingMessage message(settings_);
        message.SettolvoSMSport(port);
        message.SetAutoDelete(autoDelete);
        return message;
    }
    std::vector<std::string> Queued(const std::string& port = "COM3") const {
        return ListXmlFiles(data_ + "Msgs/Port" + port + "/OUT");
    }
    std::string QueuedText(const std::string& name, const std::string& port = "COM3") const {
        return ReadMessageRecord(data_ + "Msgs/Port" + port + "/OUT/" + name)->text;
    }
    std::string PutReceived(const std::string& name, const std::string& content,
                            const std::string& folder = "Msgs/PortCOM3/IN") const {
        return install_.Write("data/" + folder + "/" + name, content);
    }

    TempFolder install_;
    std::string data_;
    MessageApiSettings settings_;
};

const std::string kRecord =
    "<Msg><Dest>+491701234567</Dest><MsgTxt>Hello</MsgTxt><MsgTime>2026-12-13 "
    "09:05:03</MsgTime></Msg>";

TEST(MessageRules, DestinationsAreDigitsOrPlusAndDigits) {
    const struct {
        std::string destination;
        bool valid;
    } cases[] = {
        {"+914402776190", true},
        {"00491701234567", true},
        {"1", true},
        {"", false},
        {"+", false},
        {"+49 170", false},
        {"49a170", false},
        {"+49/170", false},
        {"..", false},
        {"+4.9", false},
        {"1e5", false},
        {"-49", false},
        {"++49", false},
        {"49\t", false},
        {std::string("+49\0"
                     "1",
                     5),
         false},
        {std::string(10000, 'a'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidDestination(c.destination), c.valid) << c.destination;
    }
}

TEST(MessageRules, PortKeysForSendAndRead) {
    const struct {
        std::string port;
        bool send;
        bool read;
    } cases[] = {
        {"COM3", true, true},
        {"com12", true, true},
        {"COM0", true, true},
        {"XYZ3", true, false},
        {"COM", false, false},
        {"COMA", false, false},
        {"COM3A", false, false},
        {"COM 3", false, false},
        {"COM3/../../x", false, false},
        {"../3", false, false},
        {"a/b3", false, false},
        {std::string("CO\0"
                     "3",
                     4),
         false, false},
        {"COM" + std::string(10000, '9'), true, true},  // refused later by the file system
        {std::string(10000, 'x'), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidSendPort(c.port), c.send) << c.port;
        EXPECT_EQ(IsValidReadPort(c.port), c.read) << c.port;
    }
}

TEST(MessageRules, HandlesNameOneRecordOfAnInFolder) {
    const std::string data = "/data/";
    EXPECT_EQ(*HandlePath(data, "3/ABC"), "/data/Msgs/Portcom3/IN/ABC.xml");
    EXPECT_EQ(*HandlePath(data, " 3/ABC "), "/data/Msgs/Portcom3/IN/ABC.xml");
    for (const std::string bad :
         {"", "3", "3/", "/ABC", "x/ABC", "3 /ABC", "3/../../etc/x", "3/a/b", "../3/x", "+3/ABC"}) {
        EXPECT_FALSE(HandlePath(data, bad).ok()) << bad;
    }
    EXPECT_FALSE(HandlePath(data, std::string("3/A\0B", 5)).ok());
}

TEST_F(MessageApiTest, SendOf160CharactersWritesOneRecord) {
    const std::string text(160, 'x');
    EXPECT_TRUE(Outgoing("COM3", " +914402776190 ", text).Send());
    ASSERT_EQ(Queued(), std::vector<std::string>{"4220261213143005.xml"});
    EXPECT_EQ(FileText(data_ + "Msgs/PortCOM3/OUT/4220261213143005.xml"),
              "<Msg><Dest>+914402776190</Dest><MsgTxt>" + text + "</MsgTxt></Msg>");
}

TEST_F(MessageApiTest, SendOf161CharactersWritesTwoParts) {
    const std::string text = std::string(145, 'a') + std::string(16, 'b');
    EXPECT_TRUE(Outgoing("COM3", "+914402776190", text).Send());
    const std::vector<std::string> names = Queued();
    ASSERT_EQ(names, (std::vector<std::string>{"4220261213143005.xml", "4220261213143006.xml"}));
    EXPECT_EQ(QueuedText(names[0]), std::string(145, 'a') + "..\r\rMSG1/2");
    EXPECT_EQ(QueuedText(names[1]), std::string(16, 'b') + "\r\rMSG2/2");
}

TEST_F(MessageApiTest, PartsAreCountedInCharactersNotBytes) {
    std::string text;
    for (int i = 0; i < 161; ++i)
        text += "\xC3\xA4";  // ä
    EXPECT_TRUE(Outgoing("COM3", "+49", text).Send());
    const std::vector<std::string> names = Queued();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(QueuedText(names[1]), text.substr(0, 32) + "\r\rMSG2/2");
}

TEST_F(MessageApiTest, LongTextsAfterTrimming) {
    // All blanks: nothing to send, and that is no failure.
    EXPECT_TRUE(Outgoing("COM3", "+49", std::string(200, ' ')).Send());
    EXPECT_TRUE(Queued().empty());
    // Long before trimming, short after it: one part that still carries its number.
    EXPECT_TRUE(
        Outgoing("COM3", "+49", std::string(100, ' ') + "hello" + std::string(60, ' ')).Send());
    ASSERT_EQ(Queued().size(), 1u);
    EXPECT_EQ(QueuedText(Queued()[0]), "hello\r\rMSG1/1");
}

TEST_F(MessageApiTest, TextBeyond225PartsIsRefusedWhole) {
    EXPECT_TRUE(Outgoing("COM3", "+49", std::string(225 * 145, 'x')).Send());
    EXPECT_EQ(Queued().size(), 225u);
    fs::remove_all(data_ + "Msgs");
    EXPECT_FALSE(Outgoing("COM3", "+49", std::string(225 * 145 + 1, 'x')).Send());
    EXPECT_FALSE(fs::exists(data_ + "Msgs"));
}

TEST_F(MessageApiTest, EmptyTextIsQueued) {
    EXPECT_TRUE(Outgoing("COM3", "+49", "").Send());
    ASSERT_EQ(Queued().size(), 1u);
    EXPECT_EQ(QueuedText(Queued()[0]), "");
}

TEST_F(MessageApiTest, SpecialCharactersAreEscapedTwiceAndComeBack) {
    const std::string text = "Tom & Jerry's <b> \"quoted\"";
    EXPECT_TRUE(Outgoing("COM3", "+49", text).Send());
    const std::string file = FileText(data_ + "Msgs/PortCOM3/OUT/" + Queued()[0]);
    EXPECT_NE(file.find("Tom &amp;amp; Jerry&amp;apos;s &amp;lt;b&amp;gt;"), std::string::npos);
    // An engine stores the same text in IN; Read gives it back unchanged.
    fs::create_directories(data_ + "Msgs/PortCOM3/IN");
    fs::copy_file(data_ + "Msgs/PortCOM3/OUT/" + Queued()[0], data_ + "Msgs/PortCOM3/IN/r.xml");
    IncomingMessage in = Incoming("COM3");
    ASSERT_TRUE(in.Read());
    EXPECT_EQ(in.MessageText(), text);
    EXPECT_EQ(in.MobileNumber(), "+49");
}

TEST_F(MessageApiTest, BadInputWritesNothing) {
    const struct {
        std::string port;
        std::string dest;
        std::string text;
    } cases[] = {
        {"COM3", "+", "x"},
        {"COM3", "+49 170", "x"},
        {"COM3", "49abc", "x"},
        {"COM3", "", "x"},
        {"COM3", "../../x", "x"},
        {"COM3",
         std::string("+49\0"
                     "1",
                     5),
         "x"},
        {"COM3", std::string(10000, '+'), "x"},
        {"COM", "+49", "x"},
        {"COMA", "+49", "x"},
        {"COM3/../../x", "+49", "x"},
        {"../../3", "+49", "x"},
        {std::string("COM\0"
                     "3",
                     5),
         "+49", "x"},
        {"COM3", "+49", std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        OutgoingMessage message = Outgoing(c.port, c.dest, c.text);
        EXPECT_FALSE(message.Send()) << c.port << " " << c.dest;
        EXPECT_EQ(message.DestinationMobile(), c.dest);  // Send changes no property
    }
    EXPECT_FALSE(fs::exists(data_ + "Msgs"));
    EXPECT_EQ(std::distance(fs::directory_iterator(install_.path()), fs::directory_iterator()), 2);
}

TEST_F(MessageApiTest, PortXyz3SendsThroughItsOwnFolderButCannotRead) {
    EXPECT_TRUE(Outgoing("XYZ3", "+49", "hi").Send());
    EXPECT_EQ(Queued("XYZ3").size(), 1u);
    PutReceived("a.xml", kRecord, "Msgs/PortXYZ3/IN");
    EXPECT_FALSE(Incoming("XYZ3").Read());
    EXPECT_TRUE(fs::exists(data_ + "Msgs/PortXYZ3/IN/a.xml"));
}

TEST_F(MessageApiTest, TooLongPortKeyFailsWithoutEscaping) {
    EXPECT_FALSE(Outgoing("COM" + std::string(10000, '1'), "+49", "hi").Send());
    EXPECT_FALSE(Incoming("COM" + std::string(10000, '1')).Read());
}

TEST_F(MessageApiTest, FoldersArePreparedAndExistingSpellingsReused) {
    fs::create_directories(data_ + "msgs/portcom3");
    EXPECT_TRUE(Outgoing("COM3", "+49", "hi").Send());
    EXPECT_EQ(ListXmlFiles(data_ + "msgs/portcom3/OUT").size(), 1u);
    EXPECT_FALSE(fs::exists(data_ + "Msgs"));
    // A missing data folder is not made: only the levels below it are.
    install_.Write("SetPath.xml",
                   "<SetPath><IOPath>" + install_.path() + "/none/</IOPath></SetPath>");
    EXPECT_FALSE(Outgoing("COM3", "+49", "hi").Send());
    EXPECT_FALSE(fs::exists(install_ / "none"));
}

TEST_F(MessageApiTest, WithoutSetPathTheInstallationFolderHoldsTheData) {
    fs::remove(install_ / "SetPath.xml");
    EXPECT_TRUE(Outgoing("COM0", "+49", "routed").Send());
    EXPECT_EQ(ListXmlFiles(install_ / "Msgs/PortCOM0/OUT").size(), 1u);
}

TEST_F(MessageApiTest, ANameTakenByAnotherMessageIsDrawnAgain) {
    int draws = 0;
    settings_.drawRandom = [&draws] { return ++draws <= 2 ? 7 : 8; };
    EXPECT_TRUE(Outgoing("COM3", "+49", "first").Send());
    EXPECT_TRUE(Outgoing("COM3", "+49", "second").Send());
    ASSERT_EQ(Queued(), (std::vector<std::string>{"720261213143005.xml", "820261213143005.xml"}));
    EXPECT_EQ(QueuedText("720261213143005.xml"), "first");
    EXPECT_EQ(QueuedText("820261213143005.xml"), "second");
}

TEST_F(MessageApiTest, ReadGivesTheRecordAndItsHandleAndDeleteRemovesIt) {
    PutReceived("abc.xml", kRecord);
    IncomingMessage in = Incoming("com3");
    ASSERT_TRUE(in.Read());
    EXPECT_EQ(in.MobileNumber(), "+491701234567");
    EXPECT_EQ(in.MessageText(), "Hello");
    EXPECT_EQ(in.MessageTime(), "2026-12-13 09:05:03");
    EXPECT_EQ(in.MessageHandle(), "3/ABC");
    // Read again without deleting: the same record.
    ASSERT_TRUE(in.Read());
    EXPECT_EQ(in.MessageHandle(), "3/ABC");
    EXPECT_TRUE(in.Delete());
    EXPECT_FALSE(fs::exists(data_ + "Msgs/PortCOM3/IN/abc.xml"));
    EXPECT_EQ(in.MobileNumber(), "");
    EXPECT_FALSE(in.Delete());
    EXPECT_FALSE(in.Read());
}

// Records of engines that keep the text as it came, and of those before: Read and the C ABI
// give the fields each has, and empty ones for what an older record lacks.
TEST_F(MessageApiTest, ReadGivesTheTextAsItCameWhenTheRecordHasIt) {
    const struct {
        const char* name;
        std::string record;
        const char* text;
        const char* original;
        const char* smscTime;
    } cases[] = {
        {"today's format", kRecord, "Hello", "", ""},
        {"with the text as it came",
         "<Msg><Dest>+4917</Dest><MsgTxt>GRÜßE, LOWER CASE &amp;amp; &amp;quot;Q&amp;quot;"
         "</MsgTxt><MsgTime>2026-12-13 09:05:03</MsgTime><OrigTxt>Grüße, lower case &amp;amp; "
         "&amp;quot;q&amp;quot;\nline</OrigTxt><SmscTime>2026-12-13T09:05:01+01:00</SmscTime>"
         "</Msg>",
         "GRÜßE, LOWER CASE & \"Q\"", "Grüße, lower case & \"q\"\nline",
         "2026-12-13T09:05:01+01:00"},
        {"an empty text as it came",
         "<Msg><Dest>+4917</Dest><MsgTxt></MsgTxt><MsgTime>t</MsgTime><OrigTxt></OrigTxt>"
         "<SmscTime></SmscTime></Msg>",
         "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PutReceived("abc.xml", c.record);
        IncomingMessage in = Incoming("COM3");
        ASSERT_TRUE(in.Read());
        EXPECT_EQ(in.MessageText(), c.text);
        EXPECT_EQ(in.OriginalText(), c.original);
        EXPECT_EQ(in.SmscTime(), c.smscTime);
        EXPECT_EQ(in.MessageTime().empty(), false);

        tolvoIncomingMessage* abi = tolvoIncomingMessage_New();
        tolvoIncomingMessage_SettolvoSMSport(abi, "COM3", 4);
        ASSERT_EQ(tolvoIncomingMessage_Read(abi), 1);
        size_t length = 0;
        const char* original = tolvoIncomingMessage_GetOriginalText(abi, &length);
        EXPECT_EQ(std::string(original, length), c.original);
        EXPECT_STREQ(tolvoIncomingMessage_GetSmscTime(abi, nullptr), c.smscTime);
        tolvoIncomingMessage_Free(abi);
        ASSERT_TRUE(in.Delete());
        EXPECT_EQ(in.OriginalText(), "");
    }
    size_t length = 7;
    EXPECT_STREQ(tolvoIncomingMessage_GetOriginalText(nullptr, &length), "");
    EXPECT_STREQ(tolvoIncomingMessage_GetSmscTime(nullptr, nullptr), "");
}

TEST_F(MessageApiTest, RecordsAreReadInNameOrder) {
    PutReceived("B.xml", "<Msg><Dest>2</Dest></Msg>");
    PutReceived("a.XML", "<Msg><Dest>1</Dest></Msg>");
    IncomingMessage in = Incoming("COM3", true);
    std::vector<std::string> seen;
    while (in.Read())
        seen.push_back(in.MobileNumber());
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
}

// One listing serves the Reads until its records are used up; records that arrive meanwhile
// come with the next listing, in name order, and none is missed.
TEST_F(MessageApiTest, RecordsAddedBetweenListingsAreReadInNameOrder) {
    const auto record = [](int n) {
        return "<Msg><Dest>" + std::to_string(n) + "</Dest><MsgTxt>m</MsgTxt></Msg>";
    };
    PutReceived("2.xml", record(2));
    PutReceived("4.xml", record(4));
    IncomingMessage in = Incoming("COM3");
    ASSERT_TRUE(in.Read());
    EXPECT_EQ(in.MobileNumber(), "2");
    PutReceived("3.xml", record(3));
    PutReceived("1.xml", record(1));
    ASSERT_TRUE(in.Read());  // not deleted: the same record again
    EXPECT_EQ(in.MobileNumber(), "2");
    std::vector<std::string> seen;
    while (in.Delete() && in.Read())
        seen.push_back(in.MobileNumber());
    EXPECT_EQ(seen, (std::vector<std::string>{"4", "1", "3"}));
    EXPECT_FALSE(in.Read());
    PutReceived("5.xml", record(5));
    ASSERT_TRUE(in.Read());
    EXPECT_EQ(in.MobileNumber(), "5");
    // Another reader took the records listed: the next listing finds what is left.
    PutReceived("6.xml", record(6));
    IncomingMessage other = Incoming("COM3", true);
    ASSERT_TRUE(other.Read());
    ASSERT_TRUE(other.Read());
    PutReceived("7.xml", record(7));
    ASSERT_TRUE(in.Read());
    EXPECT_EQ(in.MobileNumber(), "7");
    EXPECT_TRUE(in.Delete());
    EXPECT_FALSE(in.Read());
}

// A record larger than any message can be is no message: it is said, set aside as an
// unreadable one is, and the next record is read; it is never read into memory.
TEST_F(MessageApiTest, ARecordLargerThanAnyMessageIsSetAside) {
    const std::string head = "<Msg><Dest>+1</Dest><MsgTxt>";
    const std::string huge = head + std::string(kMaxRecordBytes, 'x') + "</MsgTxt></Msg>";
    PutReceived("1.xml", huge);
    PutReceived("2.xml", "<Msg><Dest>2</Dest><MsgTxt>next</MsgTxt></Msg>");
    IncomingMessage in = Incoming("COM3");
    ASSERT_TRUE(in.Read());
    EXPECT_EQ(in.MobileNumber(), "2");
    EXPECT_EQ(ListXmlFiles(data_ + "Msgs/PortCOM3/IN"), std::vector<std::string>{"2.xml"});
    EXPECT_EQ(FileText(data_ + "gLogs/PortCOM3/Err/1.xml"), huge);
}

TEST_F(MessageApiTest, AutoDeleteRemovesTheRecordAtRead) {
    PutReceived("abc.xml", kRecord);
    IncomingMessage in = Incoming("COM3", true);
    ASSERT_TRUE(in.Read());
    EXPECT_EQ(in.MessageText(), "Hello");
    EXPECT_FALSE(fs::exists(data_ + "Msgs/PortCOM3/IN/abc.xml"));
    EXPECT_FALSE(in.Delete());
}

TEST_F(MessageApiTest, ReadOfAnEmptyFolderIsFalseWithOrWithoutAutoDelete) {
    install_.MakeFolder("data/Msgs/PortCOM3/IN");
    EXPECT_FALSE(Incoming("COM3", false).Read());
    EXPECT_FALSE(Incoming("COM3", true).Read());
    EXPECT_FALSE(Incoming("COM4", false).Read());  // no folder at all
}

// An unreadable record neither hides the message after it nor vanishes: Read sets it aside in
// the port's Err log folder and gives the next one.
TEST_F(MessageApiTest, ReadSetsUnreadableRecordsAsideAndGivesTheNextOne) {
    const std::vector<std::string> broken = {"<?xml version=\"1.0\"?><Msg><Dest>1</Dest></Msg>",
                                             "not xml at all", ""};
    for (size_t i = 0; i < broken.size(); ++i)
        PutReceived(std::to_string(i + 1) + ".xml", broken[i]);
    PutReceived("4.xml", "<Msg><Dest>4</Dest><MsgTxt>ok</MsgTxt></Msg>");
    PutReceived("5.xml", "<Msg><Dest>5</Dest><MsgTxt>next</MsgTxt></Msg>");
    install_.Write("data/gLogs/PortCOM3/Err/2.xml", "older");  // a failed record of that name
    IncomingMessage in = Incoming("COM3", true);
    ASSERT_TRUE(in.Read());
    EXPECT_EQ(in.MobileNumber(), "4");
    EXPECT_EQ(in.MessageHandle(), "3/4");
    EXPECT_EQ(ListXmlFiles(data_ + "Msgs/PortCOM3/IN"), std::vector<std::string>{"5.xml"});
    const std::string err = data_ + "gLogs/PortCOM3/Err/";
    EXPECT_EQ(FileText(err + "1.xml"), broken[0]);
    EXPECT_EQ(FileText(err + "2.xml"), "older");
    EXPECT_EQ(FileText(err + "2_001.xml"), broken[1]);
    EXPECT_EQ(FileText(err + "3.xml"), broken[2]);
    ASSERT_TRUE(in.Read());
    EXPECT_EQ(in.MessageText(), "next");
    EXPECT_FALSE(in.Read());
}

// The Err folder a record is set aside into is the one the engine and the log viewer use: an
// existing one in any letter case, else made as Err, never a second one beside it.
TEST_F(MessageApiTest, SetAsideGoesIntoTheOneErrFolder) {
    for (const char* existing : {"", "ERR", "err"}) {
        fs::remove_all(data_ + "gLogs");
        if (*existing != '\0') fs::create_directories(data_ + "gLogs/PortCOM3/" + existing);
        PutReceived("1.xml", "not xml at all");
        EXPECT_FALSE(Incoming("COM3", true).Read()) << existing;
        const std::string err = *existing != '\0' ? existing : "Err";
        std::vector<std::string> logs;
        for (const auto& entry : fs::directory_iterator(data_ + "gLogs/PortCOM3"))
            logs.push_back(entry.path().filename());
        EXPECT_EQ(logs, std::vector<std::string>{err}) << existing;
        EXPECT_EQ(FileText(data_ + "gLogs/PortCOM3/" + err + "/1.xml"), "not xml at all");
    }
}

// A link in IN would hand a script whatever file it points at.
TEST_F(MessageApiTest, ReadRemovesALinkAndNeverReadsWhatItPointsAt) {
    const TempFolder outside;
    const std::string secret =
        outside.Write("secret.xml", "<Msg><Dest>+1</Dest><MsgTxt>secret</MsgTxt></Msg>");
    const std::string link = install_.MakeFolder("data/Msgs/PortCOM3/IN") + "/1.xml";
    ASSERT_EQ(symlink(secret.c_str(), link.c_str()), 0);
    PutReceived("2.xml", "<Msg><Dest>2</Dest><MsgTxt>ok</MsgTxt></Msg>");
    IncomingMessage in = Incoming("COM3");
    ASSERT_TRUE(in.Read());
    EXPECT_EQ(in.MessageText(), "ok");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(FileText(secret), "<Msg><Dest>+1</Dest><MsgTxt>secret</MsgTxt></Msg>");
    EXPECT_FALSE(fs::exists(data_ + "gLogs/PortCOM3/Err"));
}

TEST_F(MessageApiTest, SettersLetGoOfTheMessageHeld) {
    PutReceived("abc.xml", kRecord);
    IncomingMessage in = Incoming("COM3");
    ASSERT_TRUE(in.Read());
    in.SetAutoDelete(false);
    EXPECT_EQ(in.MobileNumber(), "");
    EXPECT_FALSE(in.Delete());
    ASSERT_TRUE(in.Read());
    in.SettolvoSMSport("COM3");
    EXPECT_EQ(in.MessageText(), "");
    EXPECT_TRUE(fs::exists(data_ + "Msgs/PortCOM3/IN/abc.xml"));
}

TEST_F(MessageApiTest, DeleteFindsFoldersAndNamesInAnyCase) {
    PutReceived("abc.Xml", kRecord, "MSGS/PortCOM3/in");
    IncomingMessage in = Incoming("Com3");
    ASSERT_TRUE(in.Read());
    EXPECT_EQ(in.MessageHandle(), "3/ABC");
    EXPECT_TRUE(in.Delete());
    EXPECT_TRUE(ListXmlFiles(data_ + "MSGS/PortCOM3/in").empty());
}

TEST_F(MessageApiTest, ReadNeverTakesAnUnfinishedRecord) {
    // A writer's temporary file, half written, as the atomic writer names it: never listed.
    PutReceived(".202612130905030001.xml.Ab12Cd.tmp", "<Msg><Dest>+49</De");
    IncomingMessage in = Incoming("COM3");
    EXPECT_FALSE(in.Read());
    EXPECT_TRUE(fs::exists(data_ + "Msgs/PortCOM3/IN/.202612130905030001.xml.Ab12Cd.tmp"));

    // An engine storing records while a script reads and deletes them: every record is read
    // whole, none is met half-written (which Read would take for unreadable and delete).
    const std::string folder = install_.MakeFolder("data/Msgs/PortCOM3/IN");
    constexpr int kRecords = 300;
    const std::string text(2000, 'z');
    std::atomic<bool> done{false};
    std::thread engine([&] {
        for (int i = 0; i < kRecords; ++i) {
            (void)WriteRecord(folder, std::to_string(100000 + i) + ".xml", RecordKind::Received,
                              {"+49", text, "2026-12-13 09:05:03"});
        }
        done = true;
    });
    int read = 0;
    IncomingMessage script = Incoming("COM3", true);
    while (!done || !ListXmlFiles(folder).empty()) {
        if (!script.Read()) continue;
        EXPECT_EQ(script.MessageText(), text);
        ++read;
    }
    engine.join();
    EXPECT_EQ(read, kRecords);
}

TEST_F(MessageApiTest, ContainerHandsOutOneObjectOfEachAndSharesAssignedOnes) {
    tolvoMessage container(settings_);
    EXPECT_EQ(container.Incoming(), container.Incoming());
    EXPECT_EQ(container.Outgoing(), container.Outgoing());
    auto mine = std::make_shared<OutgoingMessage>(settings_);
    container.SetOutgoing(mine);
    container.Outgoing()->SettolvoSMSport("COM3");
    EXPECT_EQ(mine->tolvoSMSport(), "COM3");
    container.SetOutgoing(nullptr);
    EXPECT_EQ(container.Outgoing(), mine);
}

TEST_F(MessageApiTest, CAbiQueuesReadsAndDeletes) {
    tolvoOutgoingMessage* out = tolvoOutgoingMessage_New();
    tolvoOutgoingMessage_SettolvoSMSport(out, "COM3", 4);
    tolvoOutgoingMessage_SetDestinationMobile(out,
                                              "+49\0"
                                              "1",
                                              5);
    tolvoOutgoingMessage_SetMessageText(out, "hi & bye", 8);
    EXPECT_EQ(tolvoOutgoingMessage_Send(out), 0);  // the NUL is refused, not cut off
    size_t length = 0;
    tolvoOutgoingMessage_GetDestinationMobile(out, &length);
    EXPECT_EQ(length, 5u);
    tolvoOutgoingMessage_SetDestinationMobile(out, "+491", 4);
    EXPECT_EQ(tolvoOutgoingMessage_Send(out), 1);
    EXPECT_STREQ(tolvoOutgoingMessage_GetMessageText(out, nullptr), "hi & bye");
    tolvoOutgoingMessage_Free(out);

    const std::vector<std::string> queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    fs::create_directories(data_ + "Msgs/PortCOM3/IN");
    fs::copy_file(data_ + "Msgs/PortCOM3/OUT/" + queued[0], data_ + "Msgs/PortCOM3/IN/x.xml");

    tolvoMessageContainer* container = tolvoMessage_New();
    tolvoIncomingMessage* in = tolvoMessage_GetIncoming(container);
    tolvoIncomingMessage_SettolvoSMSport(in, "COM3", 4);
    tolvoIncomingMessage* same = tolvoMessage_GetIncoming(container);
    EXPECT_STREQ(tolvoIncomingMessage_GettolvoSMSport(same, nullptr), "COM3");
    ASSERT_EQ(tolvoIncomingMessage_Read(in), 1);
    EXPECT_STREQ(tolvoIncomingMessage_GetMobileNumber(in, nullptr), "+491");
    EXPECT_STREQ(tolvoIncomingMessage_GetMessageText(in, &length), "hi & bye");
    EXPECT_EQ(length, 8u);
    EXPECT_STREQ(tolvoIncomingMessage_GetMessageTime(in, nullptr), "");
    EXPECT_EQ(tolvoIncomingMessage_Delete(in), 1);
    EXPECT_EQ(tolvoIncomingMessage_Delete(in), 0);
    tolvoIncomingMessage_Free(in);
    tolvoIncomingMessage_Free(same);
    tolvoMessage_Free(container);

    // Null handles are harmless.
    EXPECT_EQ(tolvoOutgoingMessage_Send(nullptr), 0);
    EXPECT_STREQ(tolvoIncomingMessage_GetMessageText(nullptr, &length), "");
    tolvoOutgoingMessage_SetMessageText(nullptr, "x", 1);
    tolvoIncomingMessage_Free(nullptr);
}

}  // namespace
}  // namespace tolvo
