// What the simulator needs from the PDU codec: checking the PDUs clients send with AT+CMGS,
// and making the SMS-DELIVER PDUs that land in a modem's memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "sms_modem/pdu/pdu.h"
#include "tools/modem_sim/message_memory.h"

namespace tolvo::modem_sim {

// An SMS-SUBMIT a modem accepted.
struct AcceptedPdu {
    std::string pdu;  // as sent, SMSC field first, upper case
    std::string to;
    std::string text;
    pdu::Coding coding = pdu::Coding::Gsm7;
    std::optional<pdu::UserDataHeader> udh;
    bool statusReportRequest = false;  // TP-SRR: the sender asked for a status report
};

// The hex after the "> " prompt of AT+CMGS=<length>: an SMSC field and an SMS-SUBMIT TPDU of
// exactly `length` octets. The error text says what was wrong (the modem answers 304).
Result<AcceptedPdu> CheckSubmitPdu(std::string_view hex, int length);

// The hex of an injected SMS-DELIVER, with or without the SMSC field: the field is tried
// first; a bare TPDU gets the modem's service centre in front.
Result<StoredMessage> PrepareInjectedPdu(std::string_view hex, std::string_view smsc);

struct InjectedText {
    std::string from;
    std::string text;
    std::string smsc;
    std::int64_t timestampUtc = 0;
    int timezoneQuarterHours = 0;
    int reference = 0;  // concatenation reference when the text needs several parts
};
// The SMS-DELIVER parts of a text, in order.
Result<std::vector<StoredMessage>> EncodeInjectedText(const InjectedText& text);

// The SMSC field of a number ("+4917..." -> "07914971..."), "00" for an empty one.
Result<std::string> EncodeSmscField(std::string_view number);

}  // namespace tolvo::modem_sim
