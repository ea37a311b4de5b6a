// SMS PDU codec: SMS-SUBMIT encoding, SMS-DELIVER encoding (for the modem simulator) and
// decoding of SMS-DELIVER, SMS-SUBMIT and SMS-STATUS-REPORT (TS 23.040), with the GSM 7-bit
// default alphabet and its extension table, 8-bit data and UCS2 (TS 23.038).
//
// Hex texts are upper case on output and either case on input. Every function is pure: no
// state, no I/O; failures come back as an error text that names the field that was wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvo::pdu {

// The alphabet of the user data, from the data coding scheme (TP-DCS).
enum class Coding { Gsm7, EightBit, Ucs2 };

// "gsm7", "8bit" or "ucs2": the names used in logs and JSON output.
const char* CodingName(Coding coding);

// The user data header fields this system understands. A decoded header that holds none of
// them (only unknown information elements) keeps every field at its "absent" value.
struct UserDataHeader {
    int reference = -1;        // concatenation reference; -1 = no concatenation element
    int part = 0;              // 1-based sequence number; 0 = no concatenation element
    int parts = 0;             // total number of parts; 0 = no concatenation element
    bool reference16 = false;  // true when the reference came in the 16-bit element (IE 08)
    int sourcePort = -1;       // application port addressing (IE 04 or 05); -1 = absent
    int destinationPort = -1;  // -1 = absent

    bool IsConcatenated() const { return reference >= 0 && parts > 0 && part > 0; }
};

// ---------------------------------------------------------------------------------------
// SMS-SUBMIT

// Relative validity period limits in minutes: 5 minutes is the shortest code (TP-VP 0),
// 63 weeks the longest (TP-VP 255, "Maximum").
inline constexpr int kValidityMinimumMinutes = 5;
inline constexpr int kValidityMaximumMinutes = 63 * 7 * 24 * 60;

// The TP-VP code of a relative validity period, rounding up to the next period the code can
// express; anything at or above kValidityMaximumMinutes gives 255. minutes must be >= 0.
std::uint8_t ValidityCode(int minutes);
// The period in minutes that a relative TP-VP code stands for.
int ValidityMinutes(std::uint8_t code);

struct SubmitRequest {
    // Destination: "+" and digits (international), or digits (unknown type of number);
    // '*', '#' and 'a'..'c' are also valid semi-octet digits. At most 20 digits.
    std::string to{};
    // Message text, UTF-8. GSM 7-bit when every character is in the default alphabet or its
    // extension table, UCS2 otherwise (characters beyond U+FFFF as surrogate pairs).
    std::string text{};
    // Relative validity period, rounded up as ValidityCode does; absent = no TP-VP field.
    std::optional<int> validityMinutes{};
    // Service centre for the SMSC field; empty = the "00" field (the modem uses its own,
    // which the caller sets with AT+CSCA). Same number syntax as `to`.
    std::string smsc{};
    // false: one message only, the text cut at the last whole character that fits
    // (EncodedPdu::text tells what was sent). true: several parts with a concatenation
    // header when the text does not fit into one.
    bool allowConcatenation = true;
    // Concatenation reference (0..255) shared by the parts of this text; the caller chooses
    // it so that consecutive long messages to one recipient differ.
    int reference = 0;
    // TP-SRR: asks the service centre for a status report of each part.
    bool statusReportRequest = false;
};

struct EncodedPdu {
    // SMSC field followed by the TPDU, as AT+CMGS takes it after the "> " prompt.
    std::string hex{};
    // Octets of the TPDU alone (without the SMSC field): the <length> of AT+CMGS=<length>.
    int tpduLength = 0;
    // The part of the request's text that this PDU carries (UTF-8).
    std::string text{};
    Coding coding = Coding::Gsm7;
};

