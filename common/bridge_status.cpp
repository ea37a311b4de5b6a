#include "common/bridge_status.h"

#include "common/paths.h"
#include "common/text.h"
#include "common/xml_file.h"

namespace tolvo {
namespace {

std::string ChildText(pugi::xml_node root, const char* name) {
    return Trim(root.child(name).text().as_string());
}

long ChildNumber(pugi::xml_node root, const char* name) {
    long value = 0;
    return ParseWholeNumber(ChildText(root, name), value) ? value : 0;
}

void AddChild(pugi::xml_node root, const char* name, const std::string& text) {
    root.append_child(name).text().set(text.c_str());
}

}  // namespace

std::string BridgeStatusPath(const std::string& installFolder) {
    return ResolvePath(installFolder, "PGBridgeStatus.xml");
}

Status WriteBridgeStatus(const std::string& installFolder, const BridgeStatus& status) {
    XmlDocument document = NewXmlDocument("PGBridge");
    pugi::xml_node root = document.root();
    AddChild(root, "Machine", status.machine);
    AddChild(root, "Connected", status.connected ? "1" : "0");
    AddChild(root, "Claimed", std::to_string(status.claimed));
    AddChild(root, "ResultsPending", std::to_string(status.resultsPending));
    AddChild(root, "InboxPending", std::to_string(status.inboxPending));
    AddChild(root, "RoundTrips", std::to_string(status.roundTrips));
    AddChild(root, "RowsSent", std::to_string(status.rowsSent));
    AddChild(root, "Error", status.error);
    AddChild(root, "Updated", status.updated);
    // A display state, replaced several times a second at most: never worth an fsync.
    const Result<WriteOutcome> written = WriteXmlFile(BridgeStatusPath(installFolder), root,
                                                      Durability::Unflushed, Existing::Replace);
    if (!written) return Error{written.error()};
    return Ok();
}

Result<std::optional<BridgeStatus>> ReadBridgeStatus(const std::string& installFolder) {
    const std::string path = BridgeStatusPath(installFolder);
    if (!PathExists(path)) return std::optional<BridgeStatus>();
    const Result<XmlDocument> document = ReadXmlFile(path);
    if (!document) return Error{document.error()};
    const pugi::xml_node root = document->root();
    BridgeStatus status;
    status.machine = ChildText(root, "Machine");
    status.connected = ChildText(root, "Connected") == "1";
    status.claimed = ChildNumber(root, "Claimed");
    status.resultsPending = ChildNumber(root, "ResultsPending");
    status.inboxPending = ChildNumber(root, "InboxPending");
    status.roundTrips = ChildNumber(root, "RoundTrips");
    status.rowsSent = ChildNumber(root, "RowsSent");
    status.error = ChildText(root, "Error");
    status.updated = ChildText(root, "Updated");
    return std::optional<BridgeStatus>(status);
}

std::optional<BridgeReport> ReadBridgeReport(const std::string& installFolder) {
    const Result<std::optional<BridgeStatus>> status = ReadBridgeStatus(installFolder);
    BridgeReport report;
    if (!status) {
        report.status.error =
            "cannot read " + BridgeStatusPath(installFolder) + ": " + status.error();
    } else if (!status->has_value()) {
        return std::nullopt;
    } else {
        report.status = **status;
    }
    report.process = ProbeEngine(installFolder, kBridgeLockArgument);
    return report;
}

std::string FormatBridgeLine(const BridgeReport& report) {
    const BridgeStatus& s = report.status;
    std::string line = "Bridge " + (s.machine.empty() ? std::string("?") : s.machine) + ": ";
    if (report.process.state != Liveness::Running) {
        line += report.process.state == Liveness::Unknown ? "unknown (" + report.process.error + ")"
                                                          : std::string("not running");
    } else {
        line += s.connected ? "connected" : "not connected";
    }
    line += ", " + std::to_string(s.claimed) + " rows claimed, " +
            std::to_string(s.resultsPending) + " results pending";
    if (s.inboxPending) line += ", " + std::to_string(s.inboxPending) + " received waiting";
    if (!s.error.empty()) line += "; last error: " + s.error;
    return line;
}

}  // namespace tolvo
