#include "sender/quibo_sms.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/engine_lock.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/testing/temp_folder.h"

namespace tolvo::sender {
namespace {

constexpr const char* kInsufficient = "ERROR: Insufficient command line parameter(s)!";
constexpr const char* kInvalid = "ERROR: Invalid command line parameter(s)!";
constexpr const char* kExpected = "ERROR: Command line parameter(s) expected!";
constexpr const char* kNoFolder = "ERROR: Cannot read message folder definition!";

struct Shown {
    std::string title;
    std::string text;
};

// An installation folder with SetPath.xml naming its "data/" folder, a fixed clock at
// 13 December 2026 14:30:05 and the alerts caught.
class Sender : public ::testing::Test {
  protected:
    Sender() {
        install.MakeFolder("data");
        WriteSetPath("<SetPath><IOPath>" + Data() + "</IOPath></SetPath>");
        env.installFolder = install.path();
        env.clock = &clock;
        env.alert = [this](std::string_view title, std::string_view text) {
            alerts.push_back({std::string(title), std::string(text)});
        };
    }

    std::string Data() const { return install / "data/"; }
    void WriteSetPath(const std::string& content) const { install.Write("SetPath.xml", content); }
    ExitStatus RunLine(const std::string& line) { return sender::Run({line}, env); }
    std::string Out(int port = 3) const {
        return ResolvePath(Data(), "Msgs/PortCOM" + std::to_string(port) + "/OUT");
    }
    std::vector<std::string> Names(int port = 3) const { return ListXmlFiles(Out(port)); }
    // Destinations of the queued records in the order they were written (counter order).
    std::vector<std::string> Dests(int port = 3) const {
        std::vector<std::string> names = Names(port);
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        std::vector<std::string> dests;
        for (const std::string& name : names) {
            const Result<MessageRecord> record = ReadMessageRecord(Out(port) + "/" + name);
            dests.push_back(record ? record->dest : "unreadable " + name);
        }
        return dests;
    }
    std::string SysLog() const {
        return ResolvePath(Data(), "gLogs/PortCOM3/SYS/20261213143006.xml");
    }

