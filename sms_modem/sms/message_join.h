// Turns the entries listed from a modem memory into what the engine sees: the parts of one
// concatenated message (same sender, reference and parts count) become one message; the parts
// of a set that is still incomplete are listed one by one as parts, for the caller to keep
// until the rest comes (so they never fill the memory); an entry that is no message to
// receive is listed as such, to be set aside. Pure: no state is kept between two listings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvo::sms {

enum class EntryKind {
    Message,        // a message to receive, whole (or unreadable: see `unreadable`)
    Part,           // one part of a concatenated message whose other parts are not in the memory
    NotReceivable,  // a stored outgoing message or an SMS-SUBMIT
    StatusReport,   // a received SMS-STATUS-REPORT: `pdu` holds it, for the delivery records
};

// Where a part belongs: its set is sender, reference (8 or 16 bits) and parts count.
struct Concatenation {
    int reference = -1;
    bool reference16 = false;
    int part = 0;
    int parts = 0;
};

// One message of the memory as it was listed and decoded.
struct ReceivedPart {
    int index = 0;  // memory index for AT+CMGD
    std::string number;
    std::string text;
    std::string timestamp;                     // "yyyy-MM-dd HH:mm:ss", service centre time
    std::optional<std::int64_t> timestampUtc;  // absent when the time stamp was unreadable
    // Concatenation: reference -1 when the part stands alone.
    int reference = -1;
    bool reference16 = false;
    int part = 0;
    int parts = 0;
    // Why the PDU could not be read; empty for a readable one. An unreadable part stands alone.
    std::string unreadable;
    // What the entry is when it is no message to receive ("a status report"); empty for a
    // received message. Such an entry stands alone.
    std::string notReceivable;
    // The PDU as listed (SMSC field first), for a status report; empty otherwise.
    std::string pdu;
};

// A message as the engine sees it.
struct JoinedMessage {
    std::string number;
    std::string text;
    std::string timestamp;
    std::optional<std::int64_t> timestampUtc;  // absent when the time stamp was unreadable
    std::vector<int> indices;  // every memory index it was made of, duplicates included
    std::string unreadable;    // why it could not be read; empty for a readable message
    EntryKind kind = EntryKind::Message;
    // For a Part its set and number; for a message joined from parts its set (part 0), with
    // the text of each part in `partTexts`, so a caller holding some of them can tell repeats.
    Concatenation concatenation;
    std::vector<std::string> partTexts;
    std::string notReceivable;  // for a NotReceivable or StatusReport entry: what it is
    std::string pdu;            // for a StatusReport entry: the PDU as listed
};

// The entries in the order of their first memory index.
std::vector<JoinedMessage> JoinParts(const std::vector<ReceivedPart>& parts);

}  // namespace tolvo::sms
