#include "tools/modem_sim/modem.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace tolvo::modem_sim {
namespace {

using std::chrono::milliseconds;

// A submit as a real client sent it: to +491234567, "Hello from gammu".
constexpr const char* kSubmit =
    "069194710000001100099194214365F70000FF10C8329BFD0699E5EF36E81C6EB7EB";
constexpr const char* kDeliver = "0791947106004034040C9194710600403400004210321254650005C8329BFD06";

const TimePoint kStart{};

// Feeds each chunk at the start time and returns everything the modem says eventually.
std::string Talk(Modem& modem, const std::vector<std::string>& chunks) {
    for (const std::string& chunk : chunks)
        modem.Receive(chunk, kStart);
    return modem.TakeOutput(kStart + std::chrono::hours(1));
}

ModemSettings Quiet() {
    ModemSettings settings;
    settings.echo = false;
    return settings;
}

struct DialogueCase {
    const char* name;
    std::function<void(ModemSettings&)> configure;
    std::vector<std::string> input;
    std::string expected;
};

void PrintTo(const DialogueCase& c, std::ostream* os) {
    *os << c.name;
}

class Dialogue : public testing::TestWithParam<DialogueCase> {};

TEST_P(Dialogue, AnswersLikeAModem) {
    ModemSettings settings = Quiet();
    if (GetParam().configure) GetParam().configure(settings);
    Modem modem(settings);
    EXPECT_EQ(Talk(modem, GetParam().input), GetParam().expected);
}

const std::string kOk = "\r\nOK\r\n";
const std::string kError = "\r\nERROR\r\n";
auto echoOn = [](ModemSettings& s) { s.echo = true; };

const DialogueCase kDialogues[] = {
    {"plain_at", nullptr, {"AT\r"}, kOk},
    {"lower_case_prefix", nullptr, {"at\r"}, kOk},
    {"echo_on_repeats_the_line", echoOn, {"AT\r"}, "AT\r" + kOk},
    {"ate0_stops_echo_for_the_next_line", echoOn, {"ATE0\r", "AT\r"}, "ATE0\r" + kOk + kOk},
    {"ate1_starts_echo", nullptr, {"ATE1\r", "AT\r"}, kOk + "AT\r" + kOk},
    {"atz_restores_echo_of_power_on", echoOn, {"ATE0\r", "ATZ\r"}, "ATE0\r" + kOk + kOk},
    {"split_across_reads", nullptr, {"A", "T+CG", "MI", "\r"}, "\r\nTolvo\r\n" + kOk},
    {"line_feed_after_cr_is_ignored", nullptr, {"AT\r\nAT\r\n"}, kOk + kOk},
    {"backspace_edits_the_line", nullptr, {"AT+CSX\bQ\r"}, "\r\n+CSQ: 20,99\r\n" + kOk},
    {"text_without_at_is_ignored", nullptr, {"hello\r", "\r"}, ""},
    {"unknown_command", nullptr, {"AT+CSCS?\r"}, kError},
    {"unknown_command_with_cmee", nullptr, {"AT+CMEE=1\r", "AT+XYZ\r"}, kOk + kError},
    {"unknown_basic_command", nullptr, {"ATV0\r"}, kError},
    {"identity",
     nullptr,
     {"AT+CGMI;+CGMM;+CGMR;+CGSN\r"},
     "\r\nTolvo\r\n\r\nTS-1 GSM Modem\r\n\r\n1.0.0\r\n\r\n356938035643809\r\n" + kOk},
    {"basic_and_extended_on_one_line", echoOn, {"ATE0+CMEE=1\r"}, "ATE0+CMEE=1\r" + kOk},
    {"one_failing_command_fails_the_line",
     nullptr,
     {"AT+CSQ;+BAD\r"},
     "\r\n+CSQ: 20,99\r\n" + kError},
    {"configured_identity",
     [](ModemSettings& s) {
         s.manufacturer = "ACME";
         s.imei = "490154203237518";
     },
     {"AT+CGMI\r", "AT+CGSN\r"},
     "\r\nACME\r\n" + kOk + "\r\n490154203237518\r\n" + kOk},
    {"signal", [](ModemSettings& s) { s.rssi = 31; }, {"AT+CSQ\r"}, "\r\n+CSQ: 31,99\r\n" + kOk},
    {"operator", nullptr, {"AT+COPS?\r"}, "\r\n+COPS: 0,0,\"Tolvo Net\"\r\n" + kOk},
    {"radio_off_has_no_signal",
     nullptr,
     {"AT+CFUN=4\r", "AT+CSQ\r", "AT+CFUN?\r"},
     kOk + "\r\n+CSQ: 99,99\r\n" + kOk + "\r\n+CFUN: 4\r\n" + kOk},
    {"cmee_query", nullptr, {"AT+CMEE=2\r", "AT+CMEE?\r"}, kOk + "\r\n+CMEE: 2\r\n" + kOk},
    {"pin_ready", nullptr, {"AT+CPIN?\r"}, "\r\n+CPIN: READY\r\n" + kOk},
    {"pin_required_then_given",
     [](ModemSettings& s) { s.simLock = SimLock::PinRequired; },
     {"AT+CPIN?\r", "AT+CPIN=0000\r", "AT+CPIN?\r"},
     "\r\n+CPIN: SIM PIN\r\n" + kOk + kOk + "\r\n+CPIN: READY\r\n" + kOk},
    {"wrong_pin_without_cmee_is_error",
     [](ModemSettings& s) { s.simLock = SimLock::PinRequired; },
     {"AT+CPIN=\"1111\"\r"},
     kError},
    {"wrong_pin_with_cmee",
     [](ModemSettings& s) { s.simLock = SimLock::PinRequired; },
     {"AT+CMEE=1\r", "AT+CPIN=1111\r"},
     kOk + "\r\n+CME ERROR: 16\r\n"},
    {"wrong_pin_verbose",
     [](ModemSettings& s) { s.simLock = SimLock::PinRequired; },
     {"AT+CMEE=2\r", "AT+CPIN=1111\r"},
     kOk + "\r\n+CME ERROR: incorrect password\r\n"},
    {"three_wrong_pins_need_the_puk",
     [](ModemSettings& s) { s.simLock = SimLock::PinRequired; },
     {"AT+CPIN=1\r", "AT+CPIN=2\r", "AT+CPIN=3\r", "AT+CPIN?\r"},
     kError + kError + kError + "\r\n+CPIN: SIM PUK\r\n" + kOk},
    {"puk_sets_a_new_pin",
     [](ModemSettings& s) { s.simLock = SimLock::PukRequired; },
     {"AT+CPIN=\"12345678\",\"4321\"\r", "AT+CPIN?\r"},
     kOk + "\r\n+CPIN: READY\r\n" + kOk},
    {"strict_modem_refuses_a_bare_pin",
     [](ModemSettings& s) {
         s.simLock = SimLock::PinRequired;
         s.pinFormat = PinFormat::Quoted;
     },
     {"AT+CMEE=1\r", "AT+CPIN=0000\r", "AT+CPIN?\r"},
     kOk + "\r\n+CME ERROR: 50\r\n" + "\r\n+CPIN: SIM PIN\r\n" + kOk},
    {"strict_modem_takes_a_quoted_pin",
     [](ModemSettings& s) {
         s.simLock = SimLock::PinRequired;
         s.pinFormat = PinFormat::Quoted;
     },
     {"AT+CPIN=\"0000\"\r", "AT+CPIN?\r"},
     kOk + "\r\n+CPIN: READY\r\n" + kOk},
    {"strict_modem_wants_every_code_quoted",
     [](ModemSettings& s) {
         s.simLock = SimLock::PukRequired;
         s.pinFormat = PinFormat::Quoted;
     },
     {"AT+CMEE=1\r", "AT+CPIN=\"12345678\",4321\r", "AT+CPIN=\"12345678\", \"4321\"\r"},
     kOk + "\r\n+CME ERROR: 50\r\n" + kOk},
    {"locked_sim_refuses_sim_memory",
     [](ModemSettings& s) { s.simLock = SimLock::PinRequired; },
     {"AT+CPMS=\"SM\"\r", "AT+CMGL=4\r"},
     "\r\n+CMS ERROR: 311\r\n\r\n+CMS ERROR: 311\r\n"},
    {"locked_sim_allows_phone_memory",
     [](ModemSettings& s) { s.simLock = SimLock::PinRequired; },
     {"AT+CPMS=\"ME\"\r"},
     "\r\n+CPMS: 0,100,0,30,0,30\r\n" + kOk},
    {"cpms_set_all_three",
     nullptr,
     {"AT+CPMS=\"ME\",\"ME\",\"ME\"\r"},
     "\r\n+CPMS: 0,100,0,100,0,100\r\n" + kOk},
    {"cpms_query",
     nullptr,
     {"AT+CPMS?\r"},
     "\r\n+CPMS: \"SM\",0,30,\"SM\",0,30,\"SM\",0,30\r\n" + kOk},
    {"cpms_test_lists_existing_memories",
     [](ModemSettings& s) { s.meSize = 0; },
     {"AT+CPMS=?\r"},
     "\r\n+CPMS: (\"SM\"),(\"SM\"),(\"SM\")\r\n" + kOk},
    {"cpms_unknown_memory", nullptr, {"AT+CPMS=\"XX\"\r"}, "\r\n+CMS ERROR: 302\r\n"},
    {"cpms_missing_memory",
     [](ModemSettings& s) { s.meSize = 0; },
     {"AT+CPMS=\"ME\"\r"},
     "\r\n+CMS ERROR: 302\r\n"},
    {"pdu_mode_only",
     nullptr,
     {"AT+CMGF=0\r", "AT+CMGF=1\r", "AT+CMGF?\r"},
     kOk + "\r\n+CMS ERROR: 303\r\n" + "\r\n+CMGF: 0\r\n" + kOk},
    {"service_centre",
     nullptr,
     {"AT+CSCA=\"+4411\",145\r", "AT+CSCA?\r"},
     kOk + "\r\n+CSCA: \"+4411\",145\r\n" + kOk},
    {"empty_list", nullptr, {"AT+CMGL=4\r"}, kOk},
    {"empty_list_as_error",
     [](ModemSettings& s) { s.emptyListError = true; },
     {"AT+CMGL=4\r"},
     "\r\n+CMS ERROR: 321\r\n"},
    {"list_bad_status", nullptr, {"AT+CMGL=7\r"}, "\r\n+CMS ERROR: 304\r\n"},
    {"read_empty_slot", nullptr, {"AT+CMGR=1\r"}, "\r\n+CMS ERROR: 321\r\n"},
    {"delete_out_of_range", nullptr, {"AT+CMGD=31\r"}, "\r\n+CMS ERROR: 321\r\n"},
    {"delete_empty_slot", nullptr, {"AT+CMGD=3\r"}, kOk},
    {"send", nullptr, {"AT+CMGS=27\r", kSubmit, "\x1a"}, "\r\n> \r\n+CMGS: 0\r\n" + kOk},
    {"send_with_echo",
     echoOn,
     {"AT+CMGS=27\r", kSubmit, "\x1a"},
     "AT+CMGS=27\r\r\n> " + std::string(kSubmit) + "\r\n+CMGS: 0\r\n" + kOk},
    {"send_split_hex_and_line_break",
     nullptr,
     {"AT+CMGS=27\r0691947100", std::string(kSubmit).substr(10) + "\r\n\x1a"},
     "\r\n> \r\n+CMGS: 0\r\n" + kOk},
    {"send_references_count_up",
     nullptr,
     {"AT+CMGS=27\r", kSubmit, "\x1a", "AT+CMGS=27\r", kSubmit, "\x1a"},
     "\r\n> \r\n+CMGS: 0\r\n" + kOk + "\r\n> \r\n+CMGS: 1\r\n" + kOk},
    {"send_wrong_length",
     nullptr,
     {"AT+CMGS=26\r", kSubmit, "\x1a"},
     "\r\n> \r\n+CMS ERROR: 304\r\n"},
    {"send_not_hex", nullptr, {"AT+CMGS=2\r", "00ZZ11\x1a"}, "\r\n> \r\n+CMS ERROR: 304\r\n"},
    {"send_a_deliver_is_refused",
     nullptr,
     {"AT+CMGS=24\r", kDeliver, "\x1a"},
     "\r\n> \r\n+CMS ERROR: 304\r\n"},
    {"send_cancelled_by_escape", nullptr, {"AT+CMGS=27\r0011\x1b", "AT\r"}, "\r\n> " + kOk + kOk},
    {"send_bad_length",
     nullptr,
     {"AT+CMGS=0\r", "AT+CMGS=x\r"},
     "\r\n+CMS ERROR: 304\r\n\r\n+CMS ERROR: 304\r\n"},
    {"send_locked",
     [](ModemSettings& s) { s.simLock = SimLock::PukRequired; },
     {"AT+CMGS=27\r"},
     "\r\n+CMS ERROR: 316\r\n"},
    {"fault_no_answer", [](ModemSettings& s) { s.noAnswer = true; }, {"AT\r", "AT+CGMI\r"}, ""},
    {"fault_no_answer_keeps_echo_silent",
     [](ModemSettings& s) {
         s.noAnswer = true;
         s.echo = true;
     },
     {"AT\r"},
     ""},
    {"fault_after_two_commands",
     [](ModemSettings& s) {
         s.noAnswer = true;
         s.faultsAfter = 2;
     },
     {"AT\r", "AT\r", "AT\r"},
     kOk + kOk},
    {"fault_for_one_command_only",
     [](ModemSettings& s) {
         s.errorCommands = {"+CSQ"};
         s.faultsAfter = 1;
         s.faultsFor = 1;
     },
     {"AT+CSQ\r", "AT+CSQ\r", "AT+CSQ\r"},
     "\r\n+CSQ: 20,99\r\n" + kOk + kError + "\r\n+CSQ: 20,99\r\n" + kOk},
    {"fault_for_two_commands_keeps_the_echo_silent",
     [](ModemSettings& s) {
         s.echo = true;
         s.noAnswer = true;
         s.faultsFor = 2;
     },
     {"AT\r", "AT\r", "AT\r"},
     "AT\r" + kOk},
    {"more_messages_is_kept_and_reported",
     nullptr,
     {"AT+CMMS=1\r", "AT+CMMS?\r", "AT+CMMS=?\r", "AT+CMMS=\r", "AT+CMMS?\r", "AT+CMMS=3\r"},
     kOk + "\r\n+CMMS: 1\r\n" + kOk + "\r\n+CMMS: (0-2)\r\n" + kOk + kOk + "\r\n+CMMS: 0\r\n" +
         kOk + "\r\n+CMS ERROR: 304\r\n"},
    {"fault_error_command",
     [](ModemSettings& s) { s.errorCommands = {"+CMGL"}; },
     {"AT+CMGL=4\r", "AT+CSQ\r"},
     kError + "\r\n+CSQ: 20,99\r\n" + kOk},
    {"fault_error_command_exact_form",
     [](ModemSettings& s) { s.errorCommands = {"+CPIN?"}; },
     {"AT+CPIN?\r", "AT+CPIN=?\r"},
     kError + kOk},
    {"fault_cmgs_error",
     [](ModemSettings& s) { s.cmgsError = 500; },
     {"AT+CMGS=27\r", kSubmit, "\x1a"},
     "\r\n> \r\n+CMS ERROR: 500\r\n"},
    {"fault_silent_after_pdu",
     [](ModemSettings& s) { s.silentAfterPdu = true; },
     {"AT+CMGS=27\r", kSubmit, "\x1a", "AT\r"},
     "\r\n> " + kOk},
};

INSTANTIATE_TEST_SUITE_P(Modem, Dialogue, testing::ValuesIn(kDialogues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Modem, CommandLinesAreReportedOnceAsTyped) {
    Modem modem(Quiet());
    Talk(modem, {"AT+CG", "MI\r", "hello\r", "at+csq;+cops?\r", "AT+CMGS=27\r", kSubmit, "\x1a"});
    EXPECT_EQ(modem.TakeCommands(),
              (std::vector<std::string>{"AT+CGMI", "at+csq;+cops?", "AT+CMGS=27"}));
    EXPECT_TRUE(modem.TakeCommands().empty());
}

TEST(Modem, GarbageContainsNoLetters) {
    ModemSettings settings = Quiet();
    settings.garbageBytes = 2000;
    Modem modem(settings);
    std::string noise = Talk(modem, {"AT\r"});
    ASSERT_EQ(noise.size(), 2000u);
    for (char c : noise)
        EXPECT_FALSE(std::isalpha(static_cast<unsigned char>(c)));
}

TEST(Modem, SentPduIsReportedOnce) {
    Modem modem(Quiet());
    Talk(modem, {"AT+CMGS=27\r", kSubmit, "\x1a"});
    std::vector<AcceptedPdu> sent = modem.TakeAccepted();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].pdu, kSubmit);
    EXPECT_EQ(sent[0].to, "+491234567");
    EXPECT_EQ(sent[0].text, "Hello from gammu");
    EXPECT_TRUE(modem.TakeAccepted().empty());
}

