#include "sms_modem/at/at_result.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tolvo::at {
namespace {

struct FinalWord {
    std::string_view word;
    FinalKind kind;
};

// Finals given as a whole line. The numeric forms (ATV0: "0", "4") are not listed: a line
// "4" is a legitimate answer text (a count, a model number).
constexpr std::array<FinalWord, 7> kFinalWords{{
    {"OK", FinalKind::Ok},
    {"ERROR", FinalKind::Error},
    {"NO CARRIER", FinalKind::NoCarrier},
    {"BUSY", FinalKind::Busy},
    {"NO ANSWER", FinalKind::NoAnswer},
    {"NO DIALTONE", FinalKind::NoDialtone},
    {"COMMAND NOT SUPPORT", FinalKind::CommandNotSupported},
}};

constexpr std::array<std::string_view, 29> kUnsolicited{{
    "RING",   "+CRING:", "+CLIP:",  "+CCWA:",    "+CMTI:", "+CMT:",    "+CDSI:",
    "+CDS:",  "+CBM:",   "+CBMI:",  "+CSQ:",     "+CREG:", "+CGREG:",  "+CEREG:",
    "+CUSD:", "+CIEV:",  "+CSSI:",  "+CSSU:",    "+CGEV:", "+CUSATP:", "^RSSI:",
    "^MODE:", "^BOOT:",  "^SRVST:", "^SYSSTART", "+PACSP", "*PSUTTZ:", "+CTZV:",
    "RDY",  // a modem that started again (and so lost its settings)
}};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// "+CMS ERROR: 321" -> code 321; "+CMS ERROR: SIM busy" -> code -1; "+CMS ERROR:" -> none.
std::optional<FinalResult> ClassifyCodedError(std::string_view line, std::string_view prefix,
                                              FinalKind kind) {
    if (!StartsWith(line, prefix)) return std::nullopt;
    const std::string_view rest = TrimBlanks(line.substr(prefix.size()));
    if (rest.empty()) return std::nullopt;
    FinalResult result{kind, -1, std::string(line)};
    if (rest.size() <= 6 &&
        std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        result.code = std::stoi(std::string(rest));
    }
    return result;
}

struct CodeText {
    int code;
    std::string_view text;
};

// TS 27.005 3.2.5: ME and network failures of the message service.
constexpr CodeText kCmsTexts[] = {
    {300, "ME failure"},
    {301, "SMS service of ME reserved"},
    {302, "operation not allowed"},
    {303, "operation not supported"},
    {304, "invalid PDU mode parameter"},
    {305, "invalid text mode parameter"},
    {310, "SIM not inserted"},
    {311, "SIM PIN required"},
    {312, "PH-SIM PIN required"},
    {313, "SIM failure"},
    {314, "SIM busy"},
    {315, "SIM wrong"},
    {316, "SIM PUK required"},
    {317, "SIM PIN2 required"},
    {318, "SIM PUK2 required"},
    {320, "memory failure"},
    {321, "invalid memory index"},
    {322, "memory full"},
    {330, "SMSC address unknown"},
    {331, "no network service"},
    {332, "network timeout"},
    {340, "no +CNMA acknowledgement expected"},
    {500, "unknown error"},
};

// TS 24.011 RP causes and TS 23.040 TP failure causes the network gives back for a
// submitted message (+CMS ERROR 0..255).
constexpr CodeText kNetworkTexts[] = {
    {1, "unassigned (unallocated) number"},
    {8, "operator determined barring"},
    {10, "call barred"},
    {21, "short message transfer rejected"},
    {27, "destination out of service"},
    {28, "unidentified subscriber"},
    {29, "facility rejected"},
    {30, "unknown subscriber"},
    {38, "network out of order"},
    {41, "temporary failure"},
    {42, "congestion"},
    {47, "resources unavailable, unspecified"},
    {50, "requested facility not subscribed"},
    {69, "requested facility not implemented"},
    {81, "invalid short message transfer reference value"},
    {95, "invalid message, unspecified"},
    {96, "invalid mandatory information"},
    {97, "message type non-existent or not implemented"},
    {98, "message not compatible with short message protocol state"},
    {99, "information element non-existent or not implemented"},
    {111, "protocol error, unspecified"},
    {127, "interworking, unspecified"},
    {128, "telematic interworking not supported"},
    {176, "TPDU not supported"},
    {192, "SC busy"},
    {193, "no SC subscription"},
    {194, "SC system failure"},
    {195, "invalid SME address"},
    {196, "destination SME barred"},
    {197, "SM rejected, duplicate SM"},
    {208, "SIM SMS storage full"},
    {209, "no SMS storage capability in SIM"},
    {210, "error in MS"},
    {211, "memory capacity exceeded"},
    {255, "unspecified error cause"},
};

// TS 27.007 9.2: mobile termination errors.
constexpr CodeText kCmeTexts[] = {
    {0, "phone failure"},
    {1, "no connection to phone"},
    {2, "phone-adaptor link reserved"},
    {3, "operation not allowed"},
    {4, "operation not supported"},
    {5, "PH-SIM PIN required"},
    {10, "SIM not inserted"},
    {11, "SIM PIN required"},
    {12, "SIM PUK required"},
    {13, "SIM failure"},
    {14, "SIM busy"},
    {15, "SIM wrong"},
    {16, "incorrect password"},
    {17, "SIM PIN2 required"},
    {18, "SIM PUK2 required"},
    {20, "memory full"},
    {21, "invalid index"},
    {22, "not found"},
    {23, "memory failure"},
    {24, "text string too long"},
    {25, "invalid characters in text string"},
    {26, "dial string too long"},
    {27, "invalid characters in dial string"},
    {30, "no network service"},
    {31, "network timeout"},
    {32, "network not allowed - emergency calls only"},
    {40, "network personalization PIN required"},
    {100, "unknown"},
};

template <size_t N>
std::optional<std::string> Lookup(const CodeText (&table)[N], int code) {
    for (const CodeText& entry : table)
        if (entry.code == code) return std::string(entry.text);
    return std::nullopt;
}

}  // namespace

