#include "sms_modem/sms/refusal.h"

namespace tolvo::sms {
namespace {

struct CodeClass {
    int code;
    Refusal refusal;
};

constexpr Refusal T = Refusal::Temporary;
constexpr Refusal P = Refusal::Permanent;

// Every code the three standards name for a refused short message, with its class.
constexpr CodeClass kCodes[] = {
    // TS 24.011 RP-Cause, mobile originating transfer.
    {1, P},    // unassigned (unallocated) number
    {8, P},    // operator determined barring
    {10, P},   // call barred
    {21, P},   // short message transfer rejected: the far end will not take it
    {27, T},   // destination out of service: its interface is not working for now
    {28, P},   // unidentified subscriber
    {29, P},   // facility rejected
    {30, P},   // unknown subscriber
    {38, T},   // network out of order (likely to last a while: the pauses grow)
    {41, T},   // temporary failure
    {42, T},   // congestion
    {47, T},   // resources unavailable, unspecified
    {50, P},   // requested facility not subscribed
    {69, P},   // requested facility not implemented
    {81, P},   // invalid short message transfer reference value
    {95, P},   // invalid message, unspecified
    {96, P},   // invalid mandatory information
    {97, P},   // message type non-existent or not implemented
    {98, P},   // message not compatible with the protocol state
    {99, P},   // information element non-existent or not implemented
    {111, T},  // protocol error, unspecified: nothing says the message is at fault
    {127, T},  // interworking, unspecified: a network on the way gave no reason
    // TS 23.040 TP-Failure-Cause.
    {0x80, P},  // telematic interworking not supported
    {0x81, P},  // short message type 0 not supported
    {0x82, P},  // cannot replace short message
    {0x8F, P},  // unspecified TP-PID error
    {0x90, P},  // data coding scheme not supported
    {0x91, P},  // message class not supported
    {0x9F, P},  // unspecified TP-DCS error
    {0xA0, P},  // command cannot be actioned
    {0xA1, P},  // command unsupported
    {0xAF, P},  // unspecified TP-Command error
    {0xB0, P},  // TPDU not supported
    {0xC0, T},  // SC busy
    {0xC1, P},  // no SC subscription
    {0xC2, T},  // SC system failure
    {0xC3, P},  // invalid SME address
    {0xC4, P},  // destination SME barred
    {0xC5, P},  // SM rejected, duplicate SM: the service centre has it already
    {0xC6, P},  // TP-VPF not supported
    {0xC7, P},  // TP-VP not supported
    {0xD0, P},  // (U)SIM SMS storage full
    {0xD1, P},  // no SMS storage capability in (U)SIM
    {0xD2, P},  // error in MS
    {0xD3, P},  // memory capacity exceeded
    {0xD4, T},  // (U)SIM application toolkit busy
    {0xD5, P},  // (U)SIM data download error
    {0xFF, P},  // unspecified error cause
    // TS 27.005 message service failures of the modem.
    {300, P},  // ME failure
    {301, T},  // SMS service of ME reserved: another use has it for now
    {302, P},  // operation not allowed
    {303, P},  // operation not supported
    {304, P},  // invalid PDU mode parameter
    {305, P},  // invalid text mode parameter
    {310, P},  // (U)SIM not inserted
    {311, P},  // (U)SIM PIN required
    {312, P},  // PH-(U)SIM PIN required
    {313, P},  // (U)SIM failure
    {314, T},  // (U)SIM busy
    {315, P},  // (U)SIM wrong
    {316, P},  // (U)SIM PUK required
    {317, P},  // (U)SIM PIN2 required
    {318, P},  // (U)SIM PUK2 required
    {320, P},  // memory failure
    {321, P},  // invalid memory index
    {322, P},  // memory full
    {330, P},  // SMSC address unknown
    {331, T},  // no network service
    {332, T},  // network timeout
    {340, P},  // no +CNMA acknowledgement expected
    {500, P},  // unknown error
};

}  // namespace

Refusal CmsErrorRefusal(int code) {
    for (const CodeClass& entry : kCodes) {
        if (entry.code == code) return entry.refusal;
    }
    // TS 24.011 has the sender treat an RP-Cause it does not know as 41, temporary failure;
    // TS 23.040 has an unknown TP-Failure-Cause treated as 0xFF, unspecified. Reserved modem
    // codes and the manufacturers' own (512 and up) say nothing: as today, no second try.
    if (code >= 0 && code <= 127) return Refusal::Temporary;
    return Refusal::Permanent;
}

Refusal SendRefusal(const SmsError& error) {
    if (error.kind != SmsErrorKind::CmsError || error.deviceCode < 0) return Refusal::Permanent;
    return CmsErrorRefusal(error.deviceCode);
}

}  // namespace tolvo::sms