TEST(Modem, APduWhoseAnswerIsLostIsReportedAsSent) {
    ModemSettings settings = Quiet();
    settings.silentAfterPdu = true;
    Modem modem(settings);
    Talk(modem, {"AT+CMGS=27\r", kSubmit, "\x1a"});
    EXPECT_EQ(modem.TakeAccepted().size(), 1u);
}

TEST(Modem, RefusedPduIsNotReported) {
    ModemSettings settings = Quiet();
    settings.cmgsError = 330;
    Modem modem(settings);
    Talk(modem, {"AT+CMGS=27\r", kSubmit, "\x1a"});
    EXPECT_TRUE(modem.TakeAccepted().empty());
}

// Which of six PDUs in a row cmgs-error refuses, with its count and its period.
TEST(Modem, RefusesOnlyThePdusItsCountAndPeriodName) {
    const struct {
        const char* name;
        int count;
        int every;
        const char* refused;  // one letter per PDU: r refused, s sent
    } cases[] = {
        {"every one", 0, 0, "rrrrrr"},
        {"the first two", 2, 0, "rrssss"},
        {"every third", 0, 3, "ssrssr"},
        {"every second, once", 1, 2, "srssss"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModemSettings settings = Quiet();
        settings.cmgsError = 42;
        settings.cmgsErrorCount = c.count;
        settings.cmgsErrorEvery = c.every;
        Modem modem(settings);
        std::string seen;
        for (int i = 0; i < 6; ++i) {
            const std::string answer = Talk(modem, {"AT+CMGS=27\r", kSubmit, "\x1a"});
            const bool refused = answer.find("+CMS ERROR: 42") != std::string::npos;
            seen += refused ? 'r' : 's';
            EXPECT_EQ(modem.TakeAccepted().size(), refused ? 0u : 1u);
        }
        EXPECT_EQ(seen, c.refused);
    }
}

StoredMessage Deliver() {
    return StoredMessage{MessageStatus::ReceivedUnread, kDeliver, 24};
}

TEST(Modem, IncomingMessageIsAnnouncedListedReadAndDeleted) {
    Modem modem(Quiet());
    ASSERT_TRUE(modem.StoreIncoming({Deliver()}, kStart).ok());
    EXPECT_EQ(modem.TakeOutput(kStart), "\r\n+CMTI: \"SM\",1\r\n");
    std::string listing = "\r\n+CMGL: 1,0,,24\r\n" + std::string(kDeliver) + "\r\n" + kOk;
    EXPECT_EQ(Talk(modem, {"AT+CMGL=4\r"}), listing);
    // Listing marked it read: it is no longer among the unread ones.
    EXPECT_EQ(Talk(modem, {"AT+CMGL=0\r"}), kOk);
    EXPECT_EQ(Talk(modem, {"AT+CMGR=1\r"}),
              "\r\n+CMGR: 1,,24\r\n" + std::string(kDeliver) + "\r\n" + kOk);
    EXPECT_EQ(Talk(modem, {"AT+CPMS?\r"}),
              "\r\n+CPMS: \"SM\",1,30,\"SM\",1,30,\"SM\",1,30\r\n" + kOk);
    EXPECT_EQ(Talk(modem, {"AT+CMGD=1\r", "AT+CMGL=4\r"}), kOk + kOk);
}

TEST(Modem, DeleteFlagRemovesTheReadOnes) {
    Modem modem(Quiet());
    ASSERT_TRUE(modem.StoreIncoming({Deliver(), Deliver()}, kStart).ok());
    Talk(modem, {"AT+CMGR=1\r"});
    modem.TakeOutput(kStart);
    EXPECT_EQ(Talk(modem, {"AT+CMGD=1,1\r", "AT+CMGD=?\r"}),
              kOk + "\r\n+CMGD: (2),(0-4)\r\n" + kOk);
}

TEST(Modem, FullMemoryRefusesWithoutLosingAnything) {
    ModemSettings settings = Quiet();
    settings.smSize = 2;
    Modem modem(settings);
    ASSERT_TRUE(modem.StoreIncoming({Deliver()}, kStart).ok());
    EXPECT_FALSE(modem.StoreIncoming({Deliver(), Deliver()}, kStart).ok());
    EXPECT_EQ(Talk(modem, {"AT+CPMS?\r"}),
              "\r\n+CMTI: \"SM\",1\r\n\r\n+CPMS: \"SM\",1,2,\"SM\",1,2,\"SM\",1,2\r\n" + kOk);
}

TEST(Modem, MessagesLandInTheChosenReceiveMemory) {
    Modem modem(Quiet());
    Talk(modem, {"AT+CPMS=\"SM\",\"SM\",\"ME\"\r"});
    ASSERT_TRUE(modem.StoreIncoming({Deliver()}, kStart).ok());
    EXPECT_EQ(modem.TakeOutput(kStart), "\r\n+CMTI: \"ME\",1\r\n");
}

// Announcements: on from power-on, switched by AT+CNMI, refused or dropped by a setting.
TEST(Modem, NewMessagesAreAnnouncedAsAtCnmiAsks) {
    struct Case {
        const char* name;
        std::function<void(ModemSettings&)> configure;
        std::vector<std::string> before;  // commands before the message lands
        std::string answers;              // their answers
        bool announced;
    };
    const std::vector<Case> cases = {
        {"power-on", nullptr, {}, "", true},
        {"asked", nullptr, {"AT+CNMI=2,1,0,2,0\r"}, kOk, true},
        {"switched off", nullptr, {"AT+CNMI=2,0\r"}, kOk, false},
        {"switched off and on", nullptr, {"AT+CNMI=0,0\r", "AT+CNMI=1,1\r"}, kOk + kOk, true},
        {"a value out of range", nullptr, {"AT+CNMI=2,1,0,3,0\r"}, "\r\n+CMS ERROR: 303\r\n", true},
        {"refused",
         [](ModemSettings& s) { s.cnmiRefused = true; },
         {"AT+CNMI=2,1\r"},
         kError,
         true},
        {"dropped",
         [](ModemSettings& s) { s.dropAnnouncements = true; },
         {"AT+CNMI=2,1,0,2,0\r"},
         kOk,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModemSettings settings = Quiet();
        if (c.configure) c.configure(settings);
        Modem modem(settings);
        EXPECT_EQ(Talk(modem, c.before), c.answers);
        ASSERT_TRUE(modem.StoreIncoming({Deliver()}, kStart).ok());
        EXPECT_EQ(modem.TakeOutput(kStart), c.announced ? "\r\n+CMTI: \"SM\",1\r\n" : "");
    }
}

// A restart (AT+CFUN=1,1, or reset-after) loses the settings but not the messages.
TEST(Modem, AModemThatStartsAgainLosesItsSettingsButNotItsMessages) {
    for (const bool byCommand : {true, false}) {
        SCOPED_TRACE(byCommand ? "AT+CFUN=1,1" : "reset-after");
        ModemSettings settings = Quiet();
        if (!byCommand) settings.resetAfter = 2;
        Modem modem(settings);
        ASSERT_TRUE(modem.StoreIncoming({Deliver()}, kStart).ok());
        modem.TakeOutput(kStart);
        EXPECT_EQ(Talk(modem, {"AT+CMGF=0\r", byCommand ? "AT+CFUN=1,1\r" : "AT\r"}),
                  kOk + kOk + "\r\nRDY\r\n");
        EXPECT_EQ(Talk(modem, {"AT+CMGF?\r"}), "\r\n+CMGF: 1\r\n" + kOk);
        EXPECT_EQ(Talk(modem, {"AT+CMGL=4\r"}), "\r\n+CMS ERROR: 302\r\n");
        ASSERT_TRUE(modem.StoreIncoming({Deliver()}, kStart).ok());
        EXPECT_EQ(modem.TakeOutput(kStart), "");  // announcements are off
        EXPECT_EQ(Talk(modem, {"AT+CMGF=0\r", "AT+CNMI=2,1\r"}), kOk + kOk);
        EXPECT_EQ(Talk(modem, {"AT+CMGL=4\r"}), "\r\n+CMGL: 1,0,,24\r\n" + std::string(kDeliver) +
                                                    "\r\n+CMGL: 2,0,,24\r\n" +
                                                    std::string(kDeliver) + "\r\n" + kOk);
    }
}

TEST(Modem, UnsolicitedCodeWaitsWhileAPduIsTyped) {
    Modem modem(Quiet());
    modem.Receive("AT+CMGS=27\r", kStart);
    ASSERT_TRUE(modem.StoreIncoming({Deliver()}, kStart).ok());
    EXPECT_EQ(modem.TakeOutput(kStart), "\r\n> ");
    modem.Receive(std::string(kSubmit) + "\x1a", kStart);
    EXPECT_EQ(modem.TakeOutput(kStart), "\r\n+CMGS: 0\r\n" + kOk + "\r\n+CMTI: \"SM\",1\r\n");
}

TEST(Modem, LatencyHoldsTheAnswerButNotTheEcho) {
    ModemSettings settings;
    settings.latencyMs = 200;
    Modem modem(settings);
    modem.Receive("AT\r", kStart);
    EXPECT_EQ(modem.TakeOutput(kStart), "AT\r");
    EXPECT_EQ(modem.NextOutputTime(), kStart + milliseconds(200));
    EXPECT_EQ(modem.TakeOutput(kStart + milliseconds(199)), "");
    EXPECT_EQ(modem.TakeOutput(kStart + milliseconds(200)), kOk);
    EXPECT_FALSE(modem.NextOutputTime().has_value());
}

TEST(Modem, LatencyKeepsAnswersInOrder) {
    ModemSettings settings = Quiet();
    settings.latencyMs = 100;
    Modem modem(settings);
    modem.Receive("AT+CGMI\rAT+CSQ\r", kStart);
    EXPECT_EQ(modem.TakeOutput(kStart + milliseconds(100)), "\r\nTolvo\r\n" + kOk);
    EXPECT_EQ(modem.TakeOutput(kStart + milliseconds(200)), "\r\n+CSQ: 20,99\r\n" + kOk);
}

TEST(Modem, DelayCommandHoldsOnlyTheMatchingAnswers) {
    ModemSettings settings = Quiet();
    settings.latencyMs = 10;
    settings.commandDelays = {{"+CPIN?", 2000}};
    Modem modem(settings);
    modem.Receive("AT+CPIN=?\r", kStart);
    EXPECT_EQ(modem.TakeOutput(kStart + milliseconds(10)), kOk);
    modem.Receive("AT+CPIN?\rAT\r", kStart + milliseconds(10));
    EXPECT_EQ(modem.NextOutputTime(), kStart + milliseconds(2020));
    EXPECT_EQ(modem.TakeOutput(kStart + milliseconds(2019)), "");
    EXPECT_EQ(modem.TakeOutput(kStart + milliseconds(2020)), "\r\n+CPIN: READY\r\n" + kOk);
    // The next answer still comes after the delayed one.
    EXPECT_EQ(modem.TakeOutput(kStart + milliseconds(2030)), kOk);
}

TEST(Modem, ABusySimAnswersError14UntilItsTimeIsOver) {
    ModemSettings settings = Quiet();
    settings.simBusyMs = 3000;
    settings.cmee = 1;  // a profile that keeps numeric errors, as the modems that show it
    Modem modem(settings);
    const std::string busy = "\r\n+CME ERROR: 14\r\n";
    const auto at = [&](int ms, const std::string& line) {
        modem.Receive(line + "\r", kStart + milliseconds(ms));
        return modem.TakeOutput(kStart + milliseconds(ms));
    };
    // The clock starts at the first command; commands that do not need the SIM answer at once.
    EXPECT_EQ(at(500, "AT"), kOk);
    EXPECT_EQ(at(600, "AT+CPIN?"), busy);
    EXPECT_EQ(at(700, "AT+CPMS=\"SM\""), busy);
    EXPECT_EQ(at(800, "AT+CGMI"), "\r\nTolvo\r\n" + kOk);
    EXPECT_EQ(at(900, "AT+CPMS=\"ME\""), "\r\n+CPMS: 0,100,0,30,0,30\r\n" + kOk);
    EXPECT_EQ(at(3499, "AT+CPIN?"), busy);
    EXPECT_EQ(at(3500, "AT+CPIN?"), "\r\n+CPIN: READY\r\n" + kOk);
    EXPECT_EQ(at(3600, "AT+CPMS=\"SM\""), "\r\n+CPMS: 0,30,0,30,0,30\r\n" + kOk);
    // ATZ goes back to the kept profile, not to AT+CMEE=0.
    EXPECT_EQ(at(3700, "ATZ"), kOk);
    EXPECT_EQ(at(3800, "AT+CMEE?"), "\r\n+CMEE: 1\r\n" + kOk);
}

TEST(Modem, HangsUpAfterTheConfiguredCommands) {
    ModemSettings settings = Quiet();
    settings.hangUpAfter = 2;
    Modem modem(settings);
    EXPECT_EQ(Talk(modem, {"AT\r"}), kOk);
    EXPECT_FALSE(modem.HangingUp());
    // The second command is answered; nothing after it is.
    EXPECT_EQ(Talk(modem, {"AT\rAT\r"}), kOk);
    EXPECT_TRUE(modem.HangingUp());
}

TEST(Modem, DisconnectDropsPartialInputAndPendingOutput) {
    ModemSettings settings = Quiet();
    settings.latencyMs = 1000;
    Modem modem(settings);
    modem.Receive("AT\rAT+CG", kStart);
    modem.Disconnect();
    EXPECT_FALSE(modem.NextOutputTime().has_value());
    EXPECT_EQ(Talk(modem, {"MI\r"}), "");
}

// Clients and line noise send anything: the modem must neither crash nor stop answering.
TEST(Modem, SurvivesRandomInputAndStillAnswers) {
    const std::vector<std::string> pieces = {
        "AT", "at",   "+CMGS=", "+CMGL=", "+CMGR=", "+CMGD=", "+CPMS=", "+CPIN=", "\"SM\"", "\"",
        ",",  ";",    "?",      "=?",     "0",      "1",      "4",      "27",     "999",    "\r",
        "\n", "\x1a", "\x1b",   "\b",     kSubmit,  "E1",     "+CSCA=", "\xff",   " "};
    std::mt19937 random(20261224);
    for (int round = 0; round < 200; ++round) {
        ModemSettings settings;
        settings.smSize = 3;
        Modem modem(settings);
        ASSERT_TRUE(modem.StoreIncoming({Deliver()}, kStart).ok());
        for (int i = 0; i < 200; ++i) {
            std::string chunk;
            for (int j = random() % 4; j >= 0; --j)
                chunk += pieces[random() % pieces.size()];
            if (random() % 20 == 0) chunk += std::string(1, static_cast<char>(random()));
            modem.Receive(chunk, kStart);
        }
        modem.Receive("\x1b\rATE0\r", kStart);
        modem.TakeOutput(kStart);
        EXPECT_EQ(Talk(modem, {"AT\r"}), kOk) << "round " << round;
    }
}

TEST(Modem, OverlongLineIsAnError) {
    Modem modem(Quiet());
    EXPECT_EQ(Talk(modem, {"AT+CSQ" + std::string(5000, ' ') + "\r", "AT\r"}), kError + kOk);
}

TEST(ModemFaults, ACmglFloodIsMadeAsTheClientReadsIt) {
    ModemSettings settings = Quiet();
    settings.cmglFlood = 1000;
    settings.cmglFloodWidth = 10;
    Modem modem(settings);
    modem.Receive("AT+CMGL=4\r", kStart);
    const std::string entry = "\r\n+CMGL: 1,1,,5\r\n0000000000";
    std::string first = modem.TakeOutput(kStart, 10 * entry.size());
    EXPECT_EQ(first, [&] {
        std::string ten;
        for (int i = 0; i < 10; ++i)
            ten += entry;
        return ten;
    }());
    const std::string rest = modem.TakeOutput(kStart);
    EXPECT_EQ(rest.size(), 990 * entry.size() + std::string("\r\nOK\r\n").size());
    EXPECT_TRUE(rest.ends_with(entry + "\r\nOK\r\n"));
    EXPECT_EQ(Talk(modem, {"AT+CMGL=?\r"}), "\r\n+CMGL: (0-4)\r\n\r\nOK\r\n");
}

}  // namespace
}  // namespace tolvo::modem_sim

