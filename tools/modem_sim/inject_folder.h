// The inject folder: files dropped there become received messages.
//   NAME.anything.pdu  hex of an SMS-DELIVER TPDU, with or without the SMSC field
//   NAME.anything.txt  sender on the first line, the text after it
//   NAME.anything.raw  hex stored and listed as it is, unchecked (a broken PDU, for faults)
//   NAME.anything.sent hex stored unchecked as a sent message (status 3), as a modem that
//                      keeps what it sends, or another program, leaves it
// NAME is the key of a link (sim_config.h). Names starting with '.' are skipped, so a writer
// can write ".NAME.1.txt" and rename it when complete.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvo::modem_sim {

struct InjectFile {
    enum class Kind { Pdu, Text, Raw, Sent };
    std::string path;
    std::string key;
    Kind kind = Kind::Pdu;
};

// The files waiting in the folder, in name order (the parts of a message in their order).
std::vector<InjectFile> ListInjectFiles(const std::string& folder);

// The whole file, at most maxBytes.
Result<std::string> ReadInjectFile(const std::string& path, std::size_t maxBytes);

struct TextFile {
    std::string from;
    std::string text;
};
// The first line is the sender; the rest is the text, without one final line break.
Result<TextFile> ParseTextFile(std::string_view content);

// The hex of a .pdu file without blanks and line breaks.
std::string CleanHex(std::string_view content);

}  // namespace tolvo::modem_sim
