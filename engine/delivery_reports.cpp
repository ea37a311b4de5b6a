#include "engine/delivery_reports.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/atomic_file.h"
#include "common/delivery_state.h"
#include "common/escape.h"
#include "common/log_day_count.h"
#include "common/paths.h"
#include "common/records.h"
#include "common/text.h"
#include "common/time_text.h"
#include "common/unique_fd.h"
#include "common/xml_file.h"
#include "engine/engine_reporter.h"
#include "engine/engine_state.h"
#include "sms_modem/pdu/pdu.h"

namespace tolvo::engine {
namespace {

const std::string kDelivered(kDeliveredState);
const std::string kFailed(kFailedState);
const std::string kPending(kPendingState);
const std::string kUnmatched(kUnmatchedState);

constexpr std::size_t kMinSignificantDigits = 6;
constexpr std::size_t kMaxIndexBytes = 16 * 1024 * 1024;

// The digits of a number without its international prefix ("+", "00") or national trunk "0";
// `international` says whether it had a country code.
std::string SignificantDigits(std::string_view number, bool& international) {
    std::string digits;
    for (const char c : number) {
        if (c >= '0' && c <= '9') digits += c;
    }
    const std::string trimmed = Trim(number);
    international = !trimmed.empty() && trimmed[0] == '+';
    if (!international && digits.rfind("00", 0) == 0) {
        international = true;
        digits.erase(0, 2);
    } else if (!international && digits.rfind('0', 0) == 0) {
        digits.erase(0, 1);
    }
    return digits;
}

std::string PartLine(const AwaitingPart& p) {
    return std::to_string(p.sentUtc) + " " + std::to_string(p.reference) + " " +
           std::to_string(p.part) + " " + std::to_string(p.parts) + " " + p.recipient + " " +
           p.record + "\n";
}

bool IsWord(std::string_view text) {
    if (text.empty()) return false;
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
}

std::optional<AwaitingPart> ParsePartLine(std::string_view line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        const std::size_t blank = line.find(' ', start);
        if (blank == std::string_view::npos) return std::nullopt;
        words.emplace_back(line.substr(start, blank - start));
        start = blank + 1;
    }
    AwaitingPart part;
    part.record = std::string(line.substr(start));
    long values[4];
    for (int i = 0; i < 4; ++i) {
        if (!ParseWholeNumber(words[static_cast<std::size_t>(i)], values[i])) return std::nullopt;
    }
    part.sentUtc = values[0];
    part.reference = static_cast<int>(values[1]);
    part.part = static_cast<int>(values[2]);
    part.parts = static_cast<int>(values[3]);
    part.recipient = words[4];
    if (part.reference < 0 || part.reference > 255 || part.parts < 1 || part.parts > 255 ||
        part.part < 1 || part.part > part.parts || !IsWord(part.recipient) ||
        !IsWord(part.record) || part.record.find('/') != std::string::npos) {
        return std::nullopt;
    }
    return part;
}

// ---- the delivery record

struct PartState {
    int number = 1;
    int reference = -1;
    std::string state = kPending;
    std::string status;  // TP-ST, decimal; empty until a report came
    std::string statusText;
    std::string smscTime;
    std::string dischargeTime;
    std::string reportTime;
};

struct DeliveryRecord {
    std::string dest;
    std::string logTime;
    std::string text;  // plain
    std::string state = kPending;
    std::string reportTime;
    std::string pdu;    // unmatched records only
    std::string error;  // an unreadable report: why
    std::vector<PartState> parts;
};

std::string MessageRefs(const std::vector<PartState>& parts) {
    std::string refs;
    for (const PartState& p : parts)
        refs += (refs.empty() ? "" : " ") + std::to_string(p.reference);
    return refs;
}

std::string OverallState(const std::vector<PartState>& parts) {
    bool all = !parts.empty();
    for (const PartState& p : parts) {
        if (p.state == kFailed) return kFailed;
        if (p.state != kDelivered) all = false;
    }
    return all ? kDelivered : kPending;
}

void Add(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text().set(text.c_str());
}

std::string SerializeDelivery(const DeliveryRecord& r) {
    XmlDocument document = NewXmlDocument("Msg");
    pugi::xml_node msg = document.root();
    Add(msg, "Dest", r.dest);
    Add(msg, "LogTime", r.logTime);
    Add(msg, "MsgTxt", Escape(r.text));
    Add(msg, "DlvState", r.state);
    Add(msg, "MsgRef", MessageRefs(r.parts));
    Add(msg, "RptTime", r.reportTime);
    if (!r.pdu.empty()) Add(msg, "Pdu", r.pdu);
    if (!r.error.empty()) Add(msg, "RptError", r.error);
    for (const PartState& p : r.parts) {
        pugi::xml_node part = msg.append_child("Part");
        Add(part, "No", std::to_string(p.number));
        Add(part, "Ref", std::to_string(p.reference));
        Add(part, "State", p.state);
        Add(part, "Status", p.status);
        Add(part, "StatusText", p.statusText);
        Add(part, "SmscTime", p.smscTime);
        Add(part, "DischargeTime", p.dischargeTime);
        Add(part, "RptTime", p.reportTime);
    }
    return SerializeElement(msg);
}

std::string Child(pugi::xml_node node, const char* name) {
    return node.child(name).text().get();
}

Result<DeliveryRecord> ReadDelivery(const std::string& path) {
    const Result<std::string> bytes = ReadRegularFile(path, kMaxRecordBytes);
    if (!bytes) return Error{bytes.error()};
    const Result<XmlDocument> document = ParseXml(*bytes);
    if (!document) return Error{path + ": " + document.error()};
    const pugi::xml_node msg = document->root();
    DeliveryRecord r;
    r.dest = Child(msg, "Dest");
    r.logTime = Child(msg, "LogTime");
    r.text = Unescape(Child(msg, "MsgTxt"));
    r.state = Child(msg, "DlvState");
    r.reportTime = Child(msg, "RptTime");
    r.pdu = Child(msg, "Pdu");
    r.error = Child(msg, "RptError");
    for (pugi::xml_node part = msg.child("Part"); part; part = part.next_sibling("Part")) {
        PartState p;
        long number = 0;
        long reference = -1;
        ParseWholeNumber(Child(part, "No"), number);
        ParseWholeNumber(Child(part, "Ref"), reference);
        p.number = static_cast<int>(number);
        p.reference = static_cast<int>(reference);
        p.state = Child(part, "State");
        p.status = Child(part, "Status");
        p.statusText = Child(part, "StatusText");
        p.smscTime = Child(part, "SmscTime");
        p.dischargeTime = Child(part, "DischargeTime");
        p.reportTime = Child(part, "RptTime");
        r.parts.push_back(std::move(p));
    }
    return r;
}

Status WriteDelivery(const std::string& path, const DeliveryRecord& r) {
    const Result<WriteOutcome> written =
        WriteFileAtomic(path, SerializeDelivery(r), Durability::Unflushed, Existing::Replace);
    if (!written) return Error{written.error()};
    return Ok();
}

const std::string& PartStateOf(int status) {
    switch (pdu::ClassifyStatus(status)) {
        case pdu::DeliveryStatus::Delivered:
            return kDelivered;
        case pdu::DeliveryStatus::Failed:
            return kFailed;
        case pdu::DeliveryStatus::Trying:
            break;
    }
    return kPending;
}

PartState ReportedPart(const pdu::StatusReport& report, int number, const std::string& reportTime) {
    PartState p;
    p.number = number;
    p.reference = report.messageReference;
    p.state = PartStateOf(report.status);
    p.status = std::to_string(report.status);
    p.statusText = pdu::StatusText(report.status);
    p.smscTime = report.serviceCentreTime;
    p.dischargeTime = report.dischargeTime;
    p.reportTime = reportTime;
    return p;
}

bool IsFinal(const std::string& state) {
    return state == kDelivered || state == kFailed;
}

// A report of the same part and status at the same discharge time came before: recorded once.
bool SameReport(const PartState& had, const PartState& got) {
    return had.status == got.status && had.dischargeTime == got.dischargeTime &&
           had.smscTime == got.smscTime;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The TPDU after the SMSC field, upper case: the same report through +CDS or the listing,
// whatever service centre field the modem put before it.
std::string Tpdu(const std::string& pduHex) {
    const std::string hex = AsciiUpper(Trim(pduHex));
    if (hex.size() < 2 || HexDigit(hex[0]) < 0 || HexDigit(hex[1]) < 0) return hex;
    const std::size_t skip =
        2 + 2 * static_cast<std::size_t>(HexDigit(hex[0]) * 16 + HexDigit(hex[1]));
    return skip <= hex.size() ? hex.substr(skip) : hex;
}

// An unmatched report's record name comes from its content, so the same report seen again
// (listed after a kill before its delete, or announced and listed) finds its record.
std::string UnmatchedName(const std::string& pduHex) {
    const std::string tpdu = Tpdu(pduHex);
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const unsigned char c : tpdu) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string name = "Unmatched";
    for (int shift = 60; shift >= 0; shift -= 4)
        name += kDigits[(hash >> shift) & 0x0F];
    return name + ".xml";
}

// The event program of delivery reports hears every report recorded, unmatched ones too.
void RaiseReportEvent(const EngineState& state, const std::string& path, const DeliveryRecord& r,
                      const PartState& reported) {
    if (!state.events) return;
    state.events->RaiseReport(state.portKey, r.dest, path, r.text, r.reportTime, reported.smscTime,
                              r.state);
}

bool RecordUnmatched(EngineState& state, EngineReporter& reporter, const std::string& pduHex,
                     const Result<pdu::StatusReport>& report, const std::string& now) {
    const std::string folder = state.folders.deliveryReports;
    const std::string name = UnmatchedName(pduHex);
    const std::string path = folder + "/" + name;
    if (PathExists(path)) return true;  // recorded before
    DeliveryRecord r;
    r.logTime = now;
    r.state = kUnmatched;
    r.reportTime = now;
    r.pdu = ShownText(AsciiUpper(Trim(pduHex)), 2 * 256);
    if (report) {
        r.dest = report->recipient;
        r.parts.push_back(ReportedPart(*report, 1, now));
    } else {
        r.error = report.error();
    }
    const Result<WriteOutcome> written =
        WriteFileAtomic(path, SerializeDelivery(r), Durability::Unflushed, Existing::Keep);
    reporter.RecordWrite("RecordStatusReport", folder, "delivery records",
                         written ? "" : written.error());
    if (!written) return false;
    RaiseReportEvent(state, path, r, r.parts.empty() ? PartState{} : r.parts.front());
    reporter.LogNotice("[" + state.portKey + "] a status report " +
                       (report
                            ? "for reference " + std::to_string(report->messageReference) + " to " +
                                  ShownText(report->recipient, 40) + " matches no message sent"
                            : "cannot be read (" + report.error() + ")") +
                       ": recorded as " + name + " in " + folder);
    return true;
}

// A record the operator removed (or that could not be written when the message went): made
// again from the index, with the text of the sent log when it is there.
DeliveryRecord RebuiltRecord(const EngineState& state, const AwaitingPart& part) {
    DeliveryRecord r;
    r.dest = part.recipient;
    if (const Result<MessageRecord> sent =
            ReadMessageRecord(state.folders.sentLog + "/" + part.record)) {
        r.text = sent->text;
        r.logTime = sent->logTime;
    }
    for (int n = 1; n <= part.parts; ++n) {
        PartState p;
        p.number = n;
        r.parts.push_back(p);
    }
    return r;
}

}  // namespace

