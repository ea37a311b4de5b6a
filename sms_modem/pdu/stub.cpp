// Placeholder definitions until the codec lands; every call fails plainly.
#include "sms_modem/pdu/json.h"
#include "sms_modem/pdu/pdu.h"

namespace tolvo::pdu {
namespace {
Error NotYet() {
    return Error{"PDU codec not built yet"};
}
}  // namespace

const char* CodingName(Coding coding) {
    switch (coding) {
        case Coding::Gsm7:
            return "gsm7";
        case Coding::EightBit:
            return "8bit";
        case Coding::Ucs2:
            return "ucs2";
    }
    return "gsm7";
}
std::uint8_t ValidityCode(int) {
    return 255;
}
int ValidityMinutes(std::uint8_t) {
    return 0;
}
Result<std::vector<EncodedPdu>> EncodeSubmit(const SubmitRequest&) {
    return NotYet();
}
Result<std::string> EncodeDeliver(const DeliverRequest&) {
    return NotYet();
}
Result<std::vector<std::string>> EncodeDeliverParts(const DeliverRequest&, int) {
    return NotYet();
}
Result<DecodedPdu> Decode(std::string_view, bool) {
    return NotYet();
}
bool FitsGsm7(std::string_view) {
    return false;
}
Result<std::vector<std::uint8_t>> TextToSeptets(std::string_view) {
    return NotYet();
}
std::string SeptetsToText(std::span<const std::uint8_t>) {
    return {};
}
std::string JsonQuote(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}
}  // namespace tolvo::pdu