namespace tolvo::modem_sim {
namespace {

// kSubmit with TP-SRR set (first octet 0x11 -> 0x31).
const std::string kSubmitWithReport =
    std::string(kSubmit).substr(0, 14) + "31" + std::string(kSubmit).substr(16);

struct ReportCase {
    const char* name;
    std::function<void(ModemSettings&)> configure;
    int sends;
    // Per send that gets a report, in the order they come: reference and TP-ST.
    std::vector<std::pair<int, int>> reports;
    bool indications;  // +CDS rather than the memory
};

std::vector<std::pair<int, int>> ListedReports(Modem& modem, TimePoint at) {
    modem.TakeOutput(at);
    modem.Receive("AT+CMGL=4\r", at);
    const std::string listing = modem.TakeOutput(at + std::chrono::seconds(1));
    std::vector<std::pair<int, int>> reports;
    std::size_t pos = 0;
    while ((pos = listing.find("+CMGL: ", pos)) != std::string::npos) {
        const std::size_t start = listing.find("\r\n", pos) + 2;
        const std::string hex = listing.substr(start, listing.find("\r\n", start) - start);
        const Result<pdu::StatusReport> r = pdu::DecodeStatusReport(hex, true);
        EXPECT_TRUE(r.ok()) << hex;
        if (r) reports.emplace_back(r->messageReference, r->status);
        pos = start;
    }
    return reports;
}

std::vector<std::pair<int, int>> IndicatedReports(const std::string& output) {
    std::vector<std::pair<int, int>> reports;
    std::size_t pos = 0;
    while ((pos = output.find("+CDS: ", pos)) != std::string::npos) {
        const std::size_t start = output.find("\r\n", pos) + 2;
        const std::string hex = output.substr(start, output.find("\r\n", start) - start);
        const Result<pdu::StatusReport> r = pdu::DecodeStatusReport(hex, true);
        EXPECT_TRUE(r.ok()) << hex;
        if (r) reports.emplace_back(r->messageReference, r->status);
        pos = start;
    }
    return reports;
}

TEST(StatusReports, ComeForPartsSentWithTheRequestAsTheSettingsSay) {
    const ReportCase cases[] = {
        {"delivered_into_memory", nullptr, 1, {{0, 0}}, false},
        {"statuses_repeat_part_by_part",
         [](ModemSettings& s) {
             s.reportStatuses = {0, 0x20, 0x41};
         },
         4,
         {{0, 0}, {1, 0x20}, {2, 0x41}, {3, 0}},
         false},
        {"delays_reorder_them",
         [](ModemSettings& s) {
             s.reportDelaysMs = {3000, 0, 1000};
         },
         3,
         {{1, 0}, {2, 0}, {0, 0}},
         false},
        {"one_lost", [](ModemSettings& s) { s.reportLose = {2}; }, 3, {{0, 0}, {2, 0}}, false},
        {"as_indications",
         [](ModemSettings& s) {
             s.reportRoute = ReportRoute::Indication;
             s.reportStatuses = {0x62};
         },
         2,
         {{0, 0x62}, {1, 0x62}},
         true},
        {"off", [](ModemSettings& s) { s.reportRoute = ReportRoute::Off; }, 2, {}, false},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModemSettings settings = Quiet();
        if (c.configure) c.configure(settings);
        Modem modem(settings);
        std::string output;
        for (int i = 0; i < c.sends; ++i) {
            modem.Receive("AT+CMGS=27\r", kStart);
            modem.Receive(kSubmitWithReport + "\x1a", kStart);
        }
        // Nothing before its delay is up; everything after.
        output += modem.TakeOutput(kStart);
        const TimePoint later = kStart + std::chrono::seconds(10);
        for (TimePoint t = kStart; t <= later; t += milliseconds(500))
            output += modem.TakeOutput(t);
        std::vector<std::pair<int, int>> got = IndicatedReports(output);
        if (!c.indications) {
            got = ListedReports(modem, later);
            EXPECT_EQ(IndicatedReports(output).size(), 0u);
            // Announced in the order they landed; listed by index, which is that order.
            std::size_t announced = 0;
            for (std::size_t pos = 0;
                 (pos = output.find("+CDSI: \"SM\",", pos)) != std::string::npos; ++pos)
                ++announced;
            EXPECT_EQ(announced, c.reports.size());
        }
        EXPECT_EQ(got, c.reports);
    }
    // A submit without the request gets none.
    Modem modem(Quiet());
    modem.Receive("AT+CMGS=27\r", kStart);
    modem.Receive(std::string(kSubmit) + "\x1a", kStart);
    EXPECT_TRUE(ListedReports(modem, kStart + std::chrono::seconds(5)).empty());
}

}  // namespace
}  // namespace tolvo::modem_sim
