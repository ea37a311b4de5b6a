// The message commands of TS 27.005, PDU mode only (AT+CMGF=1 is refused, as by modems that
// lack text mode).
#include "common/text.h"
#include "tools/modem_sim/modem.h"

namespace tolvo::modem_sim {
namespace {

constexpr int kCmsNotAllowed = 302;
constexpr int kCmsNotSupported = 303;
constexpr int kCmsInvalidPduParameter = 304;
constexpr int kCmsSimPinRequired = 311;
constexpr int kCmsSimPukRequired = 316;
constexpr int kCmsInvalidIndex = 321;
constexpr int kCmsNoNetworkService = 331;
constexpr int kMaxTpduLength = 164;

}  // namespace

MessageMemory* Modem::FindMemory(std::string_view name) {
    if (name == "SM" && sm_.size() > 0) return &sm_;
    if (name == "ME" && me_.size() > 0) return &me_;
    return nullptr;
}

// The SIM memory and sending need an unlocked SIM; the phone memory does not.
std::optional<int> Modem::SimBlocked(std::string_view memory) const {
    if (memory == "ME") return std::nullopt;
    switch (simLock_) {
        case SimLock::None:
            return std::nullopt;
        case SimLock::PinRequired:
            return kCmsSimPinRequired;
        case SimLock::PukRequired:
            return kCmsSimPukRequired;
    }
    return std::nullopt;
}

std::string Modem::MemoryCounts(const std::string& memory) {
    MessageMemory* found = FindMemory(memory);
    if (found == nullptr) return "0,0";
    return std::to_string(found->used()) + "," + std::to_string(found->size());
}

Reply Modem::MessageFormat(const AtCommand& command) {
    switch (command.form) {
        case CommandForm::Query:
            return Reply::Ok({textMode_ ? "+CMGF: 1" : "+CMGF: 0"});
        case CommandForm::Test:
            return Reply::Ok({"+CMGF: (0)"});
        case CommandForm::Action:
            textMode_ = false;
            return Reply::Ok();
        case CommandForm::Set:
            if (command.arguments == "0") {
                textMode_ = false;
                return Reply::Ok();
            }
            return Reply::Cms(kCmsNotSupported);
    }
    return Reply::Fail();
}

Reply Modem::ServiceCentre(const AtCommand& command) {
    if (std::optional<int> blocked = SimBlocked("SM")) return Reply::Cms(*blocked);
    switch (command.form) {
        case CommandForm::Query:
            return Reply::Ok(
                {"+CSCA: \"" + smsc_ + "\"," + (smsc_.starts_with("+") ? "145" : "129")});
        case CommandForm::Test:
            return Reply::Ok();
        case CommandForm::Set: {
            std::string number = SplitArguments(command.arguments)[0];
            if (number.find('"') != std::string::npos || number.size() > 21) {
                return Reply::Cms(kCmsInvalidPduParameter);
            }
            smsc_ = number;
            return Reply::Ok();
        }
        case CommandForm::Action:
            return Reply::Fail();
    }
    return Reply::Fail();
}

Reply Modem::PreferredStorage(const AtCommand& command) {
    switch (command.form) {
        case CommandForm::Query:
            return Reply::Ok({"+CPMS: \"" + readMemory_ + "\"," + MemoryCounts(readMemory_) +
                              ",\"" + writeMemory_ + "\"," + MemoryCounts(writeMemory_) + ",\"" +
                              receiveMemory_ + "\"," + MemoryCounts(receiveMemory_)});
        case CommandForm::Test: {
            std::string names;
            if (sm_.size() > 0) names += "\"SM\"";
            if (me_.size() > 0) names += std::string(names.empty() ? "" : ",") + "\"ME\"";
            std::string list = "(" + names + ")";
            return Reply::Ok({"+CPMS: " + list + "," + list + "," + list});
        }
        case CommandForm::Action:
            return Reply::Fail();
        case CommandForm::Set:
            break;
    }
    std::vector<std::string> names = SplitArguments(command.arguments);
    if (names.size() > 3) return Reply::Cms(kCmsNotAllowed);
    for (std::string& name : names) {
        name = AsciiUpper(name);
        if (FindMemory(name) == nullptr) return Reply::Cms(kCmsNotAllowed);
        if (std::optional<int> blocked = SimBlocked(name)) return Reply::Cms(*blocked);
    }
    std::string* targets[] = {&readMemory_, &writeMemory_, &receiveMemory_};
    for (std::size_t i = 0; i < names.size(); ++i)
        *targets[i] = names[i];
    return Reply::Ok({"+CPMS: " + MemoryCounts(readMemory_) + "," + MemoryCounts(writeMemory_) +
                      "," + MemoryCounts(receiveMemory_)});
}

Reply Modem::ListMessages(const AtCommand& command) {
    if (command.form == CommandForm::Test) return Reply::Ok({"+CMGL: (0-4)"});
    if (command.form == CommandForm::Query) return Reply::Fail();
    int wanted = 0;  // AT+CMGL alone lists the unread ones
    if (command.form == CommandForm::Set && !ParseNumber(command.arguments, 0, 4, wanted)) {
        return Reply::Cms(kCmsInvalidPduParameter);
    }
    if (std::optional<int> blocked = SimBlocked(readMemory_)) return Reply::Cms(*blocked);
    MessageMemory* memory = FindMemory(readMemory_);
    if (memory == nullptr) return Reply::Cms(kCmsNotAllowed);
    std::vector<std::string> lines;
    for (int index : memory->UsedIndexes()) {
        StoredMessage* message = memory->Find(index);
        int status = static_cast<int>(message->status);
        if (wanted != 4 && wanted != status) continue;
        lines.push_back("+CMGL: " + std::to_string(index) + "," + std::to_string(status) + ",," +
                        std::to_string(message->tpduLength));
        lines.push_back(message->pdu);
        if (message->status == MessageStatus::ReceivedUnread) {
            message->status = MessageStatus::ReceivedRead;
        }
    }
    if (lines.empty() && settings_.emptyListError) return Reply::Cms(kCmsInvalidIndex);
    return Reply::Ok(std::move(lines));
}

Reply Modem::ReadMessage(const AtCommand& command) {
    if (command.form == CommandForm::Test) return Reply::Ok();
    if (command.form != CommandForm::Set) return Reply::Fail();
    if (std::optional<int> blocked = SimBlocked(readMemory_)) return Reply::Cms(*blocked);
    int index = 0;
    if (!ParseNumber(command.arguments, 0, 100000, index)) {
        return Reply::Cms(kCmsInvalidPduParameter);
    }
    MessageMemory* memory = FindMemory(readMemory_);
    if (memory == nullptr) return Reply::Cms(kCmsNotAllowed);
    StoredMessage* message = memory->Find(index);
    if (message == nullptr) return Reply::Cms(kCmsInvalidIndex);
    std::string head = "+CMGR: " + std::to_string(static_cast<int>(message->status)) + ",," +
                       std::to_string(message->tpduLength);
    if (message->status == MessageStatus::ReceivedUnread) {
        message->status = MessageStatus::ReceivedRead;
    }
    return Reply::Ok({head, message->pdu});
}

Reply Modem::DeleteMessage(const AtCommand& command) {
    if (std::optional<int> blocked = SimBlocked(readMemory_)) return Reply::Cms(*blocked);
    MessageMemory* memory = FindMemory(readMemory_);
    if (memory == nullptr) return Reply::Cms(kCmsNotAllowed);
    if (command.form == CommandForm::Test) {
        std::string used;
        for (int index : memory->UsedIndexes()) {
            used += (used.empty() ? "" : ",") + std::to_string(index);
        }
        return Reply::Ok({"+CMGD: (" + used + "),(0-4)"});
    }
    if (command.form != CommandForm::Set) return Reply::Fail();
    std::vector<std::string> values = SplitArguments(command.arguments);
    int index = 0;
    int flag = 0;
    if (values.size() > 2 || !ParseNumber(values[0], 0, 100000, index) ||
        (values.size() == 2 && !ParseNumber(values[1], 0, 4, flag))) {
        return Reply::Cms(kCmsInvalidPduParameter);
    }
    if (flag > 0) {
        memory->DeleteByFlag(flag);
        return Reply::Ok();
    }
    if (!memory->InRange(index)) return Reply::Cms(kCmsInvalidIndex);
    memory->Delete(index);
    return Reply::Ok();
}

Reply Modem::SendMessage(const AtCommand& command) {
    if (command.form == CommandForm::Test) return Reply::Ok();
    if (command.form != CommandForm::Set) return Reply::Fail();
    if (std::optional<int> blocked = SimBlocked("SM")) return Reply::Cms(*blocked);
    if (functionality_ != 1) return Reply::Cms(kCmsNoNetworkService);
    std::vector<std::string> values = SplitArguments(command.arguments);
    if (values.size() != 1 || !ParseNumber(values[0], 1, kMaxTpduLength, pendingPduLength_)) {
        return Reply::Cms(kCmsInvalidPduParameter);
    }
    return {{}, Reply::Final::Prompt};
}

// AT+CMMS (TS 27.005 3.5.6): whether the radio link stays up between messages. The link
// itself is not played; the setting is kept and reported.
Reply Modem::MoreMessages(const AtCommand& command) {
    switch (command.form) {
        case CommandForm::Query:
            return Reply::Ok({"+CMMS: " + std::to_string(moreMessages_)});
        case CommandForm::Test:
            return Reply::Ok({"+CMMS: (0-2)"});
        case CommandForm::Action:
            return Reply::Fail();
        case CommandForm::Set:
            if (command.arguments.empty()) {
                moreMessages_ = 0;
                return Reply::Ok();
            }
            if (ParseNumber(command.arguments, 0, 2, moreMessages_)) return Reply::Ok();
            return Reply::Cms(kCmsInvalidPduParameter);
    }
    return Reply::Fail();
}

}  // namespace tolvo::modem_sim
