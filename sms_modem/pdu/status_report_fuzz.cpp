// libFuzzer target for the status-report decoder. Invariant: any input gives a report or an
// error text, never a crash; a report's texts are valid UTF-8 and its reference one octet.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool withSmsc = data[0] & 0x01;
    const std::string hex = (data[0] & 0x02)
                                ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                : ToHex(data + 1, size - 1);
    auto report = DecodeStatusReport(hex, withSmsc);
    if (!report) {
        Require(!report.error().empty());
        return 0;
    }
    Require(report->messageReference >= 0 && report->messageReference <= 0xFF);
    Require(report->status >= 0 && report->status <= 0xFF);
    Require(!StatusText(report->status).empty());
    JsonQuote(report->text);
    JsonQuote(report->recipient);
    return 0;
}