    TempFolder install;
    FixedClock clock{{2026, 12, 13, 14, 30, 5}};
    Environment env;
    std::vector<Shown> alerts;
};

TEST_F(Sender, QueuesTheCommandLinesOfTheManual) {
    const struct {
        const char* line;
        std::vector<std::string> dests;
    } cases[] = {
        {"3 +914402776190 Hello world", {"+914402776190"}},
        {"3 914402776190 Hi", {"+914402776190"}},
        {"3 +914402776190,+914402776191 Hi", {"+914402776190", "+914402776191"}},
        {"3 +1,,+2, Hi", {"+1", "+2"}},
        {"  3 +1 Hi  ", {"+1"}},
        {"3 +12345678901234567890 Hi", {"+12345678901234567890"}},
    };
    for (const auto& c : cases) {
        TempFolder fresh;
        fresh.MakeFolder("data");
        fresh.Write("SetPath.xml", "<SetPath><IOPath>" + fresh / "data/" + "</IOPath></SetPath>");
        env.installFolder = fresh.path();
        alerts.clear();
        EXPECT_EQ(sender::Run({c.line}, env), ExitStatus::Queued) << c.line;
        EXPECT_TRUE(alerts.empty()) << c.line << ": " << alerts.front().text;
        const std::string out = ResolvePath(fresh / "data/", "Msgs/PortCOM3/OUT");
        const std::vector<std::string> names = ListXmlFiles(out);
        ASSERT_EQ(names.size(), c.dests.size()) << c.line;
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(names[i], std::to_string(i + 1) + "20261213143005_.XML") << c.line;
            EXPECT_EQ(ReadMessageRecord(out + "/" + names[i])->dest, c.dests[i]) << c.line;
        }
    }
}

TEST_F(Sender, WritesTheRecordOfTheFirstExample) {
    ASSERT_EQ(RunLine("3 +914402776190 Hello world"), ExitStatus::Queued);
    EXPECT_EQ(FileText(Out() + "/120261213143005_.XML"),
              "<Msg><Dest>+914402776190</Dest><MsgTxt> Hello world</MsgTxt>"
              "<MsgTime>2026-12-13 14:30:05</MsgTime></Msg>");
}

TEST_F(Sender, RefusesBadCommandLinesAndWritesNothing) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"", kExpected},
        {"    ", kExpected},
        {"3 +914402776190", kInsufficient},
        {"3  +914402776190 Hi", kInsufficient},  // two blanks after the port number
        {"3 +914402776190  ", kInsufficient},
        {"3 +1    ", kInsufficient},
        {"3 ,,, Hi", kInsufficient},
        {"3", kInsufficient},
        {"COM3 +914402776190 Hi", kInvalid},
        {"-1 +1 Hi", kInvalid},
        {"+3 +1 Hi", kInvalid},
        {"3.0 +1 Hi", kInvalid},
        {"25 +1 Hi", kInvalid},
        {"99999999999999999999999 +1 Hi", kInvalid},
        {"3/../../x +1 Hi", kInvalid},
        {"../3 +1 Hi", kInvalid},
        {"3 +123456789012345678901 Hi",
         "ERROR: Invalid destination number: +123456789012345678901 (more than 20 characters)!"},
        {"3 +1,+123456789012345678901 Hi", "ERROR: Invalid destination number: +1234"},
        {"3 ../../etc/passwd.txt Hi", "ERROR: Invalid phone book name: ../../etc/passwd.txt!"},
        {"3 sub/list.TXT Hi", "ERROR: Invalid phone book name: sub/list.TXT!"},
        // Neither a number nor a phone book: refused now, not failed by the engine later.
        {"3 friends Hi", "ERROR: Invalid destination: friends (a number is digits"},
        {"3 abc Hi", "ERROR: Invalid destination: abc ("},
        {"3 +1,abc Hi", "ERROR: Invalid destination: abc ("},
        {"3 + Hi", "ERROR: Invalid destination: + ("},
        {"3 ++1 Hi", "ERROR: Invalid destination: ++1 ("},
        {"3 1+2 Hi", "ERROR: Invalid destination: 1+2 ("},
        {"3 +1/../x Hi", "ERROR: Invalid destination: +1/../x ("},
        {"3 list.csv Hi", "ERROR: Invalid destination: list.csv ("},
    };
    for (const auto& c : cases) {
        alerts.clear();
        EXPECT_EQ(RunLine(c.line), ExitStatus::Refused) << c.line;
        ASSERT_EQ(alerts.size(), 1u) << c.line;
        EXPECT_EQ(alerts[0].title, "QuiboSMS");
        EXPECT_EQ(alerts[0].text.substr(0, std::string(c.message).size()), c.message) << c.line;
    }
    EXPECT_FALSE(PathExists(Data() + "Msgs"));
    EXPECT_FALSE(PathExists(Data() + "gLogs"));
}

TEST_F(Sender, HandlesArgumentsOfTenThousandCharacters) {
    const std::string longText(10000, '9');
    const struct {
        std::string line;
        ExitStatus status;
    } cases[] = {
        {"3 " + longText + " Hi", ExitStatus::Refused},  // no SMS address is that long
        {longText + " +1 Hi", ExitStatus::Refused},
        {std::string(10000, '0') + "3 +1 Hi", ExitStatus::Queued},  // port 3
        {"3 " + longText + ".txt Hi", ExitStatus::Failed},          // no such file can exist
        {"3 +1 " + longText, ExitStatus::Queued},
    };
    for (const auto& c : cases) {
        alerts.clear();
        EXPECT_EQ(RunLine(c.line), c.status) << c.line.substr(0, 20);
        for (const Shown& alert : alerts)
            EXPECT_LT(alert.text.size(), 300u);  // a message shows the start only
    }
    ASSERT_EQ(Names().size(), 2u);
    EXPECT_EQ(ReadQueuedRecord(Out() + "/220261213143005_.XML").text, longText);
}

