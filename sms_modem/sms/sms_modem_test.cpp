// The component against the real modem simulator on a pseudo-terminal.
#include "sms_modem/sms/sms_modem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/serial_line.h"
#include "common/unique_fd.h"
#include "sms_modem/pdu/pdu.h"

extern char** environ;

namespace tolvo::sms {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    // Written under a hidden name and renamed, so the simulator never reads half a file.
    const fs::path hidden = path.parent_path() / ("." + path.filename().string());
    std::ofstream(hidden) << text;
    fs::rename(hidden, path);
}

// One simulator process with its own folder; stopped by its pid when the test ends.
class Simulator {
  public:
    explicit Simulator(const std::vector<std::string>& options) {
        char pattern[] = "/tmp/sms_modem_test.XXXXXX";
        folder_ = mkdtemp(pattern);
        fs::create_directory(InjectFolder());
        std::vector<std::string> args = {TOLVO_MODEM_SIM, "--link",   Link(),
                                         "--log",         LogPath(),  "--commands",
                                         CommandsPath(),  "--inject", InjectFolder()};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string output = (folder_ / "sim.out").string();
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 500 && pid_ > 0 && !fs::exists(Link()); ++i)
            std::this_thread::sleep_for(10ms);
    }
    ~Simulator() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    bool Running() const { return pid_ > 0 && fs::exists(Link()); }
    std::string Link() const { return (folder_ / "COM3").string(); }
    std::string LogPath() const { return (folder_ / "sent.jsonl").string(); }
    std::string CommandsPath() const { return (folder_ / "commands.jsonl").string(); }
    fs::path InjectFolder() const { return folder_ / "inject"; }
    const fs::path& Folder() const { return folder_; }
    std::string Output() const { return ReadFile(folder_ / "sim.out"); }

    // The log lines, once `expected` are there (the simulator writes a line just after its
    // answer) or after five seconds.
    std::vector<std::string> SentLog(size_t expected = 0) const {
        for (int i = 0; i < 500 && ReadLog().size() < expected; ++i)
            std::this_thread::sleep_for(10ms);
        return ReadLog();
    }

    // The command lines the modem received, once `expected` are there or after five seconds.
    std::vector<std::string> Commands(size_t expected) const {
        for (int i = 0; i < 500 && ReadCommands().size() < expected; ++i)
            std::this_thread::sleep_for(10ms);
        return ReadCommands();
    }

  private:
    std::vector<std::string> ReadCommands() const {
        std::vector<std::string> commands;
        const std::string key = "\"command\":\"";
        for (const std::string& line : ReadLog(CommandsPath())) {
            const size_t start = line.find(key) + key.size();
            std::string command = line.substr(start, line.find("\",\"time\"") - start);
            for (size_t at = command.find("\\\""); at != std::string::npos;
                 at = command.find("\\\"", at + 1))
                command.erase(at, 1);
            commands.push_back(command);
        }
        return commands;
    }
    std::vector<std::string> ReadLog(const std::string& path = "") const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(path.empty() ? LogPath() : path));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }

  public:
    // Drops a message into the modem's memory and waits until the simulator took it.
    void Inject(const std::string& name, const std::string& content) const {
        const fs::path path = InjectFolder() / name;
        WriteFile(path, content);
        for (int i = 0; i < 500 && fs::exists(path); ++i)
            std::this_thread::sleep_for(10ms);
    }

  private:
    fs::path folder_;
    pid_t pid_ = -1;
};

// A modem of the test's own on a pseudo-terminal, for what the simulator cannot play: an answer
// that comes after the answers to later commands. `script` gets each command line ("AT+CMGL=4"),
// each PDU ("PDU 0011...") and each ESC in input mode ("ESC"), and says what to send back, each
// piece after its own delay. Echo is off. An observer keeps the slave open, so the line stays up
// while the component has it closed.
class ScriptedModem {
  public:
    struct Piece {
        std::chrono::milliseconds after;
        std::string bytes;
    };
    using Script = std::function<std::vector<Piece>(const std::string& line)>;

