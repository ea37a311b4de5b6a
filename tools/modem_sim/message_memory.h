// One message memory of a modem (SM or ME): numbered slots from 1 holding PDUs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolvo::modem_sim {

// The <stat> values of TS 27.005 in PDU mode.
enum class MessageStatus { ReceivedUnread = 0, ReceivedRead = 1, StoredUnsent = 2, StoredSent = 3 };

struct StoredMessage {
    MessageStatus status = MessageStatus::ReceivedUnread;
    std::string pdu;     // hex, SMSC field first, as AT+CMGL lists it
    int tpduLength = 0;  // octets after the SMSC field: the <length> of the listing
};

class MessageMemory {
  public:
    MessageMemory(std::string name, int size);

    const std::string& name() const { return name_; }
    int size() const { return static_cast<int>(slots_.size()); }
    int used() const;
    bool InRange(int index) const { return index >= 1 && index <= size(); }

    // The index of the lowest free slot that now holds the message; empty when full.
    std::optional<int> Store(StoredMessage message);
    StoredMessage* Find(int index);
    void Delete(int index);
    // AT+CMGD delete flags 1..4: read; read and sent; read, sent and unsent; all.
    void DeleteByFlag(int flag);
    std::vector<int> UsedIndexes() const;

  private:
    std::string name_;
    std::vector<std::optional<StoredMessage>> slots_;
};

}  // namespace tolvo::modem_sim