bool SameRecipient(std::string_view a, std::string_view b) {
    bool aInternational = false;
    bool bInternational = false;
    const std::string x = SignificantDigits(a, aInternational);
    const std::string y = SignificantDigits(b, bInternational);
    if (x.empty() || y.empty()) return Trim(a) == Trim(b);
    if (x == y) return true;
    if (aInternational == bInternational) return false;
    // International against national: the national digits end the international ones.
    const std::string& national = aInternational ? y : x;
    const std::string& full = aInternational ? x : y;
    return national.size() >= kMinSignificantDigits && national.size() < full.size() &&
           full.compare(full.size() - national.size(), national.size(), national) == 0;
}

std::string AwaitingReportsPath(const std::string& dataFolder, int port) {
    return ResolvePath(dataFolder, "Msgs/Port" + PortKey(port) + "/.reports");
}

std::string AwaitingReports::Load(const std::string& path, std::int64_t nowUtc) {
    path_ = path;
    parts_.clear();
    const Result<std::string> bytes = ReadRegularFile(path, kMaxIndexBytes);
    if (!bytes) {
        if (!PathExists(path)) {
            loaded_ = true;
            return "";
        }
        return bytes.error();
    }
    loaded_ = true;
    std::size_t start = 0;
    bool skipped = false;
    while (start < bytes->size()) {
        std::size_t end = bytes->find('\n', start);
        if (end == std::string::npos) end = bytes->size();
        if (auto part = ParsePartLine(std::string_view(*bytes).substr(start, end - start))) {
            parts_.push_back(std::move(*part));
        } else if (end > start) {
            skipped = true;
        }
        start = end + 1;
    }
    if (DropExpired(nowUtc) || skipped) return Save();
    return "";
}