    explicit ScriptedModem(Script script) : script_(std::move(script)) {
        master_ = UniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK));
        if (!master_.valid() || grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0) return;
        device_ = ptsname(master_.get());
        observer_ = UniqueFd(open(device_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedModem() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    const std::string& Device() const { return device_; }

  private:
    using Clock = std::chrono::steady_clock;

    void Serve() {
        std::string line;
        bool inputMode = false;  // after the prompt, until Ctrl-Z or ESC
        while (!stop_) {
            pollfd waiting{master_.get(), POLLIN, 0};
            if (poll(&waiting, 1, 10) > 0 && (waiting.revents & POLLIN)) {
                char bytes[256];
                const ssize_t count = read(master_.get(), bytes, sizeof bytes);
                for (ssize_t i = 0; i < count; ++i) {
                    const char c = bytes[i];
                    if (inputMode && (c == '\x1A' || c == '\x1B')) {
                        Answer(c == '\x1A' ? "PDU " + line : "ESC");
                        line.clear();
                        inputMode = false;
                    } else if (!inputMode && c == '\r') {
                        if (line.starts_with("AT")) Answer(line);
                        inputMode = line.starts_with("AT+CMGS=");
                        line.clear();
                    } else if (c != '\n') {
                        line += c;
                    }
                }
            }
            for (auto due = pending_.begin(); due != pending_.end() && due->first <= Clock::now();
                 due = pending_.erase(due))
                (void)write(master_.get(), due->second.data(), due->second.size());
        }
    }
    void Answer(const std::string& line) {
        for (const Piece& piece : script_(line))
            pending_.emplace(Clock::now() + piece.after, piece.bytes);
    }

    Script script_;
    UniqueFd master_;
    UniqueFd observer_;
    std::string device_;
    std::multimap<Clock::time_point, std::string> pending_;  // in time, then in order given
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// The OK of a listing that came after the component had given up on it, and gone on to send,
// was taken for the answer to the next PDU, which the modem refused a moment later: a refused
// message passed for sent, and every later answer was one message off. Bytes that come after a
// command gave up belong to that command.
TEST(SmsModemLateAnswerTest, ALateAnswerIsNeverTakenForTheNextPdu) {
    std::atomic<int> pdus = 0;
    ScriptedModem scripted([&](const std::string& line) -> std::vector<ScriptedModem::Piece> {
        if (line == "AT+CMGL=4") return {{4500ms, "\r\nOK\r\n"}};  // 1.5 s after the time-out
        if (line.starts_with("AT+CPMS=")) return {{0ms, "\r\n+CPMS: 0,30,0,30,0,30\r\n\r\nOK\r\n"}};
        if (line.starts_with("AT+CMGS=")) return {{0ms, "\r\n> "}};
        if (line.starts_with("PDU ") && ++pdus == 1) return {{1500ms, "\r\n+CMS ERROR: 500\r\n"}};
        if (line.starts_with("PDU ")) return {{0ms, "\r\n+CMGS: 2\r\n\r\nOK\r\n"}};
        return {{0ms, "\r\nOK\r\n"}};
    });
    ASSERT_FALSE(scripted.Device().empty());
    const std::string device = scripted.Device();
    SmsModem modem([&](const std::string&) -> Result<std::string> { return device; });
    modem.Port("COM3");
    modem.Timeout(3);
    {
        const SmsSession receiving(modem);
        EXPECT_FALSE(modem.Messages().Reload("SM"));
        EXPECT_EQ(modem.LastError().kind, SmsErrorKind::NoAnswer) << modem.ErrorMsg();
    }
    const SmsSession sending(modem);
    EXPECT_FALSE(modem.SendSMS("+447900123456", "refused"));
    EXPECT_EQ(modem.LastSendOutcome(), SendOutcome::Refused) << modem.ErrorMsg();
    EXPECT_EQ(modem.DeviceCode(), 500) << modem.ErrorMsg();
    EXPECT_TRUE(modem.SendSMS("+447900123457", "accepted")) << modem.ErrorMsg();
    EXPECT_EQ(pdus, 2);
}

class SmsModemTest : public ::testing::Test {
  protected:
    void Start(const std::vector<std::string>& options = {}) {
        sim_ = std::make_unique<Simulator>(options);
        ASSERT_TRUE(sim_->Running()) << sim_->Output();
        const std::string link = sim_->Link();
        modem_ = std::make_unique<SmsModem>(
            [link](const std::string& key) -> Result<std::string> {
                if (key == "COM3") return link;
                return tolvo::Error{"no device for " + key};
            },
            [this] { return now_; });
        modem_->Port("COM3");
        modem_->BaudRate(115200);
        modem_->Timeout(2);
    }
    std::int64_t now_ = SystemUtcNow();
    std::unique_ptr<Simulator> sim_;
    std::unique_ptr<SmsModem> modem_;
};

TEST_F(SmsModemTest, ManufacturerAddressesTheModem) {
    Start({"--manufacturer", "Modemco"});
    EXPECT_EQ(modem_->Manufacturer(), "Modemco");
    EXPECT_EQ(modem_->Error(), 0) << modem_->ErrorMsg();
    EXPECT_EQ(modem_->ErrorMsg(), "");
}

TEST_F(SmsModemTest, SendsOnePartWithAnEmptyServiceCentreField) {
    Start();
    modem_->SMSC("+4917000001");
    ASSERT_TRUE(modem_->SendSMS("+447900123456", "Hello from tolvo")) << modem_->ErrorMsg();
    const auto log = sim_->SentLog(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Hello from tolvo"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("+447900123456"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("\"pdu\":\"00"), std::string::npos) << log[0];
}

TEST_F(SmsModemTest, SendsALongTextAsConcatenatedParts) {
    Start();
    const std::string text(400, 'x');
    ASSERT_TRUE(modem_->SendSMS("+447900123456", text)) << modem_->ErrorMsg();
    EXPECT_EQ(sim_->SentLog(3).size(), 3u);
}

TEST_F(SmsModemTest, TruncatesALongTextWhenAsked) {
    Start();
    modem_->LongMsg(LongMessage::Truncate);
    modem_->MsgValidity(ValidityMinutes("1 Day"));
    ASSERT_TRUE(modem_->SendSMS("+447900123456", std::string(400, 'y'))) << modem_->ErrorMsg();
    const auto log = sim_->SentLog(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(std::string(160, 'y')), std::string::npos);
    EXPECT_EQ(log[0].find(std::string(161, 'y')), std::string::npos);
}

TEST_F(SmsModemTest, ListsJoinsAndDeletesEveryPart) {
    Start();
    const std::string longText(300, 'L');
    sim_->Inject("COM3.1.txt", "+447911000001\n" + longText);
    sim_->Inject("COM3.2.txt", "+447911000002\nHello there");
    SmsMessages& messages = modem_->Messages();
    ASSERT_TRUE(messages.Reload("SM")) << modem_->ErrorMsg();
    ASSERT_EQ(messages.Count(), 2);
    EXPECT_EQ(messages.Item(1).PhoneNo(), "+447911000001");
    EXPECT_EQ(messages.Item(1).Message(), longText);
    EXPECT_EQ(messages.Item(1).Indices().size(), 2u);
    EXPECT_EQ(messages.Item(2).Message(), "Hello there");
    EXPECT_FALSE(messages.Item(2).TimeStamp().empty());
    EXPECT_EQ(messages.Item(3).Message(), "");

    ASSERT_TRUE(messages.Delete(1)) << modem_->ErrorMsg();
    ASSERT_TRUE(messages.Reload("SM")) << modem_->ErrorMsg();
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Item(1).Message(), "Hello there");
}