TEST_F(Sender, KeepsTheMessageTextAsTyped) {
    const struct {
        std::vector<std::string> arguments;
        const char* text;  // as the engine's reader gives it back (trimmed)
        const char* inFile;
    } cases[] = {
        {{"3", "+1", "Hello   world"}, "Hello   world", "<MsgTxt> Hello   world</MsgTxt>"},
        {{"3 +1 Hello", "world"}, "Hello world", "<MsgTxt> Hello world</MsgTxt>"},
        // Escaped by the system's escaping, then by the XML writer: twice in the file.
        {{"3", "+1", "A&B", "<x>"}, "A&B <x>", "<MsgTxt> A&amp;amp;B &amp;lt;x&amp;gt;</MsgTxt>"},
        {{"3", "+1", "Tom's", "\"hat\""},
         "Tom's \"hat\"",
         "<MsgTxt> Tom&amp;apos;s &amp;quot;hat&amp;quot;</MsgTxt>"},
        // Bytes that are not UTF-8 are read as Windows-1252.
        {{"3", "+1", "caf\xE9"}, "caf\xC3\xA9", "<MsgTxt> caf\xC3\xA9</MsgTxt>"},
    };
    for (const auto& c : cases) {
        TempFolder fresh;
        fresh.Write("SetPath.xml", "<SetPath><IOPath>" + fresh.path() + "</IOPath></SetPath>");
        env.installFolder = fresh.path();
        ASSERT_EQ(sender::Run(c.arguments, env), ExitStatus::Queued) << c.text;
        const std::string record = fresh / "Msgs/PortCOM3/OUT/120261213143005_.XML";
        EXPECT_EQ(ReadQueuedRecord(record).text, c.text);
        EXPECT_NE(FileText(record).find(c.inFile), std::string::npos) << FileText(record);
    }
}

TEST_F(Sender, QueuesPortZeroForRoutingAndDropsLeadingZeros) {
    ASSERT_EQ(RunLine("0 +1 Hi"), ExitStatus::Queued);
    ASSERT_EQ(RunLine("003 +2 Hi"), ExitStatus::Queued);
    EXPECT_EQ(Dests(0), std::vector<std::string>{"+1"});
    EXPECT_EQ(Dests(3), std::vector<std::string>{"+2"});
}

TEST_F(Sender, PreparesTheFoldersOfThePort) {
    ASSERT_EQ(RunLine("3 +1 Hi"), ExitStatus::Queued);
    for (const char* folder : {"Msgs/PortCOM3/OUT", "gLogs/PortCOM3/Err", "gLogs/PortCOM3/IN",
                               "gLogs/PortCOM3/OUT", "gLogs/PortCOM3/SYS"}) {
        EXPECT_TRUE(IsDirectory(Data() + folder)) << folder;
    }
    // The spelling the engine and the log viewer use, not a second folder on Linux.
    EXPECT_FALSE(PathExists(Data() + "gLogs/PortCOM3/ERR"));
}

