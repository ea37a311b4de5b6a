// Whether a refused send may succeed when tried again later. The modem's +CMS ERROR code says
// why the network, the service centre or the modem refused it: TS 24.011 RP-Cause values
// (0 to 127), TS 23.040 TP-Failure-Cause values (128 to 255) and TS 27.005 codes of the modem
// (300 to 511). Only a reason that passes by itself (congestion, a network out of order, a
// busy service centre, no network service) is worth another try; anything else would fail
// again the same way.
#pragma once

#include "sms_modem/sms/sms_modem.h"

namespace tolvo::sms {

enum class Refusal {
    Temporary,  // try again after a pause
    Permanent,  // give up now
};

// The class of a +CMS ERROR code.
Refusal CmsErrorRefusal(int code);

// The class of the last failed send's error: only a +CMS ERROR with a code can be temporary;
// a plain ERROR, a +CME ERROR or a text that cannot be sent is permanent.
Refusal SendRefusal(const SmsError& error);

}  // namespace tolvo::sms