// A status report of +447911000004, both time stamps 2026-12-24 09:00:00.
constexpr const char* kStatusReportHex = "0006010C91449711000040622142900000006221429000000000";

TEST_F(SmsModemTest, ListsEachPartOfAnIncompleteSetAndEachEntryThatIsNoMessageToReceive) {
    Start();
    // Each part whose set the memory does not hold whole (one with a service-centre time stamp
    // a day ahead) is listed as a part at once, whatever its time stamp.
    for (const auto& [name, age] : {std::pair{"COM3.1.pdu", 7200}, {"COM3.2.pdu", -86400}}) {
        pdu::DeliverRequest part;
        part.from = "+447911000003";
        part.text = name;
        part.timestampUtc = now_ - age;
        part.udh = pdu::UserDataHeader{};
        part.udh->reference = age == 7200 ? 10 : 11;
        part.udh->part = 1;
        part.udh->parts = 2;
        Result<std::string> hex = pdu::EncodeDeliver(part);
        ASSERT_TRUE(hex) << hex.error();
        sim_->Inject(name, *hex);
    }
    pdu::SubmitRequest submit;
    submit.to = "+447911000005";
    submit.text = "sent before";
    const Result<std::vector<pdu::EncodedPdu>> submitted = pdu::EncodeSubmit(submit);
    ASSERT_TRUE(submitted) << submitted.error();
    const std::string submitHex = submitted->front().hex;
    ASSERT_EQ(pdu::Decode(kStatusReportHex, true)->type, pdu::DecodedPdu::Type::StatusReport);
    sim_->Inject("COM3.3.sent", submitHex);        // status 3: kept by a modem that sent it
    sim_->Inject("COM3.4.raw", submitHex);         // status 0, yet an SMS-SUBMIT
    sim_->Inject("COM3.5.raw", kStatusReportHex);  // status 0: a status report
    sim_->Inject("COM3.6.txt", "+447911000006\nwhole");

    SmsMessages& messages = modem_->Messages();
    ASSERT_TRUE(messages.Reload("SM")) << modem_->ErrorMsg();
    const struct {
        EntryKind kind;
        std::string number;
        std::string text;
        std::string notReceivable;
    } expected[] = {
        {EntryKind::Part, "+447911000003", "COM3.1.pdu", ""},
        {EntryKind::Part, "+447911000003", "COM3.2.pdu", ""},
        {EntryKind::NotReceivable, "+447911000005",
         "[stored outgoing message PDU " + submitHex + "]", "stored outgoing message"},
        {EntryKind::NotReceivable, "+447911000005", "[SMS-SUBMIT PDU " + submitHex + "]",
         "SMS-SUBMIT"},
        {EntryKind::StatusReport, "+447911000004",
         std::string("[status report PDU ") + kStatusReportHex + "]", "status report"},
        {EntryKind::Message, "+447911000006", "whole", ""},
    };
    ASSERT_EQ(messages.Count(), 6);
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        const auto& e = expected[i - 1];
        EXPECT_EQ(messages.Item(i).Kind(), e.kind);
        EXPECT_EQ(messages.Item(i).PhoneNo(), e.number);
        EXPECT_EQ(messages.Item(i).Message(), e.text);
        EXPECT_EQ(messages.Item(i).NotReceivable(), e.notReceivable);
        EXPECT_EQ(messages.Item(i).Indices(), std::vector<int>{i});
    }
    EXPECT_EQ(messages.Item(5).StatusReportPdu(), kStatusReportHex);
    EXPECT_EQ(messages.Item(3).StatusReportPdu(), "");
    EXPECT_EQ(messages.Item(2).Concatenated().reference, 11);
    EXPECT_EQ(messages.Item(2).Concatenated().part, 1);
    EXPECT_EQ(messages.Item(2).Concatenated().parts, 2);
    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE(messages.Delete(i)) << modem_->ErrorMsg();
    ASSERT_TRUE(messages.Reload("SM")) << modem_->ErrorMsg();
    EXPECT_EQ(messages.Count(), 0);
}

