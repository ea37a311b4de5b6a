// Status reports: what the network sends back for each part sent with TP-SRR, with the
// statuses, delays and losses the settings ask for.
#include <algorithm>
#include <chrono>

#include "tools/modem_sim/modem.h"

namespace tolvo::modem_sim {

void Modem::ScheduleReport(const AcceptedPdu& accepted, int reference, TimePoint now) {
    const int part = ++reportedParts_;
    if (settings_.reportRoute == ReportRoute::Off) return;
    if (std::find(settings_.reportLose.begin(), settings_.reportLose.end(), part) !=
        settings_.reportLose.end()) {
        return;
    }
    const auto pick = [part](const std::vector<int>& list) {
        return list.empty() ? 0 : list[static_cast<std::size_t>(part - 1) % list.size()];
    };
    const std::int64_t sent = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
    const int delayMs = pick(settings_.reportDelaysMs);
    const Result<std::string> hex =
        pdu::EncodeStatusReport({.smsc = smsc_,
                                 .messageReference = reference,
                                 .recipient = accepted.to,
                                 .serviceCentreUtc = sent,
                                 .dischargeUtc = sent + delayMs / 1000,
                                 .status = pick(settings_.reportStatuses)});
    if (!hex) return;  // a recipient the codec cannot write back: no report, as when lost
    const int smscOctets = std::stoi(hex->substr(0, 2), nullptr, 16);
    PendingReport report{now + std::chrono::milliseconds(delayMs), *hex,
                         static_cast<int>(hex->size() / 2) - 1 - smscOctets};
    const auto at =
        std::upper_bound(pendingReports_.begin(), pendingReports_.end(), report.due,
                         [](TimePoint due, const PendingReport& other) { return due < other.due; });
    pendingReports_.insert(at, std::move(report));
}

void Modem::ReleaseReports(TimePoint now) {
    bool released = false;
    while (!pendingReports_.empty() && pendingReports_.front().due <= now) {
        PendingReport report = std::move(pendingReports_.front());
        pendingReports_.erase(pendingReports_.begin());
        released = true;
        if (settings_.reportRoute == ReportRoute::Indication) {
            heldUnsolicited_.push_back("+CDS: " + std::to_string(report.tpduLength) + "\r\n" +
                                       report.pdu);
            continue;
        }
        MessageMemory* memory = FindMemory(receiveMemory_);
        if (memory == nullptr) continue;
        const std::optional<int> index = memory->Store(
            {MessageStatus::ReceivedUnread, std::move(report.pdu), report.tpduLength});
        // A full memory loses the report, as a real one does.
        if (index) {
            heldUnsolicited_.push_back("+CDSI: \"" + receiveMemory_ + "\"," +
                                       std::to_string(*index));
        }
    }
    if (released) QueueUnsolicited(now);
}

}  // namespace tolvo::modem_sim
