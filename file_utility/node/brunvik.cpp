// brunvik: the file utility as a Node-API addon over the C ABI of libDorvak.so. Each method
// takes its texts (other values are made strings; a missing one is empty) and returns a
// boolean or a text, as the C function does.
#define NAPI_VERSION 8
#include <node_api.h>

#include <string>

#include "file_utility/dorvak.h"

namespace {

constexpr napi_type_tag kDorvakTag = {0x6272756e76696b4dULL, 0x79446f7276616b31ULL};
constexpr size_t kMostArguments = 3;

using Flag1 = int (*)(MyDorvakObject*, const char*, size_t);
using Flag2 = int (*)(MyDorvakObject*, const char*, size_t, const char*, size_t);
using Flag3 = int (*)(MyDorvakObject*, const char*, size_t, const char*, size_t, const char*,
                      size_t);
using Text1 = const char* (*)(MyDorvakObject*, const char*, size_t, size_t*);

// One operation: the C function of its kind, the others null.
struct Operation {
    const char* name;
    Flag1 flag1;
    Flag2 flag2;
    Flag3 flag3;
    Text1 text1;
};

const Operation kOperations[] = {
    {"MoveFile", nullptr, MyDorvak_MoveFile, nullptr, nullptr},
    {"RenameFile", nullptr, MyDorvak_RenameFile, nullptr, nullptr},
    {"RenameFolder", nullptr, nullptr, MyDorvak_RenameFolder, nullptr},
    {"DeleteFolder", nullptr, MyDorvak_DeleteFolder, nullptr, nullptr},
    {"CreateFolder", nullptr, MyDorvak_CreateFolder, nullptr, nullptr},
    {"IsFileExist", MyDorvak_IsFileExist, nullptr, nullptr, nullptr},
    {"SearchFile", nullptr, nullptr, nullptr, MyDorvak_SearchFile},
    {"CreateFile", MyDorvak_CreateFile, nullptr, nullptr, nullptr},
    {"DeleteFile", MyDorvak_DeleteFile, nullptr, nullptr, nullptr},
    {"ReadFileAll", nullptr, nullptr, nullptr, MyDorvak_ReadFileAll},
    {"ReadFileFirstLine", nullptr, nullptr, nullptr, MyDorvak_ReadFileFirstLine},
    {"WriteFile", nullptr, MyDorvak_WriteFile, nullptr, nullptr},
    {"AppendFile", nullptr, MyDorvak_AppendFile, nullptr, nullptr},
    {"CopyFile", nullptr, MyDorvak_CopyFile, nullptr, nullptr},
};

// A JavaScript value as UTF-8 bytes, embedded NULs included; undefined and null are empty.
bool ReadText(napi_env env, napi_value value, std::string& text) {
    napi_valuetype type = napi_undefined;
    if (value == nullptr || napi_typeof(env, value, &type) != napi_ok || type == napi_undefined ||
        type == napi_null) {
        text.clear();
        return true;
    }
    napi_value asString;
    size_t length = 0;
    if (napi_coerce_to_string(env, value, &asString) != napi_ok ||
        napi_get_value_string_utf8(env, asString, nullptr, 0, &length) != napi_ok) {
        return false;
    }
    text.assign(length + 1, '\0');
    if (napi_get_value_string_utf8(env, asString, text.data(), text.size(), &length) != napi_ok) {
        return false;
    }
    text.resize(length);
    return true;
}

MyDorvakObject* Unwrap(napi_env env, napi_value object) {
    bool tagged = false;
    if (napi_check_object_type_tag(env, object, &kDorvakTag, &tagged) != napi_ok || !tagged) {
        napi_throw_type_error(env, nullptr, "brunvik: not a MyDorvak object");
        return nullptr;
    }
    void* handle = nullptr;
    napi_unwrap(env, object, &handle);
    return static_cast<MyDorvakObject*>(handle);
}

napi_value Construct(napi_env env, napi_callback_info info) {
    napi_value self;
    napi_get_cb_info(env, info, nullptr, nullptr, &self, nullptr);
    MyDorvakObject* handle = MyDorvak_New();
    if (handle == nullptr) {
        napi_throw_error(env, nullptr, "brunvik: out of memory");
        return nullptr;
    }
    auto finalize = [](napi_env, void* data, void*) {
        MyDorvak_Free(static_cast<MyDorvakObject*>(data));
    };
    if (napi_wrap(env, self, handle, finalize, nullptr, nullptr) != napi_ok) {
        MyDorvak_Free(handle);
        return nullptr;
    }
    napi_type_tag_object(env, self, &kDorvakTag);
    return self;
}

napi_value Bool(napi_env env, int value) {
    napi_value result;
    napi_get_boolean(env, value != 0, &result);
    return result;
}

napi_value Text(napi_env env, const char* text, size_t length) {
    napi_value result;
    napi_create_string_utf8(env, text, length, &result);
    return result;
}

napi_value Run(napi_env env, napi_callback_info info) {
    size_t count = kMostArguments;
    napi_value argv[kMostArguments] = {nullptr, nullptr, nullptr};
    napi_value self;
    void* data = nullptr;
    napi_get_cb_info(env, info, &count, argv, &self, &data);
    const auto* operation = static_cast<const Operation*>(data);
    MyDorvakObject* handle = Unwrap(env, self);
    if (handle == nullptr) return nullptr;
    std::string a[kMostArguments];
    for (size_t i = 0; i < kMostArguments; ++i) {
        if (!ReadText(env, i < count ? argv[i] : nullptr, a[i])) return nullptr;
    }
    if (operation->flag1) return Bool(env, operation->flag1(handle, a[0].data(), a[0].size()));
    if (operation->flag2) {
        return Bool(env,
                    operation->flag2(handle, a[0].data(), a[0].size(), a[1].data(), a[1].size()));
    }
    if (operation->flag3) {
        return Bool(env, operation->flag3(handle, a[0].data(), a[0].size(), a[1].data(),
                                          a[1].size(), a[2].data(), a[2].size()));
    }
    size_t length = 0;
    const char* text = operation->text1(handle, a[0].data(), a[0].size(), &length);
    return Text(env, text, length);
}

napi_value LastError(napi_env env, napi_callback_info info) {
    napi_value self;
    napi_get_cb_info(env, info, nullptr, nullptr, &self, nullptr);
    MyDorvakObject* handle = Unwrap(env, self);
    if (handle == nullptr) return nullptr;
    size_t length = 0;
    const char* text = MyDorvak_LastError(handle, &length);
    return Text(env, text, length);
}

}  // namespace

NAPI_MODULE_INIT() {
    constexpr size_t kCount = sizeof kOperations / sizeof kOperations[0];
    napi_property_descriptor properties[kCount + 1];
    for (size_t i = 0; i < kCount; ++i) {
        properties[i] = {kOperations[i].name,
                         nullptr,
                         Run,
                         nullptr,
                         nullptr,
                         nullptr,
                         napi_default,
                         const_cast<Operation*>(&kOperations[i])};
    }
    properties[kCount] = {"LastError", nullptr, LastError,    nullptr,
                          nullptr,     nullptr, napi_default, nullptr};
    napi_value cls;
    if (napi_define_class(env, "MyDorvak", NAPI_AUTO_LENGTH, Construct, nullptr, kCount + 1,
                          properties, &cls) != napi_ok ||
        napi_set_named_property(env, exports, "MyDorvak", cls) != napi_ok) {
        return nullptr;
    }
    return exports;
}
