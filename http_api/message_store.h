// What tolvoHTTP does with the folders, through common/ as every other producer and reader:
// queue records, find where a queued record went, list and delete received records.
#pragma once
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/result.h"

namespace tolvo::http_api {

// A record's id: the port key of the queue it was written to ("COM0" for routing), "-", and
// the record's name without ".xml": COM3-H202612252138000000017f3a.
struct MessageId {
    int port = 0;
    std::string name;  // with ".xml"
};
std::string MessageIdText(const MessageId& id);
std::optional<MessageId> ParseMessageId(const std::string& text);

// Claimed and Expired only for rows of the shared outbox (outbox_queue.h).
enum class Placement { Queued, Claimed, Sent, Failed, Expired, Unknown };

struct MessageState {
    Placement placement = Placement::Unknown;
    int port = 0;  // where it is or went (the routed port for COM0 records)
    std::string dest;
    std::string machine;                  // the machine that took an outbox row
    std::string time;                     // LogTime of the sent log
    std::string reason;                   // why it failed or expired
    std::optional<std::string> delivery;  // the delivery record's state, when there is one
};

const char* PlacementName(Placement placement);

struct ReceivedEntry {
    std::string handle;  // the message API's handle: "3/ABC"
    int port = 0;
    std::string from;
    std::string text;  // upper-cased, as the engine keeps it for its rules
    std::string time;
    std::optional<std::string> originalText;  // the text as received, when the record has it
    std::string smscTime;                     // the service centre's time stamp; empty: unknown
};

class MessageStore {
  public:
    MessageStore(std::string installFolder, const Clock& clock);

    // The data folder as SetPath.xml names it now (the console may change it).
    std::string DataFolder() const;

    // Queues one record per destination into port `port`'s queue (0: routing), flushed as every
    // queued record is; the ids in order. On an error the records already written stay
    // (they are queued) and their ids come with the error text.
    struct Queued {
        std::vector<std::string> ids;
        std::string error;
    };
    Queued Queue(int port, const std::vector<std::string>& destinations, const std::string& text);

    // Where the record is now; none when the id names nothing this server could have written.
    MessageState StateOf(const MessageId& id) const;

    // Received records of `ports` in order of their handles (name, then port), after `since`
    // (a handle; empty for the first), at most `limit`.
    std::vector<ReceivedEntry> Inbox(const std::vector<int>& ports, const std::string& since,
                                     size_t limit) const;

    // Deletes the received record a handle names, as the message API's Delete does.
    enum class Deleted { Done, Gone, BadHandle };
    Deleted DeleteReceived(const std::string& handle) const;

  private:
    std::optional<MessageState> Look(const std::string& dataFolder, int port,
                                     const std::string& name) const;

    std::string installFolder_;
    const Clock& clock_;
    std::atomic<unsigned> counter_{0};
};

}  // namespace tolvo::http_api
