// Turns the messages listed from a modem memory into the messages the engine sees: the parts
// of one concatenated message (same sender, reference and parts count) become one message;
// parts of a set that is still incomplete wait in the memory, unless an hour has passed
// since their service-centre time stamp, when they are listed one by one so nothing clogs
// the memory. Pure: no state is kept between two listings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvo::sms {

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
};

// A message as the engine sees it.
struct JoinedMessage {
    std::string number;
    std::string text;
    std::string timestamp;
    std::vector<int> indices;  // every memory index it was made of, duplicates included
    std::string unreadable;    // why it could not be read; empty for a readable message
};

// How long an incomplete set waits for its missing parts.
inline constexpr std::int64_t kIncompleteWaitSeconds = 3600;

// The messages in the order of their first memory index.
std::vector<JoinedMessage> JoinParts(const std::vector<ReceivedPart>& parts, std::int64_t nowUtc);

}  // namespace tolvo::sms
