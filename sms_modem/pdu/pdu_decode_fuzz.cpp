// libFuzzer target for the PDU decoder. Invariant: any input gives a decoded message or an
// error text, never a crash; a decoded text is valid UTF-8 and survives re-encoding.
//
// Input: first octet = flags (bit 0: the PDU starts with the SMSC field; bit 1: the rest is
// taken as hex text as it is, to reach the hex parser, instead of raw octets).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sms_modem/pdu/codec_internal.h"
#include "sms_modem/pdu/json.h"
#include "sms_modem/pdu/pdu.h"

namespace {

using namespace tolvo::pdu;

void Require(bool condition) {
    if (!condition) std::abort();
}

std::string ToHex(const std::uint8_t* data, std::size_t size) {
    std::string hex;
    detail::AppendHex(hex, {data, size});
    return hex;
}

// A decoded text goes out again as SMS-SUBMIT parts that together give the same text, and
// each part decodes to what it carries.
void CheckReEncoding(const DecodedPdu& decoded) {
    auto pdus = EncodeSubmit({.to = "+491711234567", .text = decoded.text, .reference = 1});
    Require(pdus.ok());
    std::string joined;
    for (const EncodedPdu& pdu : *pdus) {
        auto again = Decode(pdu.hex, true);
        Require(again.ok());
        Require(again->text == pdu.text);
        joined += pdu.text;
    }
    Require(joined == decoded.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool withSmsc = data[0] & 0x01;
    const std::string hex = (data[0] & 0x02)
                                ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                : ToHex(data + 1, size - 1);
    auto decoded = Decode(hex, withSmsc);
    if (!decoded) {
        Require(!decoded.error().empty());
        return 0;
    }
    JsonQuote(decoded->text);
    JsonQuote(decoded->number);
    CheckReEncoding(*decoded);
    return 0;
}
