// ScriptHosts.xml of the installation folder: which interpreter runs a script of each kind.
// The engine runs rule scripts with it; the script editor checks their syntax with it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

// The interpreter command (split at blanks) for a script's extension, "VBS", "JS" or "PL":
// the element of that name in ScriptHosts.xml (any case) when present, else perl for PL, node
// for JS and none for VBS. Empty when that kind of script is not run.
std::vector<std::string> ScriptHostCommand(const std::string& installFolder,
                                           std::string_view extension);

}  // namespace tolvo
