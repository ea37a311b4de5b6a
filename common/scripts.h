// Scripts of the Scripts folder: their entries as the rules and schedules name them, and the
// interpreter that runs each kind (ScriptHosts.xml).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvo {

// The script entries of `installFolder`/Scripts: each regular file ending in .vbs, .js or .pl
// (any case) with that extension replaced by "(VBScript)", "(Javascript)" or "(Perl)", in
// case-insensitive order. Empty when the folder does not exist.
std::vector<std::string> ListScriptEntries(const std::string& installFolder);

// A script entry such as hello(Perl) as the file name HELLO.PL; empty for an entry that names
// anything but a plain file name.
std::string ScriptFileName(std::string_view scriptEntry);

// ScriptHosts.xml: the interpreter command (split at blanks) for a script's extension, "VBS",
// "JS" or "PL". Empty when that kind of script is not run.
std::vector<std::string> ScriptHost(const std::string& installFolder, std::string_view extension);

// Whether `path` ends in .vbs, .js or .pl in any case: a file that runs through its host.
bool IsScriptPath(std::string_view path);

// The command line that runs the script file `path` with no arguments: its host's command and
// the path. An error when ScriptHosts.xml gives no host for its kind.
Result<std::vector<std::string>> ScriptCommand(const std::string& installFolder,
                                               const std::string& path);

}  // namespace tolvo
