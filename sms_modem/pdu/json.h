// JSON string quoting for the tools' JSON and JSON-lines output.
#pragma once

#include <string>
#include <string_view>

namespace tolvo::pdu {

// The text as a JSON string literal, quotes included: '"', '\\' and control characters
// escaped (\n, \t, ... or \u00XX), valid UTF-8 passed through, each byte of an invalid UTF-8
// sequence replaced by U+FFFD so the output is always valid JSON.
std::string JsonQuote(std::string_view text);

}  // namespace tolvo::pdu
