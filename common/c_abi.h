#pragma once

// Strings across the plain C ABI of the script libraries: pointer and length both ways, so
// that texts may hold NUL bytes and the callers never free what the library owns.
#include <cstddef>
#include <string>
#include <string_view>

namespace tolvo::c_abi {

// An argument; a null pointer is an empty text.
inline std::string_view ArgumentText(const char* text, size_t length) {
    return text == nullptr ? std::string_view() : std::string_view(text, length);
}

// A result that lives in text until the object's next call.
inline const char* Give(const std::string& text, size_t* length) {
    if (length != nullptr) *length = text.size();
    return text.c_str();
}

inline const char* GiveNothing(size_t* length) {
    if (length != nullptr) *length = 0;
    return "";
}

}  // namespace tolvo::c_abi
