// Parameter files: one per prepared group message, TagName/<NAME>.XML in the installation
// folder, root "Tag" with TagName, TagDesc, TagMsg, TagPort and TagMNO in this order. Line
// breaks of the description and message are stored with every carriage return as "|", so
// "one" CR LF "two" is stored as "one|" LF "two".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "common/result.h"

namespace tolvo::console {

struct ParameterFile {
    std::string name;         // TagName
    std::string description;  // TagDesc, as stored (with "|")
    std::string message;      // TagMsg, as stored
    std::string port;         // TagPort, "COM1" to "COM24"
    std::string numbers;      // TagMNO, "+1,+2"
};

// The folder TagName of the installation folder (matched in any case).
std::string ParameterFolder(const std::string& installFolder);
// TagName/ + the name trimmed and upper case + ".XML", matched in any case.
std::string ParameterPath(const std::string& installFolder, std::string_view name);

// A name that can be a file name of the folder: not blank, not beginning with "." (hidden, and
// "." or ".."), no "/" and no NUL, so a parameter file never lands outside the folder or out of
// the list.
bool IsParameterFileName(std::string_view name);

// "|" for every carriage return, and back.
std::string StoredLines(std::string_view text);
std::string RestoredLines(std::string_view stored);

// The elements of a file (trimmed; missing elements empty; names compared exactly).
Result<ParameterFile> ReadParameterFile(const std::string& path);
// The five elements; `existing` Keep writes nothing when the file exists (outcome says so).
Result<WriteOutcome> WriteParameterFile(const std::string& path, const ParameterFile& file,
                                        Existing existing);

// The list row of a file: its name upper case without ".XML", its port and its description
// with "|" and line feeds removed.
struct ParameterRow {
    std::string name, port, description;
};
std::vector<ParameterRow> ParameterRows(const std::string& installFolder);

}  // namespace tolvo::console
