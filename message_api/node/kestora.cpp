// kestora: the message API as a Node-API addon over the C ABI of libtolvoMessage.so. Properties
// are getters and setters, methods return booleans, and every object owns one C handle, freed
// when the JavaScript object is collected.
#define NAPI_VERSION 8
#include <node_api.h>

#include <string>

#include "message_api/tolvo_message.h"

namespace {

// Tags tell our objects apart, so a setter never takes a foreign object for one of ours.
constexpr napi_type_tag kOutgoingTag = {0x6b6573746f72614fULL, 0x7574676f696e6731ULL};
constexpr napi_type_tag kIncomingTag = {0x6b6573746f726149ULL, 0x6e636f6d696e6731ULL};
constexpr napi_type_tag kContainerTag = {0x6b6573746f726154ULL, 0x6f6c766f4d736731ULL};

struct Constructors {
    napi_ref outgoing = nullptr;
    napi_ref incoming = nullptr;
};

bool Throw(napi_env env, const char* message) {
    napi_throw_type_error(env, nullptr, message);
    return false;
}

// A JavaScript value as UTF-8 bytes, embedded NULs included; other types are made strings.
bool ReadText(napi_env env, napi_value value, std::string& text) {
    napi_value asString;
    if (napi_coerce_to_string(env, value, &asString) != napi_ok) return false;
    size_t length = 0;
    if (napi_get_value_string_utf8(env, asString, nullptr, 0, &length) != napi_ok) return false;
    text.assign(length + 1, '\0');
    if (napi_get_value_string_utf8(env, asString, text.data(), text.size(), &length) != napi_ok) {
        return false;
    }
    text.resize(length);
    return true;
}

napi_value MakeText(napi_env env, const char* text, size_t length) {
    napi_value result;
    napi_create_string_utf8(env, text, length, &result);
    return result;
}

napi_value MakeBool(napi_env env, bool value) {
    napi_value result;
    napi_get_boolean(env, value, &result);
    return result;
}

// `this` and up to one argument of a call.
struct Call {
    napi_value self = nullptr;
    napi_value argument = nullptr;
    size_t count = 0;
    void* data = nullptr;
};

Call ReadCall(napi_env env, napi_callback_info info) {
    Call call;
    size_t count = 1;
    napi_get_cb_info(env, info, &count, &call.argument, &call.self, &call.data);
    call.count = count;
    return call;
}

template <typename Handle>
Handle* Unwrap(napi_env env, napi_value object, const napi_type_tag& tag) {
    bool tagged = false;
    if (napi_check_object_type_tag(env, object, &tag, &tagged) != napi_ok || !tagged) {
        Throw(env, "kestora: not an object of this class");
        return nullptr;
    }
    void* handle = nullptr;
    napi_unwrap(env, object, &handle);
    return static_cast<Handle*>(handle);
}

// The constructor adopts a handle passed as an external (the container's objects) or makes one.
template <typename Handle, Handle* (*New)(), void (*Free)(Handle*)>
napi_value Construct(napi_env env, napi_callback_info info, const napi_type_tag& tag) {
    const Call call = ReadCall(env, info);
    Handle* handle = nullptr;
    napi_valuetype type = napi_undefined;
    if (call.count == 1) napi_typeof(env, call.argument, &type);
    if (type == napi_external) {
        void* adopted = nullptr;
        napi_get_value_external(env, call.argument, &adopted);
        handle = static_cast<Handle*>(adopted);
    } else {
        handle = New();
    }
    if (handle == nullptr) {
        napi_throw_error(env, nullptr, "kestora: out of memory");
        return nullptr;
    }
    auto finalize = [](napi_env, void* data, void*) { Free(static_cast<Handle*>(data)); };
    if (napi_wrap(env, call.self, handle, finalize, nullptr, nullptr) != napi_ok) {
        Free(handle);
        return nullptr;
    }
    napi_type_tag_object(env, call.self, &tag);
    return call.self;
}

// Accessors of one text property: the C getter and setter travel in the descriptor's data.
template <typename Handle>
struct TextAccess {
    const napi_type_tag* tag;
    const char* (*get)(const Handle*, size_t*);
    void (*set)(Handle*, const char*, size_t);
};

template <typename Handle>
napi_value GetText(napi_env env, napi_callback_info info) {
    const Call call = ReadCall(env, info);
    const auto* access = static_cast<const TextAccess<Handle>*>(call.data);
    Handle* handle = Unwrap<Handle>(env, call.self, *access->tag);
    if (handle == nullptr) return nullptr;
    size_t length = 0;
    const char* text = access->get(handle, &length);
    return MakeText(env, text, length);
}

template <typename Handle>
napi_value SetText(napi_env env, napi_callback_info info) {
    const Call call = ReadCall(env, info);
    const auto* access = static_cast<const TextAccess<Handle>*>(call.data);
    Handle* handle = Unwrap<Handle>(env, call.self, *access->tag);
    std::string text;
    if (handle == nullptr || !ReadText(env, call.argument, text)) return nullptr;
    access->set(handle, text.data(), text.size());
    return nullptr;
}

template <typename Handle>
napi_property_descriptor TextProperty(const char* name, const TextAccess<Handle>& access) {
    return {name,
            nullptr,
            nullptr,
            GetText<Handle>,
            access.set ? SetText<Handle> : nullptr,
            nullptr,
            napi_enumerable,
            const_cast<TextAccess<Handle>*>(&access)};
}

template <typename Handle, int (*Method)(Handle*), const napi_type_tag* Tag>
napi_value CallMethod(napi_env env, napi_callback_info info) {
    const Call call = ReadCall(env, info);
    Handle* handle = Unwrap<Handle>(env, call.self, *Tag);
    if (handle == nullptr) return nullptr;
    return MakeBool(env, Method(handle) != 0);
}

napi_property_descriptor Method(const char* name, napi_callback callback) {
    return {name, nullptr, callback, nullptr, nullptr, nullptr, napi_default, nullptr};
}

// OutgoingMessage

const TextAccess<tolvoOutgoingMessage> kDestinationMobile{
    &kOutgoingTag, tolvoOutgoingMessage_GetDestinationMobile,
    tolvoOutgoingMessage_SetDestinationMobile};
const TextAccess<tolvoOutgoingMessage> kOutgoingText{
    &kOutgoingTag, tolvoOutgoingMessage_GetMessageText, tolvoOutgoingMessage_SetMessageText};
const TextAccess<tolvoOutgoingMessage> kOutgoingPort{
    &kOutgoingTag, tolvoOutgoingMessage_GettolvoSMSport, tolvoOutgoingMessage_SettolvoSMSport};

napi_value ConstructOutgoing(napi_env env, napi_callback_info info) {
    return Construct<tolvoOutgoingMessage, tolvoOutgoingMessage_New, tolvoOutgoingMessage_Free>(
        env, info, kOutgoingTag);
}

// IncomingMessage

const TextAccess<tolvoIncomingMessage> kIncomingPort{
    &kIncomingTag, tolvoIncomingMessage_GettolvoSMSport, tolvoIncomingMessage_SettolvoSMSport};
const TextAccess<tolvoIncomingMessage> kMobileNumber{&kIncomingTag,
                                                     tolvoIncomingMessage_GetMobileNumber, nullptr};
const TextAccess<tolvoIncomingMessage> kIncomingText{&kIncomingTag,
                                                     tolvoIncomingMessage_GetMessageText, nullptr};
const TextAccess<tolvoIncomingMessage> kMessageTime{&kIncomingTag,
                                                    tolvoIncomingMessage_GetMessageTime, nullptr};
const TextAccess<tolvoIncomingMessage> kOriginalText{&kIncomingTag,
                                                     tolvoIncomingMessage_GetOriginalText, nullptr};
const TextAccess<tolvoIncomingMessage> kSmscTime{&kIncomingTag, tolvoIncomingMessage_GetSmscTime,
                                                 nullptr};

napi_value ConstructIncoming(napi_env env, napi_callback_info info) {
    return Construct<tolvoIncomingMessage, tolvoIncomingMessage_New, tolvoIncomingMessage_Free>(
        env, info, kIncomingTag);
}

napi_value GetAutoDelete(napi_env env, napi_callback_info info) {
    const Call call = ReadCall(env, info);
    auto* handle = Unwrap<tolvoIncomingMessage>(env, call.self, kIncomingTag);
    if (handle == nullptr) return nullptr;
    return MakeBool(env, tolvoIncomingMessage_GetAutoDelete(handle) != 0);
}

napi_value SetAutoDelete(napi_env env, napi_callback_info info) {
    const Call call = ReadCall(env, info);
    auto* handle = Unwrap<tolvoIncomingMessage>(env, call.self, kIncomingTag);
    napi_value asBool;
    bool value = false;
    if (handle == nullptr || napi_coerce_to_bool(env, call.argument, &asBool) != napi_ok ||
        napi_get_value_bool(env, asBool, &value) != napi_ok) {
        return nullptr;
    }
    tolvoIncomingMessage_SetAutoDelete(handle, value ? 1 : 0);
    return nullptr;
}

// tolvoMessage

napi_value ConstructContainer(napi_env env, napi_callback_info info) {
    return Construct<tolvoMessageContainer, tolvoMessage_New, tolvoMessage_Free>(env, info,
                                                                                 kContainerTag);
}

// A new JavaScript object of the class `constructor` around `handle`.
napi_value Adopt(napi_env env, napi_ref constructor, void* handle) {
    napi_value create, external, object;
    if (handle == nullptr || napi_get_reference_value(env, constructor, &create) != napi_ok ||
        napi_create_external(env, handle, nullptr, nullptr, &external) != napi_ok ||
        napi_new_instance(env, create, 1, &external, &object) != napi_ok) {
        return nullptr;
    }
    return object;
}

Constructors* ConstructorsOf(napi_env env) {
    void* data = nullptr;
    napi_get_instance_data(env, &data);
    return static_cast<Constructors*>(data);
}

napi_value GetIncoming(napi_env env, napi_callback_info info) {
    const Call call = ReadCall(env, info);
    auto* container = Unwrap<tolvoMessageContainer>(env, call.self, kContainerTag);
    if (container == nullptr) return nullptr;
    return Adopt(env, ConstructorsOf(env)->incoming, tolvoMessage_GetIncoming(container));
}

napi_value GetOutgoing(napi_env env, napi_callback_info info) {
    const Call call = ReadCall(env, info);
    auto* container = Unwrap<tolvoMessageContainer>(env, call.self, kContainerTag);
    if (container == nullptr) return nullptr;
    return Adopt(env, ConstructorsOf(env)->outgoing, tolvoMessage_GetOutgoing(container));
}

napi_value SetIncoming(napi_env env, napi_callback_info info) {
    const Call call = ReadCall(env, info);
    auto* container = Unwrap<tolvoMessageContainer>(env, call.self, kContainerTag);
    if (container == nullptr) return nullptr;
    auto* object = Unwrap<tolvoIncomingMessage>(env, call.argument, kIncomingTag);
    if (object != nullptr) tolvoMessage_SetIncoming(container, object);
    return nullptr;
}

napi_value SetOutgoing(napi_env env, napi_callback_info info) {
    const Call call = ReadCall(env, info);
    auto* container = Unwrap<tolvoMessageContainer>(env, call.self, kContainerTag);
    if (container == nullptr) return nullptr;
    auto* object = Unwrap<tolvoOutgoingMessage>(env, call.argument, kOutgoingTag);
    if (object != nullptr) tolvoMessage_SetOutgoing(container, object);
    return nullptr;
}

bool DefineClass(napi_env env, napi_value exports, const char* name, napi_callback constructor,
                 const napi_property_descriptor* properties, size_t count, napi_ref* keep) {
    napi_value cls;
    if (napi_define_class(env, name, NAPI_AUTO_LENGTH, constructor, nullptr, count, properties,
                          &cls) != napi_ok ||
        napi_set_named_property(env, exports, name, cls) != napi_ok) {
        return false;
    }
    return keep == nullptr || napi_create_reference(env, cls, 1, keep) == napi_ok;
}

}  // namespace

