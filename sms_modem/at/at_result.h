// What a line of a modem's answer is: a final result (the answer is complete), an unsolicited
// result code (the modem speaking on its own, to be skipped), or part of the answer. The
// tables are here so a modem with its own words can be added in one place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo::at {

enum class FinalKind {
    Ok,
    Error,     // plain ERROR: the modem gives no reason
    CmsError,  // +CMS ERROR: <n> (TS 27.005 message service failure)
    CmeError,  // +CME ERROR: <n> (TS 27.007 equipment failure)
    NoCarrier,
    Busy,
    NoAnswer,
    NoDialtone,
    CommandNotSupported,  // some modems' word for ERROR
};

struct FinalResult {
    FinalKind kind = FinalKind::Ok;
    // The device's own code for CmsError and CmeError; -1 when it gave a text instead
    // (AT+CMEE=2) or for the other kinds.
    int code = -1;
    std::string line;  // the line as the modem sent it, for messages
};

// The final result a line stands for, if any. "+CME ERROR: 123" and "+CME ERROR: SIM busy"
// are final; "+CME ERROR:" with nothing after it is not (a cut or garbled line).
std::optional<FinalResult> ClassifyFinal(std::string_view line);

// True when `line` is an unsolicited result code that does not belong to the answer of a
// command whose answers carry `ownPrefix` ("+CMGL:", empty for none). "+CSQ: 20,99" is
// unsolicited in the answer to AT+CMGL=4 but the answer itself to AT+CSQ.
bool IsUnsolicited(std::string_view line, std::string_view ownPrefix);

// True for unsolicited codes followed by one more line of their own, a PDU in PDU mode:
//   +CMT: ,24
//   07914477...       <- belongs to the +CMT, not to the answer
bool UnsolicitedHasDataLine(std::string_view line);

// The prefix a command's information lines carry: "AT+CMGL=4" gives "+CMGL:", "AT+CPMS?"
// gives "+CPMS:", "AT" and "ATZ" give "".
std::string AnswerPrefix(std::string_view command);

// Operator words for the device's codes: the TS 27.005 text of a +CMS ERROR code and the
// TS 27.007 text of a +CME ERROR code, or a description of the code's range.
std::string CmsErrorText(int code);
std::string CmeErrorText(int code);

}  // namespace tolvo::at