TEST_F(Sender, WritesIntoAnErrFolderOfAnySpellingAndMakesNoSecond) {
    for (const char* existing : {"", "ERR", "err"}) {
        TempFolder fresh;
        fresh.Write("SetPath.xml", "<SetPath><IOPath>" + fresh.path() + "</IOPath></SetPath>");
        if (*existing != '\0') fresh.MakeFolder(std::string("gLogs/PortCOM3/") + existing);
        env.installFolder = fresh.path();
        ASSERT_EQ(sender::Run({"3 +1 Hi"}, env), ExitStatus::Queued) << existing;
        std::vector<std::string> logs;
        for (const auto& entry : std::filesystem::directory_iterator(fresh / "gLogs/PortCOM3"))
            logs.push_back(entry.path().filename());
        std::sort(logs.begin(), logs.end());
        const std::string err = *existing != '\0' ? existing : "Err";
        std::vector<std::string> expected = {err, "IN", "OUT", "SYS"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(logs, expected) << existing;
    }
}

TEST_F(Sender, UsesFoldersThatExistInAnotherCase) {
    install.MakeFolder("data/msgs/portcom3/out");
    install.MakeFolder("data/GLOGS/portCOM3/Sys");
    ASSERT_EQ(RunLine("3 +1 Hi"), ExitStatus::Queued);
    EXPECT_TRUE(PathExists(Data() + "msgs/portcom3/out/120261213143005_.XML"));
    EXPECT_FALSE(PathExists(Data() + "Msgs"));
    EXPECT_FALSE(PathExists(Data() + "gLogs"));
    EXPECT_FALSE(PathExists(Data() + "GLOGS/portCOM3/SYS"));
}

TEST_F(Sender, TakesTheNextNameWhenAnotherRunTookOne) {
    // A run in the same second queued its records 1 and 2 already (one in lower case).
    install.Write("data/Msgs/PortCOM3/OUT/120261213143005_.XML", "<Msg>first</Msg>");
    install.Write("data/Msgs/PortCOM3/OUT/220261213143005_.xml", "<Msg>second</Msg>");
    for (const char* line : {"3 +7 Hi", "3 +8,+9 Hi"}) {
        EXPECT_EQ(RunLine(line), ExitStatus::Queued) << line;
    }
    EXPECT_EQ(FileText(Out() + "/120261213143005_.XML"), "<Msg>first</Msg>");
    EXPECT_EQ(FileText(Out() + "/220261213143005_.xml"), "<Msg>second</Msg>");
    EXPECT_EQ(ReadMessageRecord(Out() + "/320261213143005_.XML")->dest, "+7");
    EXPECT_EQ(ReadMessageRecord(Out() + "/420261213143005_.XML")->dest, "+8");
    EXPECT_EQ(ReadMessageRecord(Out() + "/520261213143005_.XML")->dest, "+9");
}

TEST_F(Sender, ReadsTheDataFolderFromSetPath) {
    const TempFolder other;
    const struct {
        std::string content;
        std::string folder;  // where the record lands
    } cases[] = {
        {"<SetPath><IOPath>  " + other.path() + "/  </IOPath></SetPath>", other.path() + "/"},
        {"<SetPath><IOPath>" + Data() + "</IOPath><IOPath>" + other.path() + "</IOPath></SetPath>",
         other.path() + "/"},
    };
    for (const auto& c : cases) {
        WriteSetPath(c.content);
        ASSERT_EQ(RunLine("3 +1 Hi"), ExitStatus::Queued) << c.content;
        EXPECT_TRUE(PathExists(c.folder + "Msgs/PortCOM3/OUT/120261213143005_.XML"));
        std::filesystem::remove_all(c.folder + "Msgs");
    }
}

TEST_F(Sender, SaysSoWhenThereIsNoDataFolder) {
    const struct {
        const char* content;  // nullptr: no SetPath.xml
        const char* title;
        const char* text;
    } cases[] = {
        {nullptr, "SendSMS", kNoFolder},
        {"<SetPath><Other>x</Other></SetPath>", "SendSMS", kNoFolder},
        {"<SetPath><IOPath>   </IOPath></SetPath>", "SendSMS", kNoFolder},
        {"<SetPath><IOPath>", "QuiboSMS", "Error 75\r\n"},
        {"", "QuiboSMS", "Error 75\r\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(install / "SetPath.xml");
        if (c.content != nullptr) WriteSetPath(c.content);
        alerts.clear();
        EXPECT_EQ(RunLine("3 +1 Hi"), ExitStatus::Failed);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, c.title);
        EXPECT_TRUE(alerts[0].text.starts_with(c.text)) << alerts[0].text;
        if (alerts[0].title == "QuiboSMS") {
            EXPECT_TRUE(alerts[0].text.ends_with("[Source: QuiboSMS - LoadPath]"));
        }
        // Nothing is written below the installation folder in place of the data folder.
        EXPECT_FALSE(PathExists(install / "Msgs"));
        EXPECT_FALSE(PathExists(install / "gLogs"));
    }
}

TEST_F(Sender, NeverCreatesTheDataFolderItself) {
    WriteSetPath("<SetPath><IOPath>" + install / "gone/" + "</IOPath></SetPath>");
    EXPECT_EQ(RunLine("3 +1 Hi"), ExitStatus::Failed);
    ASSERT_GE(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].text.starts_with("Error 76\r\n")) << alerts[0].text;
    EXPECT_TRUE(alerts[0].text.ends_with("[Source: QuiboSMS - CreateFolders]"));
    EXPECT_FALSE(PathExists(install / "gone"));
}

