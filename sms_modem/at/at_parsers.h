// Readers of the information lines of single commands (AtReply::lines): text in, value or
// error out, no port. Each error says what was expected and what came.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "sms_modem/at/at_reply.h"

namespace tolvo::at {

// One memory's counts in an AT+CPMS answer.
struct MemoryUse {
    std::string name;  // "SM", "ME"...; empty in the answer to a set command
    int used = 0;
    int total = 0;
};

// AT+CPMS="SM" answers +CPMS: 3,30,3,30,3,30; AT+CPMS? answers
// +CPMS: "SM",3,30,"SM",3,30,"SM",3,30. At least the first memory must be there.
Result<std::vector<MemoryUse>> ParseCpmsReply(const std::vector<std::string>& lines);

// One message of an AT+CMGL listing in PDU mode.
struct ListedPdu {
    int index = 0;
    int status = 0;      // 0 received unread, 1 received read, 2 stored unsent, 3 stored sent
    int tpduLength = 0;  // octets without the SMSC field, as the modem counts them
    std::string hex;     // SMSC field and TPDU; for an unreadable entry the line as it came
    // Why the PDU line is not hex of whole octets ("an odd number of hex digits"), or that it
    // is missing; empty for a readable entry.
    std::string unreadable;
};

// The longest PDU line a message can have: an SMSC field of 12 octets and the longest
// SMS-DELIVER TPDU (164 octets), in hex.
inline constexpr size_t kMaxPduHexDigits = 2 * (12 + 164);

// What an AT+CMGL answer of a memory with `slots` messages can hold: a header and a PDU line
// per message, with a margin for a modem that miscounts, and never more than a few hundred
// kilobytes whatever the modem claims.
AnswerLimits CmglAnswerLimits(int slots);

// Pairs of lines:
//   +CMGL: 1,0,,24        <- index, status, [alpha], length
//   07914477...           <- the PDU
// Entry by entry: a PDU line that is not hex of whole octets, or a header without its PDU,
// makes that entry unreadable (ListedPdu::unreadable) and leaves the others as they are. A
// listing in text mode ("REC UNREAD"), a header without an index and a line that belongs to
// no header are errors of the whole listing.
Result<std::vector<ListedPdu>> ParseCmglReply(const std::vector<std::string>& lines);

// +CMGS: <mr>[,<scts>]: the message reference the network gave. A modem that leaves the line
// out accepted the message all the same: -1 then.
Result<int> ParseCmgsReply(const std::vector<std::string>& lines);

// Lines of a plain text answer (AT+CGMI, AT+CGMM...) joined by "\n", each without an optional
// "+CGMI: " style prefix.
std::string ParseTextReply(const std::vector<std::string>& lines, const std::string& prefix);

}  // namespace tolvo::at