TEST_F(SmsModemTest, WorksWithEchoOffAndASlowModem) {
    Start({"--echo", "off", "--latency", "150"});
    ASSERT_TRUE(modem_->SendSMS("+447900123456", std::string(200, 'e'))) << modem_->ErrorMsg();
    EXPECT_EQ(sim_->SentLog(2).size(), 2u);
    sim_->Inject("COM3.1.txt", "+447911000009\nQuiet modem");
    ASSERT_TRUE(modem_->Messages().Reload("ME")) << modem_->ErrorMsg();
    EXPECT_EQ(modem_->Messages().Count(), 0);
    ASSERT_TRUE(modem_->Messages().Reload("SM")) << modem_->ErrorMsg();
    ASSERT_EQ(modem_->Messages().Count(), 1);
    EXPECT_EQ(modem_->Messages().Item(1).Message(), "Quiet modem");
}

TEST_F(SmsModemTest, EmptyMemoryIsNoFailure) {
    for (bool errorForEmpty : {false, true}) {
        Start(errorForEmpty ? std::vector<std::string>{"--empty-list-error"}
                            : std::vector<std::string>{});
        SmsMessages& messages = modem_->Messages();
        EXPECT_TRUE(messages.Reload("SM")) << modem_->ErrorMsg();
        EXPECT_EQ(messages.Count(), 0);
        EXPECT_EQ(modem_->Error(), 0);
    }
}

TEST_F(SmsModemTest, AListingLongerThanTheMemoryIsRefusedWhileReading) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* error;  // empty: read
        int count;
    } cases[] = {
        {"endless lines",
         {"--cmgl-flood", "100000"},
         "cannot read the messages of memory SM: the modem on COM3 answered AT+CMGL=4 with more "
         "than a memory of 30 messages holds (a line longer than 352 characters)",
         0},
        {"more entries than slots",
         {"--cmgl-flood", "100000", "--cmgl-flood-width", "40"},
         "cannot read the messages of memory SM: the modem on COM3 answered AT+CMGL=4 with more "
         "than a memory of 30 messages holds (more than 76 lines)",
         0},
        {"a few more than the modem counted",
         {"--cmgl-flood", "5", "--cmgl-flood-width", "40"},
         "",
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.options);
        sim_->Inject("COM3.1.txt", "+447911000001\nStill here");
        SmsMessages& messages = modem_->Messages();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(messages.Reload("SM"), std::string(c.error).empty());
        EXPECT_EQ(modem_->ErrorMsg(), c.error);
        EXPECT_EQ(messages.Count(), c.count);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);  // not the whole flood
        EXPECT_EQ(messages.Item(1).Message(), c.count > 0 ? "Still here" : "");
    }
}

TEST_F(SmsModemTest, AnUnreadablePduStandsAloneBesideGoodOnes) {
    Start();
    sim_->Inject("COM3.1.txt", "+447911000001\nfirst");
    sim_->Inject("COM3.2.raw", "0791947106004034040C9194710600403400004210321254650005C8329BFD0");
    sim_->Inject("COM3.3.txt", "+447911000003\nthird");
    SmsMessages& messages = modem_->Messages();
    ASSERT_TRUE(messages.Reload("SM")) << modem_->ErrorMsg();
    ASSERT_EQ(messages.Count(), 3);
    EXPECT_EQ(messages.Item(1).Message(), "first");
    EXPECT_EQ(messages.Item(3).Message(), "third");
    EXPECT_TRUE(messages.Item(1).Unreadable().empty());
    EXPECT_EQ(messages.Item(2).Unreadable(), "a PDU with an odd number of hex digits");
    EXPECT_EQ(messages.Item(2).PhoneNo(), "");
    EXPECT_EQ(messages.Item(2).Message(),
              "[unreadable message PDU "
              "0791947106004034040C9194710600403400004210321254650005C8329BFD0]");
    ASSERT_TRUE(messages.Delete(2)) << modem_->ErrorMsg();
    ASSERT_TRUE(messages.Reload("SM")) << modem_->ErrorMsg();
    EXPECT_EQ(messages.Count(), 2);
}