TEST_F(Sender, FailsWhenAQueueFolderIsAFile) {
    install.Write("data/Msgs/PortCOM3/OUT", "not a folder");
    EXPECT_EQ(RunLine("3 +1 Hi"), ExitStatus::Failed);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].text.ends_with("[Source: QuiboSMS - CreateFolders]"));
    const Result<MessageRecord> log = ReadMessageRecord(SysLog());
    ASSERT_TRUE(log.ok()) << log.error();
    EXPECT_EQ(log->text, alerts[0].text);
}

TEST_F(Sender, LogsAndReportsARecordThatCannotBeWritten) {
    RunState state;
    ASSERT_TRUE(ParseCommandLine("3 +1,+2 Hi", state).ok());
    ASSERT_TRUE(LoadPath(install.path(), state).ok());
    ASSERT_TRUE(CreateFolders(state).ok());
    std::filesystem::remove_all(state.outFolder);
    EXPECT_EQ(QueueRecords(state, env), ExitStatus::Failed);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].text.starts_with("Error 76\r\n")) << alerts[0].text;
    EXPECT_TRUE(alerts[0].text.ends_with("\r\n[Source: QuiboSMS - CreateOUTMsg]"));
    const Result<MessageRecord> log = ReadMessageRecord(SysLog());
    ASSERT_TRUE(log.ok()) << log.error();
    EXPECT_EQ(log->dest, "");
    EXPECT_EQ(log->logTime, "2026-12-13 14:30:05");
    EXPECT_EQ(log->text, alerts[0].text);
    EXPECT_TRUE(state.errorText.empty());
}

TEST_F(Sender, ReadsPhoneBooks) {
    const struct {
        const char* content;
        std::vector<std::string> dests;
    } cases[] = {
        {"+911\r\n+912\r\n\r\n+913\r\n", {"+911", "+912", "+913"}},  // three and a blank line
        {"911", {"+911"}},
        {"911\r\n", {"+911"}},
        {"  +911  \r\n   \r\n 912 ", {"+911", "+912"}},
        {"+1\n+2\n\n+3\n", {"+1", "+2", "+3"}},  // saved on Linux
        {"+1\r+2\r", {"+1", "+2"}},
        {"\xEF\xBB\xBF+1\r\n+2", {"+1", "+2"}},  // with a byte-order mark
        {"+1 2 3\r\n", {"+1 2 3"}},              // queued as given
    };
    for (const auto& c : cases) {
        install.Write("PhoneBook/list.txt", c.content);
        std::filesystem::remove_all(Data() + "Msgs");
        alerts.clear();
        EXPECT_EQ(RunLine("3 list.txt Hi"), ExitStatus::Queued) << c.content;
        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(Dests(), c.dests) << c.content;
    }
}

