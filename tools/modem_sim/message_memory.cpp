#include "tools/modem_sim/message_memory.h"

namespace tolvo::modem_sim {

MessageMemory::MessageMemory(std::string name, int size)
    : name_(std::move(name)), slots_(static_cast<std::size_t>(size)) {}

int MessageMemory::used() const {
    int count = 0;
    for (const auto& slot : slots_)
        count += slot.has_value() ? 1 : 0;
    return count;
}

std::optional<int> MessageMemory::Store(StoredMessage message) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i]) {
            slots_[i] = std::move(message);
            return static_cast<int>(i) + 1;
        }
    }
    return std::nullopt;
}

StoredMessage* MessageMemory::Find(int index) {
    if (!InRange(index) || !slots_[index - 1]) return nullptr;
    return &*slots_[index - 1];
}

void MessageMemory::Delete(int index) {
    if (InRange(index)) slots_[index - 1].reset();
}

void MessageMemory::DeleteByFlag(int flag) {
    for (auto& slot : slots_) {
        if (!slot) continue;
        MessageStatus status = slot->status;
        bool remove = flag >= 4;
        remove = remove || status == MessageStatus::ReceivedRead;
        remove = remove || (flag >= 2 && status == MessageStatus::StoredSent);
        remove = remove || (flag >= 3 && status == MessageStatus::StoredUnsent);
        if (remove) slot.reset();
    }
}

std::vector<int> MessageMemory::UsedIndexes() const {
    std::vector<int> indexes;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i]) indexes.push_back(static_cast<int>(i) + 1);
    }
    return indexes;
}

}  // namespace tolvo::modem_sim
