// Command-line options through getopt_long(3), for the tools: "--name value", "--name=value",
// unambiguous abbreviations, and operands before, between or after the options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tolvo {

struct LongOption {
    enum class Value { None, Required, Optional };
    std::string name;  // without "--"
    Value value = Value::None;
    char shortName = 0;  // '-h' for "help"; 0 for none
};

struct GivenOption {
    std::string name;                  // the long name, also when the short one was given
    std::optional<std::string> value;  // none for an option without a value
};

struct ParsedOptions {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> operands;
};

// --help (-h) and --version (-V), as every program takes them (common/program_info.h).
LongOption HelpOption();
LongOption VersionOption();

// `arguments` without the program name. Errors: "unknown option \"--colour\"", "--to needs a
// value", "--help takes no value"; getopt's own messages are off.
Result<ParsedOptions> ParseLongOptions(const std::vector<std::string>& arguments,
                                       const std::vector<LongOption>& options);

}  // namespace tolvo
