// The C ABI over the C++ classes. Every handle holds a shared reference, so the container and
// the script can share one object, and no exception leaves through a C function.
#include "message_api/tolvo_message.h"

#include <memory>
#include <new>
#include <string>

#include "common/c_abi.h"
#include "message_api/message_api.h"

struct tolvoOutgoingMessage {
    std::shared_ptr<tolvo::OutgoingMessage> object;
};
struct tolvoIncomingMessage {
    std::shared_ptr<tolvo::IncomingMessage> object;
};
struct tolvoMessageContainer {
    tolvo::tolvoMessage object;
};

namespace {

using tolvo::c_abi::ArgumentText;
using tolvo::c_abi::Give;
using tolvo::c_abi::GiveNothing;

// Runs `body` and turns a failure to allocate into the fallback; nothing else throws here.
template <typename T, typename Body>
T Guarded(T fallback, Body body) {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

}  // namespace

extern "C" {

tolvoOutgoingMessage* tolvoOutgoingMessage_New(void) {
    return Guarded<tolvoOutgoingMessage*>(nullptr, [] {
        return new tolvoOutgoingMessage{std::make_shared<tolvo::OutgoingMessage>()};
    });
}

void tolvoOutgoingMessage_Free(tolvoOutgoingMessage* message) {
    delete message;
}

void tolvoOutgoingMessage_SetDestinationMobile(tolvoOutgoingMessage* message, const char* text,
                                               size_t length) {
    if (message == nullptr) return;
    Guarded(0, [&] {
        message->object->SetDestinationMobile(std::string(ArgumentText(text, length)));
        return 0;
    });
}

void tolvoOutgoingMessage_SetMessageText(tolvoOutgoingMessage* message, const char* text,
                                         size_t length) {
    if (message == nullptr) return;
    Guarded(0, [&] {
        message->object->SetMessageText(std::string(ArgumentText(text, length)));
        return 0;
    });
}

void tolvoOutgoingMessage_SettolvoSMSport(tolvoOutgoingMessage* message, const char* text,
                                          size_t length) {
    if (message == nullptr) return;
    Guarded(0, [&] {
        message->object->SettolvoSMSport(std::string(ArgumentText(text, length)));
        return 0;
    });
}

const char* tolvoOutgoingMessage_GetDestinationMobile(const tolvoOutgoingMessage* message,
                                                      size_t* length) {
    if (message == nullptr) return GiveNothing(length);
    return Give(message->object->DestinationMobile(), length);
}

const char* tolvoOutgoingMessage_GetMessageText(const tolvoOutgoingMessage* message,
                                                size_t* length) {
    if (message == nullptr) return GiveNothing(length);
    return Give(message->object->MessageText(), length);
}

const char* tolvoOutgoingMessage_GettolvoSMSport(const tolvoOutgoingMessage* message,
                                                 size_t* length) {
    if (message == nullptr) return GiveNothing(length);
    return Give(message->object->tolvoSMSport(), length);
}

int tolvoOutgoingMessage_Send(tolvoOutgoingMessage* message) {
    if (message == nullptr) return 0;
    return Guarded(0, [&] { return message->object->Send() ? 1 : 0; });
}

tolvoIncomingMessage* tolvoIncomingMessage_New(void) {
    return Guarded<tolvoIncomingMessage*>(nullptr, [] {
        return new tolvoIncomingMessage{std::make_shared<tolvo::IncomingMessage>()};
    });
}

void tolvoIncomingMessage_Free(tolvoIncomingMessage* message) {
    delete message;
}

void tolvoIncomingMessage_SettolvoSMSport(tolvoIncomingMessage* message, const char* text,
                                          size_t length) {
    if (message == nullptr) return;
    Guarded(0, [&] {
        message->object->SettolvoSMSport(std::string(ArgumentText(text, length)));
        return 0;
    });
}

void tolvoIncomingMessage_SetAutoDelete(tolvoIncomingMessage* message, int value) {
    if (message != nullptr) message->object->SetAutoDelete(value != 0);
}

const char* tolvoIncomingMessage_GettolvoSMSport(const tolvoIncomingMessage* message,
                                                 size_t* length) {
    if (message == nullptr) return GiveNothing(length);
    return Give(message->object->tolvoSMSport(), length);
}

int tolvoIncomingMessage_GetAutoDelete(const tolvoIncomingMessage* message) {
    return message != nullptr && message->object->AutoDelete() ? 1 : 0;
}

const char* tolvoIncomingMessage_GetMobileNumber(const tolvoIncomingMessage* message,
                                                 size_t* length) {
    if (message == nullptr) return GiveNothing(length);
    return Give(message->object->MobileNumber(), length);
}

const char* tolvoIncomingMessage_GetMessageText(const tolvoIncomingMessage* message,
                                                size_t* length) {
    if (message == nullptr) return GiveNothing(length);
    return Give(message->object->MessageText(), length);
}

const char* tolvoIncomingMessage_GetMessageTime(const tolvoIncomingMessage* message,
                                                size_t* length) {
    if (message == nullptr) return GiveNothing(length);
    return Give(message->object->MessageTime(), length);
}

const char* tolvoIncomingMessage_GetOriginalText(const tolvoIncomingMessage* message,
                                                 size_t* length) {
    if (message == nullptr) return GiveNothing(length);
    return Give(message->object->OriginalText(), length);
}

const char* tolvoIncomingMessage_GetSmscTime(const tolvoIncomingMessage* message, size_t* length) {
    if (message == nullptr) return GiveNothing(length);
    return Give(message->object->SmscTime(), length);
}

int tolvoIncomingMessage_Read(tolvoIncomingMessage* message) {
    if (message == nullptr) return 0;
    return Guarded(0, [&] { return message->object->Read() ? 1 : 0; });
}

int tolvoIncomingMessage_Delete(tolvoIncomingMessage* message) {
    if (message == nullptr) return 0;
    return Guarded(0, [&] { return message->object->Delete() ? 1 : 0; });
}

tolvoMessageContainer* tolvoMessage_New(void) {
    return Guarded<tolvoMessageContainer*>(nullptr, [] { return new tolvoMessageContainer{}; });
}

void tolvoMessage_Free(tolvoMessageContainer* container) {
    delete container;
}

tolvoIncomingMessage* tolvoMessage_GetIncoming(tolvoMessageContainer* container) {
    if (container == nullptr) return nullptr;
    return Guarded<tolvoIncomingMessage*>(
        nullptr, [&] { return new tolvoIncomingMessage{container->object.Incoming()}; });
}

tolvoOutgoingMessage* tolvoMessage_GetOutgoing(tolvoMessageContainer* container) {
    if (container == nullptr) return nullptr;
    return Guarded<tolvoOutgoingMessage*>(
        nullptr, [&] { return new tolvoOutgoingMessage{container->object.Outgoing()}; });
}

void tolvoMessage_SetIncoming(tolvoMessageContainer* container,
                              const tolvoIncomingMessage* object) {
    if (container != nullptr && object != nullptr) container->object.SetIncoming(object->object);
}

void tolvoMessage_SetOutgoing(tolvoMessageContainer* container,
                              const tolvoOutgoingMessage* object) {
    if (container != nullptr && object != nullptr) container->object.SetOutgoing(object->object);
}

}  // extern "C"
