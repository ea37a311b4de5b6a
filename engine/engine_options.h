// The options tolvoGSM takes in place of its port argument: --help (-h), --version (-V) and
// --status [--json]. Another first argument starting with "-", or an empty command line, is a
// usage error; every other command line is the port argument, unchanged.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/clock.h"

namespace tolvo::engine {

std::string EngineHelpText();

// The exit status when `arguments` (without the program name) ask for an option or cannot be
// a port argument; nothing when they are the engine's port argument.
std::optional<int> RunEngineOption(const std::vector<std::string>& arguments,
                                   const std::string& installFolder, const Clock& clock,
                                   std::ostream& out, std::ostream& err);

}  // namespace tolvo::engine