TEST_F(Sender, FindsThePhoneBookInAnyCase) {
    install.Write("phonebook/List.Txt", "+1\r\n+2\r\n");
    EXPECT_EQ(RunLine("3 LIST.TXT Hi"), ExitStatus::Queued);
    EXPECT_EQ(Dests(), (std::vector<std::string>{"+1", "+2"}));
}

TEST_F(Sender, LogsAPhoneBookThatCannotBeRead) {
    install.MakeFolder("PhoneBook/folder.txt");
    install.Write("PhoneBook/empty.txt", "");
    install.Write("PhoneBook/blank.txt", "\r\n   \r\n");
    ASSERT_EQ(mkfifo((install / "PhoneBook/fifo.txt").c_str(), 0644), 0);  // must not hang
    const struct {
        const char* line;
        const char* start;
    } cases[] = {
        {"3 missing.txt Hi", "Error 53\r\n"}, {"3 folder.txt Hi", "Error 75\r\n"},
        {"3 fifo.txt Hi", "Error 75\r\n"},    {"3 empty.txt Hi", "Error 62\r\n"},
        {"3 blank.txt Hi", "Error 62\r\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(Data() + "gLogs");
        alerts.clear();
        EXPECT_EQ(RunLine(c.line), ExitStatus::Failed) << c.line;
        ASSERT_EQ(alerts.size(), 1u) << c.line;
        EXPECT_TRUE(alerts[0].text.starts_with(c.start)) << alerts[0].text;
        EXPECT_TRUE(alerts[0].text.ends_with("\r\n[Source: QuiboSMS - ReadFileAll]"));
        const Result<MessageRecord> log = ReadMessageRecord(SysLog());
        ASSERT_TRUE(log.ok()) << c.line << ": " << log.error();
        EXPECT_EQ(log->text, alerts[0].text);
        EXPECT_TRUE(Names().empty());
    }
    // The error log record as it stands in the file: its text escaped twice, CR LF kept.
    const std::string file = FileText(SysLog());
    EXPECT_EQ(
        file,
        "<Msg><Dest></Dest><LogTime>2026-12-13 14:30:05</LogTime><MsgTxt>Error 62\r\n"
        "no number in phone book blank.txt\r\n[Source: QuiboSMS - ReadFileAll]</MsgTxt></Msg>");
}

TEST_F(Sender, RefusesAPhoneBookWithABadNumberBeforeWritingAny) {
    const struct {
        std::string content;
        const char* reason;
    } cases[] = {
        {std::string("+1\r\n+2\0x\r\n", 9), "(control character)"},
        {"+1\r\n\t+2\r\n", "(control character)"},
        {"+1\r\n" + std::string(10000, '5') + "\r\n", "(more than 20 characters)"},
    };
    for (const auto& c : cases) {
        install.Write("PhoneBook/bad.txt", c.content);
        alerts.clear();
        EXPECT_EQ(RunLine("3 bad.txt Hi"), ExitStatus::Refused);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].text.find(c.reason), std::string::npos) << alerts[0].text;
        EXPECT_NE(alerts[0].text.find("(phone book bad.txt)"), std::string::npos);
        EXPECT_TRUE(Names().empty());
    }
}

TEST_F(Sender, NeverReadsOutsideThePhoneBookFolder) {
    install.Write("secret.txt", "+666\r\n");
    install.MakeFolder("PhoneBook");
    for (const char* line : {"3 ../secret.txt Hi", "3 ./../secret.txt Hi", "3 /etc/x.txt Hi"}) {
        EXPECT_EQ(RunLine(line), ExitStatus::Refused) << line;
    }
    EXPECT_TRUE(Names().empty());
}