enum class Operation { Manufacturer, Reload, Send, Delete };

struct FaultCase {
    const char* name;
    std::vector<std::string> options;
    Operation operation;
    SmsErrorKind kind;
    int deviceCode;
    const char* words;  // found in ErrorMsg
};

TEST_F(SmsModemTest, EveryFaultGivesAnErrorAndAClearMessage) {
    const FaultCase cases[] = {
        {"no answer",
         {"--no-answer"},
         Operation::Manufacturer,
         SmsErrorKind::NoAnswer,
         -1,
         "no answer from the modem on COM3 within 2 s"},
        {"no answer while sending",
         {"--no-answer"},
         Operation::Send,
         SmsErrorKind::NoAnswer,
         -1,
         "cannot send to +447900123456: no answer from the modem on COM3 within 2 s"},
        {"ERROR to a command",
         {"--error-command", "+CMGL"},
         Operation::Reload,
         SmsErrorKind::ModemError,
         -1,
         "answered ERROR to AT+CMGL=4"},
        {"ERROR to the memory",
         {"--error-command", "+CPMS"},
         Operation::Reload,
         SmsErrorKind::ModemError,
         -1,
         "cannot read the messages of memory SM"},
        {"ERROR instead of the prompt",
         {"--error-command", "+CMGS"},
         Operation::Send,
         SmsErrorKind::ModemError,
         -1,
         "answered ERROR to AT+CMGS="},
        {"+CMS ERROR to AT+CMGS",
         {"--cmgs-error", "38"},
         Operation::Send,
         SmsErrorKind::CmsError,
         38,
         "+CMS ERROR: 38 (network: network out of order)"},
        {"+CMS ERROR 330",
         {"--cmgs-error", "330"},
         Operation::Send,
         SmsErrorKind::CmsError,
         330,
         "SMSC address unknown"},
        {"garbage",
         {"--garbage", "24"},
         Operation::Manufacturer,
         SmsErrorKind::Garbled,
         -1,
         "unreadable answer from the modem on COM3 to AT within 2 s"},
        {"garbage while listing",
         {"--garbage", "24", "--faults-after", "3"},
         Operation::Reload,
         SmsErrorKind::Garbled,
         -1,
         "cannot read the messages of memory SM: unreadable answer"},
        {"hang-up", {"--hangup-after", "2"}, Operation::Send, SmsErrorKind::HangUp, -1, "hung up"},
        {"hang-up while deleting",
         {"--hangup-after", "6"},
         Operation::Delete,
         SmsErrorKind::HangUp,
         -1,
         "cannot delete message 1"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.options);
        bool ok = true;
        switch (c.operation) {
            case Operation::Manufacturer:
                ok = !modem_->Manufacturer().empty();
                break;
            case Operation::Reload:
                ok = modem_->Messages().Reload("SM");
                break;
            case Operation::Send:
                ok = modem_->SendSMS("+447900123456", "Hi");
                break;
            case Operation::Delete:
                sim_->Inject("COM3.1.txt", "+447911000001\nHi");
                ASSERT_TRUE(modem_->Messages().Reload("SM")) << modem_->ErrorMsg();
                ok = modem_->Messages().Delete(1);
                break;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(modem_->LastError().kind, c.kind) << modem_->ErrorMsg();
        EXPECT_EQ(modem_->DeviceCode(), c.deviceCode);
        EXPECT_NE(modem_->Error(), 0);
        EXPECT_NE(modem_->ErrorMsg().find(c.words), std::string::npos) << modem_->ErrorMsg();
    }
}

// Whether a failed message may have gone out decides whether it may be tried again.
TEST_F(SmsModemTest, AFailedSendSaysWhetherTheMessageMayHaveGoneOut) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string text;
        SendOutcome outcome;
        size_t logged;  // PDUs the simulator sent
    } cases[] = {
        {"silent at the AT check", {"--no-answer"}, "Hi", SendOutcome::NotSent, 0},
        {"set-up refused", {"--error-command", "+CMGF"}, "Hi", SendOutcome::NotSent, 0},
        {"ERROR instead of the prompt",
         {"--error-command", "+CMGS"},
         "Hi",
         SendOutcome::Refused,
         0},
        {"the PDU refused", {"--cmgs-error", "38"}, "Hi", SendOutcome::Refused, 0},
        {"no answer after the PDU", {"--silent-after-pdu"}, "Hi", SendOutcome::Unknown, 1},
        // AT, AT+CMEE=1, AT+CMGF=0, AT+CMMS=1 and the first AT+CMGS pass; the second part is
        // refused.
        {"the second part refused",
         {"--cmgs-error", "38", "--faults-after", "5"},
         std::string(200, 'p'),
         SendOutcome::Unknown,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.options);
        EXPECT_FALSE(modem_->SendSMS("+447900123456", c.text));
        EXPECT_EQ(modem_->LastSendOutcome(), c.outcome) << modem_->ErrorMsg();
        EXPECT_EQ(sim_->SentLog().size(), c.logged);
    }
    Start();
    EXPECT_TRUE(modem_->SendSMS("+447900123456", "Hi")) << modem_->ErrorMsg();
    EXPECT_EQ(modem_->LastSendOutcome(), SendOutcome::Sent);
    EXPECT_FALSE(modem_->SendSMS("call me", "Hi"));
    EXPECT_EQ(modem_->LastSendOutcome(), SendOutcome::Refused);
}

