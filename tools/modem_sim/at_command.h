// Splitting one command line into its commands (V.250 syntax):
//   "ATE0+CMEE=1;+CPMS?"  ->  E0 | +CMEE=1 | +CPMS?
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvo::modem_sim {

enum class CommandForm { Action, Query, Set, Test };  // +X, +X?, +X=..., +X=?

struct AtCommand {
    std::string name;  // upper case: "E", "&F", "+CMGS"
    CommandForm form = CommandForm::Action;
    std::string arguments;  // as typed: the digits of a basic command, the text after '='
    // Upper-cased name, form and arguments, "+CMGL=4": what error-command faults match.
    std::string Text() const;
};

// True when the line starts with "AT" in any case, after leading blanks. Modems ignore
// everything else they are sent.
bool HasAtPrefix(std::string_view line);

// The commands after the AT prefix; "AT" alone gives none. Error on bad syntax.
Result<std::vector<AtCommand>> SplitCommands(std::string_view line);

// Parameters of a set command: split at commas outside double quotes, blanks trimmed, quotes
// removed. "\"SM\", 3,,x" -> SM | 3 | "" | x.
std::vector<std::string> SplitArguments(std::string_view arguments);

// A decimal number of digits only, within [low, high]; value is left alone otherwise.
bool ParseNumber(std::string_view text, int low, int high, int& value);

}  // namespace tolvo::modem_sim