bool AwaitingReports::DropExpired(std::int64_t nowUtc) {
    const std::size_t before = parts_.size();
    std::erase_if(
        parts_, [&](const AwaitingPart& p) { return nowUtc - p.sentUtc > kReportLifetimeSeconds; });
    if (parts_.size() > kMaxAwaitingParts) {
        // A quarter goes at once, so the file is not rewritten at every part sent.
        const std::size_t keep = kMaxAwaitingParts * 3 / 4;
        parts_.erase(parts_.begin(), parts_.end() - static_cast<std::ptrdiff_t>(keep));
    }
    return parts_.size() != before;
}

std::string AwaitingReports::Save() const {
    std::string content;
    for (const AwaitingPart& p : parts_)
        content += PartLine(p);
    const Result<WriteOutcome> written =
        WriteFileAtomic(path_, content, Durability::Unflushed, Existing::Replace);
    return written ? "" : written.error();
}

std::string AwaitingReports::Add(const std::vector<AwaitingPart>& parts, std::int64_t nowUtc) {
    std::string lines;
    for (const AwaitingPart& p : parts) {
        if (!IsWord(p.recipient) || !IsWord(p.record)) continue;
        parts_.push_back(p);
        lines += PartLine(p);
    }
    if (DropExpired(nowUtc)) return Save();
    if (lines.empty()) return "";
    const UniqueFd fd(
        open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) return "cannot open " + path_ + ": " + SystemErrorText(errno);
    if (!WriteAll(fd.get(), lines)) return "cannot write " + path_ + ": " + SystemErrorText(errno);
    return "";
}

