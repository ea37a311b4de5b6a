#include "http_api/message_store.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/delivery_state.h"
#include "common/failure_note.h"
#include "common/paths.h"
#include "common/record_names.h"
#include "common/records.h"
#include "common/text.h"
#include "common/time_text.h"
#include "engine/status_report.h"
#include "http_api/http_config.h"
#include "message_api/message_rules.h"

namespace tolvo::http_api {
namespace {

// A name drawn again when another writer holds it; this many times at most.
constexpr int kNameDraws = 50;

std::string Stem(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool IsRecordStem(const std::string& stem) {
    if (stem.empty() || stem.size() > 100) return false;
    return std::all_of(stem.begin(), stem.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '_' || c == '-';
    });
}

// The handle's parts for ordering: the name part, then the port number.
std::pair<std::string, int> HandleOrder(const std::string& handle) {
    const size_t slash = handle.find('/');
    if (slash == std::string::npos) return {handle, 0};
    long port = 0;
    ParseWholeNumber(handle.substr(0, slash), port);
    return {AsciiUpper(handle.substr(slash + 1)), static_cast<int>(port)};
}

}  // namespace

std::string MessageIdText(const MessageId& id) {
    return PortKey(id.port) + "-" + Stem(id.name);
}

std::optional<MessageId> ParseMessageId(const std::string& text) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const std::string key = AsciiUpper(text.substr(0, dash));
    const std::string stem = text.substr(dash + 1);
    MessageId id;
    if (key == "COM0") {
        id.port = 0;
    } else {
        id.port = PortNumberOfKey(key);
        if (id.port == 0) return std::nullopt;
    }
    if (!IsRecordStem(stem)) return std::nullopt;
    id.name = stem + ".xml";
    return id;
}

const char* PlacementName(Placement placement) {
    switch (placement) {
        case Placement::Queued:
            return "queued";
        case Placement::Claimed:
            return "claimed";
        case Placement::Sent:
            return "sent";
        case Placement::Failed:
            return "failed";
        case Placement::Expired:
            return "expired";
        case Placement::Unknown:
            break;
    }
    return "unknown";
}

MessageStore::MessageStore(std::string installFolder, const Clock& clock)
    : installFolder_(std::move(installFolder)), clock_(clock) {}

std::string MessageStore::DataFolder() const {
    return LoadDataFolder(installFolder_, IOPathChoice::Last).folder;
}

MessageStore::Queued MessageStore::Queue(int port, const std::vector<std::string>& destinations,
                                         const std::string& text) {
    Queued queued;
    const std::string dataFolder = DataFolder();
    if (dataFolder.empty()) {
        queued.error = "SetPath.xml names no data folder";
        return queued;
    }
    const std::string key = PortKey(port);
    if (Status made = CreatePortFolders(dataFolder, key, {PortFolder::Queue}); !made) {
        queued.error = made.error();
        return queued;
    }
    const std::string folder = PortFolderPath(dataFolder, key, PortFolder::Queue);
    for (const std::string& destination : destinations) {
        const LocalTime now = clock_.Now();
        bool written = false;
        for (int draw = 0; draw < kNameDraws && !written; ++draw) {
            const std::string name = HttpRecordName(now, ++counter_, randombytes_uniform(0x10000));
            const Result<WriteOutcome> outcome =
                WriteRecord(folder, name, RecordKind::Queued,
                            {destination, text, GeneralDateTime(now)}, Existing::Keep);
            if (!outcome) {
                queued.error = outcome.error();
                return queued;
            }
            if (*outcome == WriteOutcome::Written) {
                queued.ids.push_back(MessageIdText({port, name}));
                written = true;
            }
        }
        if (!written) {
            queued.error = "no free record name in " + folder;
            return queued;
        }
    }
    return queued;
}

std::optional<MessageState> MessageStore::Look(const std::string& dataFolder, int port,
                                               const std::string& name) const {
    MessageState state;
    state.port = port;
    const std::string key = PortKey(port);
    const std::string sent = PortLogFolder(dataFolder, port, LogKind::Sent) + "/" + name;
    if (Result<MessageRecord> record = ReadMessageRecord(sent)) {
        state.placement = Placement::Sent;
        state.dest = record->dest;
        state.time = record->logTime;
        state.delivery = DeliveryStateOf(dataFolder, key, name);
        return state;
    }
    const std::string errFolder = PortLogFolder(dataFolder, port, LogKind::Failed);
    const std::string failedName = FindName(errFolder, name);
    if (!failedName.empty()) {
        if (Result<MessageRecord> record = ReadMessageRecord(errFolder + "/" + failedName)) {
            state.placement = Placement::Failed;
            state.dest = record->dest;
            state.reason = ReadFailureReason(errFolder, failedName)
                               .value_or("not noted; the port's system log says why");
            return state;
        }
    }
    return std::nullopt;
}

MessageState MessageStore::StateOf(const MessageId& id) const {
    const std::string dataFolder = DataFolder();
    MessageState state;
    state.port = id.port;
    if (dataFolder.empty()) return state;
    // Queued: in the queue it was written to, or, routed, in the queue of the port it went to.
    std::vector<int> ports = {id.port};
    if (id.port == 0) {
        for (const int port : engine::ConfiguredPorts(installFolder_))
            ports.push_back(port);
    }
    for (const int port : ports) {
        const std::string queued =
            ResolvePath(PortFolderPath(dataFolder, PortKey(port), PortFolder::Queue), id.name);
        if (Result<MessageRecord> record = ReadMessageRecord(queued)) {
            state.placement = Placement::Queued;
            state.port = port;
            state.dest = record->dest;
            return state;
        }
    }
    for (const int port : ports) {
        if (port == 0) continue;
        if (std::optional<MessageState> found = Look(dataFolder, port, id.name)) return *found;
    }
    return state;
}

std::vector<ReceivedEntry> MessageStore::Inbox(const std::vector<int>& ports,
                                               const std::string& since, size_t limit) const {
    const std::string dataFolder = DataFolder();
    std::vector<std::pair<std::pair<std::string, int>, std::string>> listed;  // order, path
    const auto after = HandleOrder(since);
    for (const int port : ports) {
        const std::string folder = PortReceivedFolder(dataFolder, port);
        for (const std::string& name : ListXmlFiles(folder)) {
            const std::string handle = message_api::MessageHandle(PortKey(port), name);
            const auto order = HandleOrder(handle);
            if (!since.empty() && order <= after) continue;
            listed.push_back({order, folder + "/" + name});
        }
    }
    std::sort(listed.begin(), listed.end());
    std::vector<ReceivedEntry> entries;
    for (const auto& [order, path] : listed) {
        if (entries.size() >= limit) break;
        // A record gone since the listing was taken by a reader; an unreadable one is the
        // message API's to set aside, and this listing only passes it by.
        const Result<MessageRecord> record = ReadMessageRecord(path);
        if (!record) continue;
        ReceivedEntry entry;
        entry.port = order.second;
        entry.handle = std::to_string(order.second) + "/" + order.first;
        entry.from = record->dest;
        entry.text = record->text;
        entry.time = record->msgTime;
        if (record->hasOriginal) entry.originalText = record->original;
        entry.smscTime = record->smscTime;
        entries.push_back(std::move(entry));
    }
    return entries;
}

MessageStore::Deleted MessageStore::DeleteReceived(const std::string& handle) const {
    const Result<std::string> path = message_api::HandlePath(DataFolder(), handle);
    if (!path) return Deleted::BadHandle;
    return unlink(path->c_str()) == 0 ? Deleted::Done : Deleted::Gone;
}

}  // namespace tolvo::http_api