// Asked to stop, the component stops waiting for a silent modem at once, not after its time-out,
// and says what became of the message: sent (its PDU went out) or not.
TEST_F(SmsModemTest, AStopRequestEndsTheWaitForASilentModem) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        Operation operation;
        const char* waitingFor;  // the command the modem is silent to
        SendOutcome outcome;
        size_t logged;  // PDUs the simulator took
    } cases[] = {
        {"silent at the AT check", {"--no-answer"}, Operation::Send, "AT", SendOutcome::NotSent, 0},
        {"silent at AT+CMGS",
         {"--delay-command", "+CMGS 600000"},
         Operation::Send,
         "AT+CMGS=",
         SendOutcome::NotSent,
         0},
        {"silent after the PDU",
         {"--silent-after-pdu"},
         Operation::Send,
         "AT+CMGS=",
         SendOutcome::Unknown,
         1},
        {"silent listing",
         {"--delay-command", "+CMGL 600000"},
         Operation::Reload,
         "AT+CMGL=4",
         SendOutcome::NotSent,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.options);
        modem_->Timeout(120);
        // Asked once the modem has the command it is silent to (and the PDU, when it takes it).
        modem_->StopWhen([&] {
            const std::vector<std::string> commands = sim_->Commands(0);
            return sim_->SentLog().size() >= c.logged &&
                   std::any_of(commands.begin(), commands.end(), [&](const std::string& command) {
                       return command.starts_with(c.waitingFor);
                   });
        });
        const auto started = std::chrono::steady_clock::now();
        const bool ok = c.operation == Operation::Send ? modem_->SendSMS("+447900123456", "Hi")
                                                       : modem_->Messages().Reload("SM");
        EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);  // not the time-out
        EXPECT_FALSE(ok);
        EXPECT_EQ(modem_->LastError().kind, SmsErrorKind::Interrupted) << modem_->ErrorMsg();
        EXPECT_NE(modem_->ErrorMsg().find("stopped while waiting for the modem on COM3"),
                  std::string::npos)
            << modem_->ErrorMsg();
        EXPECT_EQ(modem_->LastSendOutcome(), c.outcome);
        EXPECT_EQ(sim_->SentLog().size(), c.logged);
    }
}

// How many of `commands` start with each of `prefixes`.
std::map<std::string, int> CountCommands(const std::vector<std::string>& commands,
                                         const std::vector<std::string>& prefixes) {
    std::map<std::string, int> counts;
    for (const std::string& prefix : prefixes) {
        counts[prefix] = static_cast<int>(
            std::count_if(commands.begin(), commands.end(),
                          [&](const std::string& command) { return command.starts_with(prefix); }));
    }
    return counts;
}

using Counts = std::map<std::string, int>;
const std::vector<std::string> kSendCommands = {"AT+CMEE=1", "AT+CMGF=0", "AT+CSCA=", "AT+CMMS=1",
                                                "AT+CMGS="};