TEST_F(Sender, SaysWhatItQueuedOnlyWhenAsked) {
    std::vector<std::string> said;
    env.say = [&](std::string_view text) { said.emplace_back(text); };
    install.Write("PhoneBook/list.txt", "+1\r\n+2\r\n+3\r\n");
    const struct {
        const char* line;
        const char* said;  // empty: nothing
    } cases[] = {
        {"3 +1 Hi", "queued 1 message for COM3"},
        {"3 +1,+2 Hi", "queued 2 messages for COM3"},
        {"3 list.txt Hi", "queued 3 messages for COM3"},
        {"0 +1 Hi", "queued 1 message for COM0 (routing)"},
        {"3 friends Hi", ""},
        {"3 missing.txt Hi", ""},
    };
    for (const auto& c : cases) {
        said.clear();
        RunLine(c.line);
        EXPECT_EQ(said, std::string(c.said).empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{c.said})
            << c.line;
    }
}

TEST_F(Sender, ShowsProgressForPhoneBooksOfMoreThanAThousandNumbers) {
    std::vector<std::pair<size_t, size_t>> steps;
    env.progress = [&](size_t done, size_t total) { steps.emplace_back(done, total); };
    for (const size_t count : {kProgressAbove, kProgressAbove + 1}) {
        std::string book;
        for (size_t i = 0; i < count; ++i)
            book += "+49" + std::to_string(1000000 + i) + "\r\n";
        install.Write("PhoneBook/big.txt", book);
        std::filesystem::remove_all(Data() + "Msgs");
        steps.clear();
        ASSERT_EQ(RunLine("3 big.txt Hi"), ExitStatus::Queued);
        ASSERT_EQ(Names().size(), count);
        if (count == kProgressAbove) {
            EXPECT_TRUE(steps.empty());
            continue;
        }
        // Once per whole percent, rising, and 100% only when every record is queued.
        ASSERT_FALSE(steps.empty());
        EXPECT_LE(steps.size(), 100u);
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        EXPECT_EQ(steps.back(), std::make_pair(count, count));
        EXPECT_LT(steps[steps.size() - 2].first, count);
    }
    // A list on the command line shows none, however long.
    std::string list = "+1";
    for (size_t i = 0; i < kProgressAbove; ++i)
        list += ",+2";
    steps.clear();
    EXPECT_EQ(RunLine("3 " + list + " Hi"), ExitStatus::Queued);
    EXPECT_TRUE(steps.empty());
}