// One PDU for a text that fits one message (up to 160 GSM characters, counting an extension
// character as two, or 70 UCS2 code units), otherwise parts of up to 153 GSM characters or
// 67 UCS2 code units each, at most 255 parts. An escape sequence or a surrogate pair is never
// split across parts. An empty text gives one PDU with empty user data.
// Errors: invalid number, text that is not UTF-8, negative validity, reference out of range,
// a text needing more than 255 parts.
Result<std::vector<EncodedPdu>> EncodeSubmit(const SubmitRequest& request);

// ---------------------------------------------------------------------------------------
// SMS-DELIVER (what a modem lists with AT+CMGL; the simulator builds its memory from these)

struct DeliverRequest {
    // Originator: "+" and digits, digits, or an alphanumeric sender of up to 11 GSM
    // characters (anything that is not a number is taken as alphanumeric).
    std::string from{};
    std::string text{};  // UTF-8; coding chosen as for SMS-SUBMIT unless `coding` is set
    // Service centre for the SMSC field; empty = "00".
    std::string smsc{};
    // Service-centre time stamp: seconds since 1970-01-01 UTC, and the zone of the service
    // centre in quarter hours east of UTC (-79..79). The PDU holds the local time there.
    std::int64_t timestampUtc = 0;
    int timezoneQuarterHours = 0;
    // Optional header, e.g. a concatenation element for one part of a long message; the text
    // must then fit beside it.
    std::optional<UserDataHeader> udh{};
    // Forces the coding; EightBit takes the bytes of `text` unchanged.
    std::optional<Coding> coding{};
    std::optional<int> messageClass{};  // 0..3
};

// One SMS-DELIVER, hex with the SMSC field first. Errors: bad sender, text not fitting one
// message (with the header, if any), text not representable in the forced coding.
Result<std::string> EncodeDeliver(const DeliverRequest& request);

// A text of any length as SMS-DELIVER parts (a concatenation header with `reference` when
// more than one is needed); `request.udh` must be empty.
Result<std::vector<std::string>> EncodeDeliverParts(const DeliverRequest& request, int reference);

// ---------------------------------------------------------------------------------------
// Decoding

struct DecodedPdu {
    enum class Type { Deliver, Submit, StatusReport };
    Type type = Type::Deliver;

    // Service centre from the SMSC field; empty when absent or of length 0. International
    // numbers carry a leading "+".
    std::string smsc{};
    // Originator (DELIVER), destination (SUBMIT) or recipient (STATUS-REPORT): "+" for the
    // international type of number, alphanumeric addresses decoded to UTF-8, otherwise the
    // digits as they came.
    std::string number{};
    int numberType = 0;  // the type-of-address octet, e.g. 0x91, 0x81, 0xD0

    int messageReference = -1;  // TP-MR of SUBMIT and STATUS-REPORT; -1 for DELIVER
    int protocolId = 0;         // TP-PID
    int dataCodingScheme = 0;   // TP-DCS as received
    Coding coding = Coding::Gsm7;
    std::optional<int> messageClass{};  // 0..3 when the DCS gives one

    // The user data as UTF-8 (without the header). 8-bit data is shown byte by byte as the
    // characters U+0000..U+00FF; `data` keeps the bytes themselves.
    std::string text{};
    std::string data{};  // raw user data octets after the header, 8-bit coding only
    std::optional<UserDataHeader> udh{};  // present when TP-UDHI is set

    // SUBMIT with a relative validity period: its length in minutes. Absolute and enhanced
    // formats are skipped and leave this empty.
    std::optional<int> validityMinutes{};

    // Service-centre time stamp (DELIVER, STATUS-REPORT): the local time of the service
    // centre as "yyyy-MM-dd HH:mm:ss", its zone in quarter hours east of UTC, and the same
    // instant as seconds since 1970-01-01 UTC for comparisons. A time stamp whose digits
    // are not a valid date leaves timestamp empty and timestampUtc absent rather than
    // losing the message.
    std::string timestamp{};
    int timezoneQuarterHours = 0;
    std::optional<std::int64_t> timestampUtc{};