// A run of sends costs the modem its AT+CMGS exchanges and nothing per message besides.
TEST_F(SmsModemTest, ASessionSetsTheModemUpOnceForARunOfSends) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string text;
        Counts counts;
    } cases[] = {
        {"single parts",
         {},
         "Hello",
         {{"AT+CMEE=1", 1}, {"AT+CMGF=0", 1}, {"AT+CSCA=", 1}, {"AT+CMMS=1", 0}, {"AT+CMGS=", 5}}},
        {"three parts each",
         {},
         std::string(400, 'c'),
         {{"AT+CMEE=1", 1}, {"AT+CMGF=0", 1}, {"AT+CSCA=", 1}, {"AT+CMMS=1", 1}, {"AT+CMGS=", 15}}},
        {"three parts, a modem without AT+CMMS",
         {"--error-command", "+CMMS"},
         std::string(400, 'c'),
         {{"AT+CMEE=1", 1}, {"AT+CMGF=0", 1}, {"AT+CSCA=", 1}, {"AT+CMMS=1", 1}, {"AT+CMGS=", 15}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.options);
        modem_->SMSC("+4917000001");
        {
            SmsSession session(*modem_);
            for (int i = 0; i < 5; ++i)
                EXPECT_TRUE(modem_->SendSMS("+447900123456", c.text)) << modem_->ErrorMsg();
        }
        const auto expected = static_cast<size_t>(c.counts.at("AT+CMGS="));
        EXPECT_EQ(sim_->SentLog(expected).size(), expected);
        const std::vector<std::string> commands = sim_->Commands(expected + 4);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT"), 1);
        EXPECT_EQ(CountCommands(commands, kSendCommands), c.counts);
    }
}

TEST_F(SmsModemTest, ASessionListsAndDeletesWithOneSetUp) {
    Start();
    for (int i = 1; i <= 3; ++i)
        sim_->Inject("COM3." + std::to_string(i) + ".txt",
                     "+44791100000" + std::to_string(i) + "\nMessage " + std::to_string(i));
    {
        SmsSession session(*modem_);
        SmsMessages& messages = modem_->Messages();
        ASSERT_TRUE(messages.Reload("SM")) << modem_->ErrorMsg();
        ASSERT_EQ(messages.Count(), 3);
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(messages.Delete(i)) << modem_->ErrorMsg();
    }
    const std::vector<std::string> commands = sim_->Commands(8);
    EXPECT_EQ(commands,
              (std::vector<std::string>{"AT", "AT+CMEE=1", "AT+CMGF=0", "AT+CPMS=\"SM\"",
                                        "AT+CMGL=4", "AT+CMGD=1", "AT+CMGD=2", "AT+CMGD=3"}));
    // The session is over: the line is free, and the next operation opens it anew.
    ASSERT_TRUE(modem_->Messages().Reload("SM")) << modem_->ErrorMsg();
    EXPECT_EQ(modem_->Messages().Count(), 0);
    EXPECT_EQ(sim_->Commands(13).size(), 13u);
}

