#include "sms_modem/sms/refusal.h"

#include <gtest/gtest.h>

namespace tolvo::sms {
namespace {

TEST(Refusal, EachCmsErrorCodeHasTheClassOfItsMeaning) {
    const struct {
        int code;
        Refusal refusal;
    } cases[] = {
        // Passing reasons of the network, the service centre and the modem.
        {27, Refusal::Temporary},    // destination out of service
        {38, Refusal::Temporary},    // network out of order
        {41, Refusal::Temporary},    // temporary failure
        {42, Refusal::Temporary},    // congestion
        {47, Refusal::Temporary},    // resources unavailable
        {111, Refusal::Temporary},   // protocol error, unspecified
        {0xC0, Refusal::Temporary},  // SC busy
        {0xC2, Refusal::Temporary},  // SC system failure
        {0xD4, Refusal::Temporary},  // SIM toolkit busy
        {301, Refusal::Temporary},   // SMS service of ME reserved
        {314, Refusal::Temporary},   // SIM busy
        {331, Refusal::Temporary},   // no network service
        {332, Refusal::Temporary},   // network timeout
        // Reasons that come back at every try.
        {1, Refusal::Permanent},     // unassigned number
        {10, Refusal::Permanent},    // call barred
        {21, Refusal::Permanent},    // transfer rejected
        {30, Refusal::Permanent},    // unknown subscriber
        {50, Refusal::Permanent},    // facility not subscribed
        {96, Refusal::Permanent},    // invalid mandatory information
        {0x80, Refusal::Permanent},  // telematic interworking not supported
        {0xC1, Refusal::Permanent},  // no SC subscription
        {0xC3, Refusal::Permanent},  // invalid SME address
        {0xC5, Refusal::Permanent},  // duplicate: the service centre has it already
        {0xFF, Refusal::Permanent},  // unspecified
        {300, Refusal::Permanent},   // ME failure
        {304, Refusal::Permanent},   // invalid PDU
        {311, Refusal::Permanent},   // SIM PIN required
        {322, Refusal::Permanent},   // memory full
        {330, Refusal::Permanent},   // SMSC address unknown
        {500, Refusal::Permanent},   // unknown error
        // Codes no table names: an unknown RP-Cause counts as a temporary failure, an unknown
        // failure cause as unspecified, the rest as unknown.
        {60, Refusal::Temporary},
        {0, Refusal::Temporary},
        {0xB5, Refusal::Permanent},
        {0xE3, Refusal::Permanent},
        {333, Refusal::Permanent},
        {512, Refusal::Permanent},
        {-1, Refusal::Permanent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CmsErrorRefusal(c.code), c.refusal) << "+CMS ERROR: " << c.code;
    }
}

TEST(Refusal, OnlyACmsErrorWithACodeCanBeTemporary) {
    const struct {
        SmsError error;
        Refusal refusal;
    } cases[] = {
        {{SmsErrorKind::CmsError, 42, "congestion"}, Refusal::Temporary},
        {{SmsErrorKind::CmsError, -1, "+CMS ERROR: congestion"}, Refusal::Permanent},
        {{SmsErrorKind::CmeError, 30, "no network service"}, Refusal::Permanent},
        {{SmsErrorKind::ModemError, -1, "ERROR"}, Refusal::Permanent},
        {{SmsErrorKind::InvalidArgument, -1, "text too long"}, Refusal::Permanent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SendRefusal(c.error), c.refusal) << c.error.message;
    }
}

}  // namespace
}  // namespace tolvo::sms