std::optional<AwaitingPart> AwaitingReports::Find(int reference, std::string_view recipient,
                                                  std::int64_t nowUtc) const {
    for (auto it = parts_.rbegin(); it != parts_.rend(); ++it) {
        if (it->reference != reference || !SameRecipient(it->recipient, recipient)) continue;
        if (nowUtc - it->sentUtc > kReportLifetimeSeconds) return std::nullopt;
        return *it;
    }
    return std::nullopt;
}

namespace {

// The index, read the first time it is needed; false (said) when it cannot be.
bool LoadIndex(EngineState& state, EngineReporter& reporter, std::int64_t nowUtc) {
    AwaitingReports& index = state.awaitingReports;
    if (index.loaded()) return true;
    const std::string error = index.Load(state.folders.awaitingReports, nowUtc);
    reporter.NoteDataWrite(state.folders.awaitingReports, "index of parts awaiting reports", error);
    if (!error.empty() && !index.loaded()) {
        reporter.LogError("[" + state.portKey + "] cannot read " + state.folders.awaitingReports +
                          ", the parts awaiting status reports: " + error);
        return false;
    }
    return true;
}

}  // namespace

void NoteSentForReports(EngineState& state, EngineReporter& reporter, const std::string& dest,
                        const std::string& text, const std::string& name,
                        const std::vector<int>& references, std::int64_t nowUtc) {
    const std::string now = GeneralDateTime(reporter.clock().Now());
    DeliveryRecord r;
    r.dest = dest;
    r.logTime = now;
    r.text = text;
    std::vector<AwaitingPart> awaited;
    const int parts = static_cast<int>(references.size());
    for (int n = 1; n <= parts; ++n) {
        PartState p;
        p.number = n;
        p.reference = references[static_cast<std::size_t>(n - 1)];
        r.parts.push_back(p);
        if (p.reference >= 0) awaited.push_back({nowUtc, p.reference, n, parts, dest, name});
    }
    const std::string folder = state.folders.deliveryReports;
    const Status written = WriteDelivery(folder + "/" + name, r);
    reporter.RecordWrite("NoteSentForReports", folder, "delivery records", written.error(), text);
    if (!LoadIndex(state, reporter, nowUtc)) return;
    const std::string error = state.awaitingReports.Add(awaited, nowUtc);
    reporter.NoteDataWrite(state.folders.awaitingReports, "index of parts awaiting reports", error,
                           text);
    if (!error.empty()) reporter.LogError("[" + state.portKey + "] " + error);
}

