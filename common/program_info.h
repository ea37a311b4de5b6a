// What every program says about itself: its version and the parts of --help that all share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

// The project version of the build (CMake's project version), e.g. "0.1".
std::string_view ProjectVersion();

// The --version text: "QuiboSMS (tolvoSMS) 0.1\n".
std::string VersionText(std::string_view program);

// The closing section of every --help text: the environment variables all programs read.
std::string EnvironmentHelp();

enum class InfoRequest { None, Help, Version };

// --help or --version as the only argument. Any other command line is the program's own, so
// its argument rules stay as they are ("--help" next to other arguments is no request).
InfoRequest InfoRequestOf(const std::vector<std::string>& arguments);

// For programs with nothing else to say about themselves: prints `helpText` or the version on
// standard output when asked and gives the exit status (0); nothing otherwise.
std::optional<int> AnswerInfoRequest(int argc, char** argv, std::string_view program,
                                     std::string_view helpText);

// For the desktop programs, which take no arguments: --help prints `usage`, --version prints
// "Program 0.1", both on standard output with exit status 0; any other argument is refused on
// standard error with status 2; no argument at all gives nothing, and the program starts.
std::optional<int> AnswerArgumentlessProgram(int argc, char** argv, std::string_view program,
                                             std::string_view usage);

}  // namespace tolvo