// A failed message costs one new AT and the settings again, not a new session per message.
TEST_F(SmsModemTest, AFailureMidSessionIsFollowedByOneResync) {
    // AT, AT+CMEE=1, AT+CMGF=0, two AT+CMGS: the third message's AT+CMGS meets the fault.
    const struct {
        const char* name;
        std::vector<std::string> options;
        SendOutcome outcome;
    } cases[] = {
        {"the PDU refused", {"--cmgs-error", "38"}, SendOutcome::Refused},
        {"the answer to the PDU lost", {"--silent-after-pdu"}, SendOutcome::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--faults-after", "5", "--faults-for", "1"});
        Start(options);
        {
            SmsSession session(*modem_);
            for (int i = 1; i <= 5; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(modem_->SendSMS("+447900123456", "Message " + std::to_string(i)), i != 3)
                    << modem_->ErrorMsg();
                EXPECT_EQ(modem_->LastSendOutcome(), i == 3 ? c.outcome : SendOutcome::Sent);
            }
        }
        const std::vector<std::string> commands = sim_->Commands(11);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT"), 2);
        EXPECT_EQ(CountCommands(commands, kSendCommands), (Counts{{"AT+CMEE=1", 2},
                                                                  {"AT+CMGF=0", 2},
                                                                  {"AT+CSCA=", 0},
                                                                  {"AT+CMMS=1", 0},
                                                                  {"AT+CMGS=", 5}}));
    }
}

// A modem that hung up is gone for the rest of the session; nothing is taken for sent.
TEST_F(SmsModemTest, AHangUpMidSessionFailsTheNextSendsUnsent) {
    Start({"--hangup-after", "5"});  // AT, AT+CMEE=1, AT+CMGF=0, AT+CMGS, then AT+CGMI
    SmsSession session(*modem_);
    EXPECT_TRUE(modem_->SendSMS("+447900123456", "one")) << modem_->ErrorMsg();
    EXPECT_EQ(modem_->Manufacturer(), "Tolvo") << modem_->ErrorMsg();
    for (SmsErrorKind kind : {SmsErrorKind::HangUp, SmsErrorKind::PortUnavailable}) {
        EXPECT_FALSE(modem_->SendSMS("+447900123456", "two"));
        EXPECT_EQ(modem_->LastError().kind, kind) << modem_->ErrorMsg();
        EXPECT_EQ(modem_->LastSendOutcome(), SendOutcome::NotSent);
    }
    EXPECT_EQ(sim_->SentLog(1).size(), 1u);
}

TEST_F(SmsModemTest, BusyPortIsReportedWithItsDevice) {
    Start();
    Result<SerialLine> holder = SerialLine::OpenWith(sim_->Link(), LineSettings{});
    ASSERT_TRUE(holder) << holder.error();
    EXPECT_EQ(modem_->Manufacturer(), "");
    EXPECT_EQ(modem_->LastError().kind, SmsErrorKind::PortUnavailable);
    EXPECT_EQ(modem_->ErrorMsg(), "cannot reach the modem: cannot open COM3 (" + sim_->Link() +
                                      "): Device or resource busy");
}

TEST_F(SmsModemTest, RefusesBadArgumentsBeforeTalkingToTheModem) {
    Start();
    EXPECT_FALSE(modem_->SendSMS("call me", "Hi"));
    EXPECT_EQ(modem_->LastError().kind, SmsErrorKind::InvalidArgument);
    modem_->SMSC("+49\",0\r\nAT+CMGD=1");
    EXPECT_FALSE(modem_->SendSMS("+447900123456", "Hi"));
    EXPECT_EQ(modem_->LastError().kind, SmsErrorKind::InvalidArgument);
    EXPECT_FALSE(modem_->Messages().Reload("SM\"\r"));
    EXPECT_EQ(modem_->LastError().kind, SmsErrorKind::InvalidArgument);
    EXPECT_FALSE(modem_->Messages().Delete(1));
    EXPECT_FALSE(modem_->ErrorMsg().empty());
    EXPECT_TRUE(sim_->SentLog().empty());
}

// The port's parity, data bits and stop bits reach the device, not 8N1 whatever the settings
// say. A pseudo-terminal of the test's own stands in for the modem (it never answers); an
// observer keeps the slave's termios after the component closed it. A pty clears CSIZE and
// PARENB, so what it shows of mark parity is PARODD and CMSPAR, and CSTOPB of the stop bits.
TEST(SmsModemLineTest, TheLineGetsThePortsParityDataBitsAndStopBits) {
    const UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_TRUE(master.valid());
    ASSERT_EQ(grantpt(master.get()), 0);
    ASSERT_EQ(unlockpt(master.get()), 0);
    const std::string slave = ptsname(master.get());
    const UniqueFd observer(open(slave.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
    ASSERT_TRUE(observer.valid());
    SmsModem modem([&](const std::string&) -> Result<std::string> { return slave; });
    modem.Port("COM3");
    modem.Timeout(1);
    modem.BaudRate(9600);
    modem.Parity('m');
    modem.DataBits(7);
    modem.StopBits("2");
    EXPECT_EQ(modem.Manufacturer(), "");
    EXPECT_EQ(modem.LastError().kind, SmsErrorKind::NoAnswer) << modem.ErrorMsg();
    termios tio{};
    ASSERT_EQ(tcgetattr(observer.get(), &tio), 0);
    EXPECT_NE(tio.c_cflag & CMSPAR, 0u);
    EXPECT_NE(tio.c_cflag & PARODD, 0u);
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));

    // Settings a Linux serial line cannot have are refused before a byte goes out.
    char drained[256];
    while (read(master.get(), drained, sizeof drained) > 0) {
    }
    const struct {
        int dataBits;
        const char* stopBits;
        const char* words;
    } refused[] = {{4, "1", "4 data bits cannot be set"},
                   {8, "1.5", "1.5 stop bits cannot be set"}};
    for (const auto& c : refused) {
        modem.DataBits(c.dataBits);
        modem.StopBits(c.stopBits);
        EXPECT_EQ(modem.Manufacturer(), "");
        EXPECT_EQ(modem.LastError().kind, SmsErrorKind::InvalidArgument);
        EXPECT_EQ(modem.ErrorMsg(), std::string("cannot reach the modem: COM3: ") + c.words);
        EXPECT_LT(read(master.get(), drained, sizeof drained), 1) << "bytes went out";
    }
}

TEST(SmsModemPortTest, FindsTheDeviceThroughSerialPortsXml) {
    char pattern[] = "/tmp/sms_modem_home.XXXXXX";
    const fs::path home = mkdtemp(pattern);
    std::ofstream(home / "SerialPorts.xml")
        << "<SerialPorts><COM3>/dev/null-modem</COM3></SerialPorts>";
    setenv("TOLVOSMS_HOME", home.c_str(), 1);
    SmsModem modem;
    modem.Port("COM3");
    modem.Timeout(1);
    EXPECT_EQ(modem.Manufacturer(), "");
    EXPECT_EQ(modem.ErrorMsg(),
              "cannot reach the modem: cannot open COM3 (/dev/null-modem): No "
              "such file or directory");
    modem.Port("LPT1");
    EXPECT_EQ(modem.Manufacturer(), "");
    EXPECT_EQ(modem.LastError().kind, SmsErrorKind::InvalidArgument);
    unsetenv("TOLVOSMS_HOME");
    fs::remove_all(home);
}

}  // namespace
}  // namespace tolvo::sms
