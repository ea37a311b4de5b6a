// Text rules shared by every program: trimming, case, and reading bytes of unknown encoding.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

// Trims blanks (spaces) only; tabs and line breaks are kept, as every reader of the system expects.
std::string Trim(std::string_view text);

// Unicode-aware upper-casing of UTF-8 text (ä becomes Ä); invalid bytes pass through unchanged.
std::string UpperCase(std::string_view text);

// File and element names are compared without regard to ASCII case.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix);
// Negative, zero or positive, like strcmp, ignoring ASCII case.
int CompareIgnoreCase(std::string_view a, std::string_view b);

bool IsValidUtf8(std::string_view bytes);

// Outside input as a message may show it: control characters as '?', cut after `length`
// bytes with "..." after it.
std::string ShownText(std::string_view text, size_t length);

// Bytes as UTF-8: valid UTF-8 is returned as it is; anything else is read as Windows-1252, so no
// file is unreadable and no character is lost.
std::string ToUtf8(std::string_view bytes);

// A whole decimal number with an optional leading '-', nothing else; false for empty or too large.
bool ParseWholeNumber(std::string_view text, long& value);

}  // namespace tolvo