bool RecordStatusReport(EngineState& state, EngineReporter& reporter, const std::string& pduHex,
                        std::int64_t nowUtc) {
    if (state.folders.deliveryReports.empty()) return false;  // no port folders
    const std::string now = GeneralDateTime(reporter.clock().Now());
    const Result<pdu::StatusReport> report = pdu::DecodeStatusReport(pduHex, true);
    if (!report || !LoadIndex(state, reporter, nowUtc))
        return RecordUnmatched(state, reporter, pduHex, report, now);
    const std::optional<AwaitingPart> part =
        state.awaitingReports.Find(report->messageReference, report->recipient, nowUtc);
    if (!part) return RecordUnmatched(state, reporter, pduHex, report, now);

    const std::string folder = state.folders.deliveryReports;
    const std::string path = folder + "/" + part->record;
    Result<DeliveryRecord> read = ReadDelivery(path);
    DeliveryRecord r = read ? std::move(read).value() : RebuiltRecord(state, *part);
    while (static_cast<int>(r.parts.size()) < part->parts) {
        PartState p;
        p.number = static_cast<int>(r.parts.size()) + 1;
        r.parts.push_back(p);
    }
    PartState& had = r.parts[static_cast<std::size_t>(part->part - 1)];
    const PartState got = ReportedPart(*report, part->part, now);
    if (!had.status.empty() && SameReport(had, got)) return true;  // recorded before
    // A temporary status that comes after the final one (reports out of order) changes nothing.
    if (IsFinal(had.state) && !IsFinal(got.state)) return true;
    had = got;
    const bool wasFinal = IsFinal(r.state);
    r.state = OverallState(r.parts);
    r.reportTime = now;
    const Status written = WriteDelivery(path, r);
    reporter.RecordWrite("RecordStatusReport", folder, "delivery records", written.error());
    // Counted once, on the day it became final, so --status reads a count, not the folder.
    if (written.ok() && !wasFinal && IsFinal(r.state)) CountLogRecord(folder, r.state);
    if (written.ok()) RaiseReportEvent(state, path, r, got);
    return written.ok();
}

}  // namespace tolvo::engine
