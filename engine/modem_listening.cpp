#include "engine/modem_listening.h"

#include "common/text.h"

namespace tolvo::engine {

std::chrono::seconds ListEveryOf(const PortSettings& settings) {
    long seconds = 0;
    if (!ParseWholeNumber(Trim(settings.listEvery), seconds) || seconds < 1 || seconds > 86400) {
        return kDefaultListEvery;
    }
    return std::chrono::seconds(seconds);
}

IndicationOutcome HandleIndications(const std::vector<sms::Indication>& indications,
                                    const std::function<void(const std::string&)>& statusReport) {
    IndicationOutcome outcome;
    for (const sms::Indication& indication : indications) {
        switch (sms::KindOf(indication)) {
            case sms::IndicationKind::NewEntry:
                outcome.list = true;
                break;
            case sms::IndicationKind::StatusReport:
                if (!indication.data.empty() && statusReport) statusReport(indication.data);
                break;
            case sms::IndicationKind::Restarted:
                outcome.restarted = true;
                outcome.list = true;  // what it stored meanwhile was announced to nobody
                break;
            case sms::IndicationKind::Other:
                break;
        }
    }
    return outcome;
}

}  // namespace tolvo::engine