NAPI_MODULE_INIT() {
    auto* constructors = new Constructors;
    napi_set_instance_data(
        env, constructors,
        [](napi_env, void* data, void*) { delete static_cast<Constructors*>(data); }, nullptr);

    const napi_property_descriptor outgoing[] = {
        TextProperty("DestinationMobile", kDestinationMobile),
        TextProperty("MessageText", kOutgoingText),
        TextProperty("tolvoSMSport", kOutgoingPort),
        Method("Send", CallMethod<tolvoOutgoingMessage, tolvoOutgoingMessage_Send, &kOutgoingTag>),
    };
    const napi_property_descriptor incoming[] = {
        TextProperty("tolvoSMSport", kIncomingPort),
        {"AutoDelete", nullptr, nullptr, GetAutoDelete, SetAutoDelete, nullptr, napi_enumerable,
         nullptr},
        TextProperty("MobileNumber", kMobileNumber),
        TextProperty("MessageText", kIncomingText),
        TextProperty("MessageTime", kMessageTime),
        TextProperty("OriginalText", kOriginalText),
        TextProperty("SmscTime", kSmscTime),
        Method("Read", CallMethod<tolvoIncomingMessage, tolvoIncomingMessage_Read, &kIncomingTag>),
        Method("Delete",
               CallMethod<tolvoIncomingMessage, tolvoIncomingMessage_Delete, &kIncomingTag>),
    };
    const napi_property_descriptor container[] = {
        {"Incoming", nullptr, nullptr, GetIncoming, SetIncoming, nullptr, napi_enumerable, nullptr},
        {"Outgoing", nullptr, nullptr, GetOutgoing, SetOutgoing, nullptr, napi_enumerable, nullptr},
    };
    if (!DefineClass(env, exports, "OutgoingMessage", ConstructOutgoing, outgoing,
                     sizeof outgoing / sizeof outgoing[0], &constructors->outgoing) ||
        !DefineClass(env, exports, "IncomingMessage", ConstructIncoming, incoming,
                     sizeof incoming / sizeof incoming[0], &constructors->incoming) ||
        !DefineClass(env, exports, "tolvoMessage", ConstructContainer, container,
                     sizeof container / sizeof container[0], nullptr)) {
        return nullptr;
    }
    return exports;
}