    // STATUS-REPORT only: discharge time (same format as timestamp) and TP-ST.
    std::string dischargeTime{};
    int status = -1;
};

// Decodes one PDU. withSmscPrefix: the hex starts with the SMSC field, as AT+CMGL and
// AT+CMGR list it; false for a bare TPDU. Errors say which field was missing or wrong, e.g.
// "PDU too short, cannot read TP-UDL: 12 < 13". Trailing octets after the user data are
// ignored (some modems pad); input beyond 256 octets is refused (no PDU is that long).
Result<DecodedPdu> Decode(std::string_view hex, bool withSmscPrefix);

// ---------------------------------------------------------------------------------------
// SMS-STATUS-REPORT (TS 23.040 9.2.2.3): what became of a message sent with TP-SRR

// What a TP-ST value says of the message (TS 23.040 9.2.3.15): 0x00-0x1F the transaction is
// complete (delivered, forwarded, replaced), 0x20-0x3F a temporary error while the service
// centre still tries, 0x40-0x5F a permanent error, 0x60-0x7F a temporary error after which
// the service centre tries no more. Reserved values (bit 7 set) count as a permanent error.
enum class DeliveryStatus { Delivered, Trying, Failed };
DeliveryStatus ClassifyStatus(int status);
// A short English text of a TP-ST value, e.g. "received by the recipient", "congestion".
std::string StatusText(int status);

struct StatusReport {
    std::string smsc{};          // empty when absent
    int messageReference = 0;    // TP-MR of the SMS-SUBMIT it reports on
    std::string recipient{};     // TP-RA, "+" for the international type of number
    int recipientType = 0;       // the type-of-address octet
    bool commandReport = false;  // TP-SRQ: the report of an SMS-COMMAND
    // TP-SCTS (when the service centre took the message) and TP-DT (when the status below
    // was reached): local time of the service centre as "yyyy-MM-dd HH:mm:ss", the zone in
    // quarter hours, the instant in seconds since 1970 (absent for digits that are no time).
    std::string serviceCentreTime{};
    int serviceCentreZone = 0;
    std::optional<std::int64_t> serviceCentreUtc{};
    std::string dischargeTime{};
    int dischargeZone = 0;
    std::optional<std::int64_t> dischargeUtc{};
    int status = 0;  // TP-ST
    // The optional fields after TP-ST (TP-PI, TP-PID, TP-DCS, TP-UDL, TP-UD), when present and
    // readable; a report whose optional part is cut or malformed keeps its mandatory fields.
    std::optional<int> protocolId{};
    std::optional<int> dataCodingScheme{};
    std::string text{};
};

// Decodes an SMS-STATUS-REPORT. Errors: not a status report, a mandatory field missing.
Result<StatusReport> DecodeStatusReport(std::string_view hex, bool withSmscPrefix);

struct StatusReportRequest {
    std::string smsc{};  // empty = "00"
    int messageReference = 0;
    std::string recipient{};  // "+" and digits, or digits
    std::int64_t serviceCentreUtc = 0;
    std::int64_t dischargeUtc = 0;
    int timezoneQuarterHours = 0;
    int status = 0;
};

// One SMS-STATUS-REPORT, hex with the SMSC field first (for the modem simulator).
Result<std::string> EncodeStatusReport(const StatusReportRequest& request);

// ---------------------------------------------------------------------------------------
// GSM 7-bit default alphabet helpers

// True when every character of the UTF-8 text is in the default alphabet or its extension
// table (false for invalid UTF-8).
bool FitsGsm7(std::string_view utf8);

// Septet codes of the text, an extension character as 0x1B and its code. Error when the text
// is not UTF-8 or holds a character outside both tables.
Result<std::vector<std::uint8_t>> TextToSeptets(std::string_view utf8);

// Text of septet codes (values 0..127). An escape followed by a code without an extension
// character gives the default-table character of that code; a final lone escape gives a
// blank.
std::string SeptetsToText(std::span<const std::uint8_t> septets);

}  // namespace tolvo::pdu