TEST(AnswerOption, TakesOnlyTheFirstWordAndNeverANumber) {
    const struct {
        std::vector<std::string> arguments;
        int status;       // -1: no option, the command line is the sender's own
        const char* out;  // start of standard output
        const char* err;  // start of standard error
    } cases[] = {
        {{"--help"}, 0, "usage: QuiboSMS PORT DESTINATION WORD", ""},
        {{"-h"}, 0, "usage: QuiboSMS PORT DESTINATION WORD", ""},
        {{"  --help 3 +1 Hi"}, 0, "usage: QuiboSMS", ""},  // the line is trimmed and split
        {{"--version"}, 0, "QuiboSMS (tolvoSMS) ", ""},
        {{"-V"}, 0, "QuiboSMS (tolvoSMS) ", ""},
        {{"--verison"}, 2, "", "QuiboSMS: unknown option \"--verison\"\nusage: QuiboSMS PORT"},
        {{"-"}, 2, "", "QuiboSMS: unknown option \"-\"\n"},
        {{"-x3", "+1", "Hi"}, 2, "", "QuiboSMS: unknown option \"-x3\"\n"},
        {{"-3", "+1", "Hi"}, -1, "", ""},  // a port, refused by the sender's own rule
        {{"3", "+1", "-5", "degrees"}, -1, "", ""},
        {{"3", "--help", "Hi"}, -1, "", ""},
        {{"3", "+1", "--version"}, -1, "", ""},
        {{}, -1, "", ""},
        {{" "}, -1, "", ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        const std::optional<int> status = AnswerOption(c.arguments, out, err);
        const std::string shown = JoinArguments(c.arguments);
        EXPECT_EQ(status.value_or(-1), c.status) << shown;
        EXPECT_TRUE(out.str().starts_with(c.out)) << shown << ": " << out.str();
        EXPECT_TRUE(err.str().starts_with(c.err)) << shown << ": " << err.str();
        if (*c.out == '\0') {
            EXPECT_EQ(out.str(), "") << shown;
        }
        if (*c.err == '\0') {
            EXPECT_EQ(err.str(), "") << shown;
        }
    }
}

TEST_F(Sender, SendsMessageWordsThatStartWithADash) {
    ASSERT_EQ(sender::Run({"3", "+1", "-5", "degrees", "--help"}, env), ExitStatus::Queued);
    EXPECT_EQ(ReadQueuedRecord(Out() + "/120261213143005_.XML").text, "-5 degrees --help");
}

// Queuing for a stopped port is no failure, but the caller hears that nothing sends it yet.
TEST_F(Sender, SaysWhenThePortsEngineIsNotRunningAndQueuesAllTheSame) {
    std::vector<std::string> notices;
    env.notice = [&](std::string_view text) { notices.emplace_back(text); };
    const struct {
        const char* line;
        ExitStatus status;
        std::vector<std::string> notices;
    } cases[] = {
        {"3 +1 Hi",
         ExitStatus::Queued,
         {"the engine of COM3 is not running: the queued message waits until it starts"}},
        {"3 +1,+2 Hi",
         ExitStatus::Queued,
         {"the engine of COM3 is not running: the 2 queued messages wait until it starts"}},
        {"0 +1 Hi",
         ExitStatus::Queued,
         {"the routing engine (COM0) is not running: the queued message waits until it starts"}},
        {"3 friends Hi", ExitStatus::Refused, {}},  // nothing queued, nothing to say
    };
    for (const auto& c : cases) {
        notices.clear();
        EXPECT_EQ(RunLine(c.line), c.status) << c.line;
        EXPECT_EQ(notices, c.notices) << c.line;
    }
    EXPECT_EQ(Names(3).size(), 3u);
    EXPECT_EQ(Names(0).size(), 1u);

    const EngineLock running = EngineLock::Take(install.path(), "portCOM3");
    ASSERT_EQ(running.outcome(), EngineLock::Outcome::Taken);
    notices.clear();
    EXPECT_EQ(RunLine("3 +1 Hi"), ExitStatus::Queued);
    EXPECT_TRUE(notices.empty()) << notices[0];
}

TEST(ProgressBarText, FillsWithTheShareDone) {
    EXPECT_EQ(ProgressBarText(0, 2000), "[                                        ]   0%  0/2,000");
    EXPECT_EQ(ProgressBarText(1000, 2000),
              "[####################                    ]  50%  1,000/2,000");
    EXPECT_EQ(ProgressBarText(1234567, 1234567),
              "[########################################] 100%  1,234,567/1,234,567");
    EXPECT_EQ(CountText(999), "999");
    EXPECT_EQ(CountText(1000), "1,000");
}

TEST(IsNumber, TakesDigitsWithOrWithoutOnePlus) {
    for (const char* number : {"1", "+1", "914402776190", "+914402776190", "007"})
        EXPECT_TRUE(IsNumber(number)) << number;
    for (const char* text : {"", "+", "++1", "1+", "abc", "+49 170", "49-170", "١٢٣", "+1a"})
        EXPECT_FALSE(IsNumber(text)) << text;
}

TEST(SplitPhoneBook, SkipsBlankLines) {
    EXPECT_EQ(SplitPhoneBook("\r\n\r\n+1\r\n\r\n"), std::vector<std::string>{"+1"});
    EXPECT_TRUE(SplitPhoneBook("").empty());
}

TEST(JoinArguments, KeepsEmptyArgumentsAsDoubleBlanks) {
    EXPECT_EQ(JoinArguments({"3", "", "+1", "Hi"}), "3  +1 Hi");
    EXPECT_EQ(JoinArguments({}), "");
}

}  // namespace
}  // namespace tolvo::sender
