#include "sms_modem/sms/message_join.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace tolvo::sms {
namespace {

using SetKey = std::tuple<std::string, int, bool, int>;  // sender, reference, 16-bit, parts

bool IsJoinable(const ReceivedPart& part) {
    return part.unreadable.empty() && part.reference >= 0 && part.parts > 1 && part.part >= 1 &&
           part.part <= part.parts;
}

JoinedMessage Alone(const ReceivedPart& part) {
    return JoinedMessage{part.number, part.text, part.timestamp, {part.index}, part.unreadable};
}

bool Expired(const ReceivedPart& part, std::int64_t nowUtc) {
    // A part without a readable time stamp cannot be aged: it is listed rather than kept.
    return !part.timestampUtc || nowUtc - *part.timestampUtc >= kIncompleteWaitSeconds;
}

// The parts of a set in part order; the first of each number carries the text, a repeated
// part (sent twice by the network) only adds its index, so it is deleted with the set.
std::optional<JoinedMessage> JoinComplete(std::vector<const ReceivedPart*> set) {
    std::stable_sort(set.begin(), set.end(), [](const ReceivedPart* a, const ReceivedPart* b) {
        return a->part < b->part;
    });
    JoinedMessage joined{set.front()->number, "", set.front()->timestamp, {}, ""};
    int expected = 1;
    for (const ReceivedPart* part : set) {
        joined.indices.push_back(part->index);
        if (part->part < expected) continue;  // a repeat
        if (part->part != expected) return std::nullopt;
        joined.text += part->text;
        ++expected;
    }
    if (expected != set.front()->parts + 1) return std::nullopt;
    std::sort(joined.indices.begin(), joined.indices.end());
    return joined;
}

}  // namespace

std::vector<JoinedMessage> JoinParts(const std::vector<ReceivedPart>& parts, std::int64_t nowUtc) {
    std::vector<JoinedMessage> messages;
    std::map<SetKey, std::vector<const ReceivedPart*>> sets;
    for (const ReceivedPart& part : parts) {
        if (!IsJoinable(part)) {
            messages.push_back(Alone(part));
            continue;
        }
        sets[{part.number, part.reference, part.reference16, part.parts}].push_back(&part);
    }
    for (const auto& [key, set] : sets) {
        if (auto joined = JoinComplete(set)) {
            messages.push_back(std::move(*joined));
            continue;
        }
        for (const ReceivedPart* part : set)
            if (Expired(*part, nowUtc)) messages.push_back(Alone(*part));
    }
    std::sort(messages.begin(), messages.end(), [](const JoinedMessage& a, const JoinedMessage& b) {
        return a.indices.front() < b.indices.front();
    });
    return messages;
}

}  // namespace tolvo::sms