std::optional<FinalResult> ClassifyFinal(std::string_view line) {
    line = TrimBlanks(line);
    for (const FinalWord& final : kFinalWords)
        if (line == final.word) return FinalResult{final.kind, -1, std::string(line)};
    if (auto cms = ClassifyCodedError(line, "+CMS ERROR:", FinalKind::CmsError)) return cms;
    return ClassifyCodedError(line, "+CME ERROR:", FinalKind::CmeError);
}

bool IsUnsolicited(std::string_view line, std::string_view ownPrefix) {
    line = TrimBlanks(line);
    if (!ownPrefix.empty() && StartsWith(line, ownPrefix)) return false;
    for (std::string_view code : kUnsolicited) {
        if (!StartsWith(line, code)) continue;
        // RING and RDY must be the whole line; the others are prefixes.
        if ((code == "RING" || code == "RDY") && line != code) continue;
        return true;
    }
    return false;
}

bool UnsolicitedHasDataLine(std::string_view line) {
    line = TrimBlanks(line);
    return StartsWith(line, "+CMT:") || StartsWith(line, "+CDS:") || StartsWith(line, "+CBM:");
}

std::string AnswerPrefix(std::string_view command) {
    if (command.size() < 3 || (command[0] != 'A' && command[0] != 'a') ||
        (command[1] != 'T' && command[1] != 't'))
        return "";
    command.remove_prefix(2);
    if (command.empty() || (command[0] != '+' && command[0] != '^' && command[0] != '*')) return "";
    const auto end = command.find_first_of("=?");
    std::string prefix(command.substr(0, end));
    for (char& c : prefix)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return prefix + ":";
}

std::string CmsErrorText(int code) {
    if (auto text = Lookup(kCmsTexts, code)) return *text;
    if (auto text = Lookup(kNetworkTexts, code)) return "network: " + *text;
    if (code >= 0 && code <= 127)
        return "network refused the message (cause " + std::to_string(code) + ")";
    if (code >= 128 && code <= 255)
        return "service centre refused the message (cause " + std::to_string(code) + ")";
    if (code >= 512) return "manufacturer-specific error " + std::to_string(code);
    return "reserved error code " + std::to_string(code);
}

std::string CmeErrorText(int code) {
    if (auto text = Lookup(kCmeTexts, code)) return *text;
    if (code >= 512) return "manufacturer-specific error " + std::to_string(code);
    return "error code " + std::to_string(code);
}

}  // namespace tolvo::at
