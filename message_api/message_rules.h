// The message API's rules as pure functions: which destinations, port keys and handles it takes,
// how a long text is cut into parts, and where a handle points.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvo::message_api {

// "Numeric" is one or more ASCII digits, nothing else: no sign, blank, point or exponent, in any
// locale, so a number is always a plain file-name-safe digit string.
bool IsDigits(std::string_view text);

// Trimmed destination: digits, or "+" and digits.
bool IsValidDestination(std::string_view destination);

// Trimmed port key for Send: at least 4 characters, digits from the fourth on (XYZ3 passes, so
// the first three characters are free), and usable as one folder name.
bool IsValidSendPort(std::string_view port);

// Trimmed port key for Read: as for Send, and beginning with COM in any case.
bool IsValidReadPort(std::string_view port);

// Texts longer than this are sent in parts.
constexpr size_t kSingleMessageLimit = 160;
constexpr size_t kPartLength = 145;
// 16-bit part counters of the original: 32,625 characters, 225 parts, are the most one Send takes.
constexpr size_t kMaxParts = 225;

// The texts of the records for `text` (valid UTF-8, lengths in characters): the trimmed text
// alone when `text` has at most 160 characters; otherwise the trimmed text cut into parts of
// 145, each followed by ".." (all but the last), two carriage returns and "MSG<i>/<n>". An
// all-blank long text gives no part. An error when the text needs more than kMaxParts parts.
Result<std::vector<std::string>> SplitMessage(std::string_view text);

// The handle of record `fileName` read through port `port` (a valid Read port key).
std::string MessageHandle(std::string_view port, std::string_view fileName);

// The record a handle names: data folder + Msgs/Portcom<n>/IN/<name>.xml, names matched without
// regard to case. An error for a handle that is malformed or would leave its IN folder.
Result<std::string> HandlePath(const std::string& dataFolder, std::string_view handle);

}  // namespace tolvo::message_api
