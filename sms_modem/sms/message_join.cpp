#include "sms_modem/sms/message_join.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace tolvo::sms {
namespace {

using SetKey = std::tuple<std::string, int, bool, int>;  // sender, reference, 16-bit, parts

bool IsJoinable(const ReceivedPart& part) {
    return part.unreadable.empty() && part.notReceivable.empty() && part.reference >= 0 &&
           part.parts > 1 && part.part >= 1 && part.part <= part.parts;
}

JoinedMessage Alone(const ReceivedPart& part) {
    JoinedMessage alone;
    alone.number = part.number;
    alone.text = part.text;
    alone.timestamp = part.timestamp;
    alone.timestampUtc = part.timestampUtc;
    alone.indices = {part.index};
    alone.unreadable = part.unreadable;
    if (!part.notReceivable.empty()) {
        alone.kind = part.pdu.empty() ? EntryKind::NotReceivable : EntryKind::StatusReport;
        alone.notReceivable = part.notReceivable;
        alone.pdu = part.pdu;
    }
    return alone;
}

// A part of a set the memory does not hold whole: the caller keeps it until the rest comes.
JoinedMessage Held(const ReceivedPart& part) {
    JoinedMessage held = Alone(part);
    held.kind = EntryKind::Part;
    held.concatenation = {part.reference, part.reference16, part.part, part.parts};
    return held;
}

// The parts of a set in part order; the first of each number carries the text, a repeated
// part (sent twice by the network) only adds its index, so it is deleted with the set.
std::optional<JoinedMessage> JoinComplete(std::vector<const ReceivedPart*> set) {
    std::stable_sort(set.begin(), set.end(), [](const ReceivedPart* a, const ReceivedPart* b) {
        return a->part < b->part;
    });
    JoinedMessage joined;
    joined.number = set.front()->number;
    joined.timestamp = set.front()->timestamp;
    joined.timestampUtc = set.front()->timestampUtc;
    joined.concatenation = {set.front()->reference, set.front()->reference16, 0,
                            set.front()->parts};
    int expected = 1;
    for (const ReceivedPart* part : set) {
        joined.indices.push_back(part->index);
        if (part->part < expected) continue;  // a repeat
        if (part->part != expected) return std::nullopt;
        joined.text += part->text;
        joined.partTexts.push_back(part->text);
        ++expected;
    }
    if (expected != set.front()->parts + 1) return std::nullopt;
    std::sort(joined.indices.begin(), joined.indices.end());
    return joined;
}

}  // namespace

std::vector<JoinedMessage> JoinParts(const std::vector<ReceivedPart>& parts) {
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
            messages.push_back(Held(*part));
    }
    std::sort(messages.begin(), messages.end(), [](const JoinedMessage& a, const JoinedMessage& b) {
        return a.indices.front() < b.indices.front();
    });
    return messages;
}

}  // namespace tolvo::sms
