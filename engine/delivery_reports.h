// Delivery reports: what became of each sent message, from the status reports the network
// sends for parts sent with TP-SRR.
//
// When a port asks for reports, each message the modem accepted gets a delivery record in
// gLogs/PortCOMn/Rpt (named as its sent log record) with every part "Pending", and each part
// is noted in the port's index of parts awaiting a report (Msgs/PortCOMn/.reports), so an
// engine started again still matches. A status report, from the memory listing or an
// indication, is matched by reference and recipient to the newest part noted with both within
// kReportLifetimeSeconds, and its record is rewritten whole; a report that matches nothing
// gets a record of its own, "Unmatched". A report seen twice is recorded once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"

namespace tolvo::engine {

class EngineReporter;
struct EngineState;

// How long after sending a report can still be matched: message references wrap at 256, so
// an older part with the same reference and recipient is another message.
inline constexpr std::int64_t kReportLifetimeSeconds = 3 * 24 * 3600;
// Most parts the index keeps; the oldest go first when it is full.
inline constexpr std::size_t kMaxAwaitingParts = 20000;

// True when two numbers name the same recipient: equal digits, or one in international form
// ("+49171...", "0049171...") and the other national ("0171..."), compared on the national
// significant digits (at least 6 of them).
bool SameRecipient(std::string_view a, std::string_view b);

// One sent part awaiting its report.
struct AwaitingPart {
    std::int64_t sentUtc = 0;
    int reference = 0;  // TP-MR, 0..255
    int part = 1;       // 1-based
    int parts = 1;
    std::string recipient;
    std::string record;  // the delivery record's name in Rpt
};

// The index file: one line per part, "<sentUtc> <reference> <part> <parts> <recipient>
// <record name>", appended as parts go out and rewritten without the expired ones when it is
// loaded or full. Lines that cannot be read are skipped.
class AwaitingReports {
  public:
    // Reads the file the first time it is asked (a missing file is an empty index); the error
    // of a file that exists but cannot be read.
    std::string Load(const std::string& path, std::int64_t nowUtc);
    bool loaded() const { return loaded_; }
    const std::string& path() const { return path_; }
    // Appends parts; the error of that write, empty when the file holds them.
    std::string Add(const std::vector<AwaitingPart>& parts, std::int64_t nowUtc);
    // The newest part with this reference and recipient sent within the lifetime.
    std::optional<AwaitingPart> Find(int reference, std::string_view recipient,
                                     std::int64_t nowUtc) const;
    std::size_t size() const { return parts_.size(); }

  private:
    std::string Save() const;
    bool DropExpired(std::int64_t nowUtc);

    std::string path_;
    bool loaded_ = false;
    std::vector<AwaitingPart> parts_;  // in the order they were sent
};

// Msgs/PortCOMn/.reports below the data folder.
std::string AwaitingReportsPath(const std::string& dataFolder, int port);

// Sent: the delivery record of a message the modem accepted (every part "Pending") and its
// parts in the index. `name` is the sent log record's name (or the queued record's, when no
// sent log is kept); a part with reference -1 (the modem gave none) is not awaited.
void NoteSentForReports(EngineState& state, EngineReporter& reporter, const std::string& dest,
                        const std::string& text, const std::string& name,
                        const std::vector<int>& references, std::int64_t nowUtc);

// Records one status report PDU (hex, SMSC field first, as listed by AT+CMGL or given after
// +CDS): decoded, matched, and written into the port's Rpt folder. True when it is recorded
// (also when it was recorded before, or cannot be decoded and was recorded as unmatched with
// its PDU); false when it could not be written, so a listed report stays in the modem.
bool RecordStatusReport(EngineState& state, EngineReporter& reporter, const std::string& pduHex,
                        std::int64_t nowUtc);

}  // namespace tolvo::engine
