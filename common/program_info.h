// What every program says about itself, and the one rule of every command line for it: "-h" is
// "--help" and "-V" is "--version", and only the first argument can be an option, so a word of a
// message further on is never taken for one.
#pragma once

#include <optional>
#include <ostream>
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

// A word that names an option: it starts with "-".
bool IsOptionWord(std::string_view word);

enum class InfoRequest { None, Help, Version };

// What a first argument asks for: "-h" or "--help", "-V" or "--version"; None for any other.
InfoRequest InfoRequestOf(std::string_view firstArgument);

// The usage of a help text: its lines up to the first empty one.
std::string UsageOf(std::string_view helpText);

struct ProgramTexts {
    std::string_view program;  // as messages name it: "QuiboSMS"
    std::string help;          // the --help text; its first paragraph is the usage
    std::string version;       // the --version text
};

// The first argument when it is an option word: --help (-h) prints the help and --version (-V)
// the version on `out`, status 0, whatever follows; any other option word is refused with
// "<program>: unknown option "--x"" and the usage on `err`, status 2. Nothing when there is no
// argument or the first is none of these: the program's own rules take the command line.
std::optional<int> AnswerLeadingOption(const std::vector<std::string>& arguments,
                                       const ProgramTexts& texts, std::ostream& out,
                                       std::ostream& err);

// A command line the program cannot take: "<program>: <problem>" and the usage on `err`. The
// exit status of a usage error, 2.
int RefuseCommandLine(std::string_view problem, const ProgramTexts& texts, std::ostream& err);

// For programs with nothing else to say about themselves (the benchmarks): AnswerLeadingOption
// on standard output and standard error, with VersionText.
std::optional<int> AnswerInfoRequest(int argc, char** argv, std::string_view program,
                                     std::string_view helpText);

// For the desktop programs, which take no arguments: --help (-h) prints `helpText`, --version
// (-V) prints "Program 0.1", both on standard output with exit status 0; any other argument is
// refused with the usage on standard error, status 2; no argument at all gives nothing, and the
// program starts.
std::optional<int> AnswerArgumentlessProgram(int argc, char** argv, std::string_view program,
                                             std::string_view helpText);

// The desktop programs need a desktop session, where Qt would otherwise abort: without DISPLAY,
// WAYLAND_DISPLAY and an explicit QT_QPA_PLATFORM (offscreen, for tests and tours), one line
// "<program>: no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)" on `err` and exit
// status 1. Nothing when there is a session.
std::optional<int> RefuseWithoutDesktop(std::string_view program, std::ostream& err);

// True when the environment variable is set and not empty.
bool EnvironmentSet(const char* name);

}  // namespace tolvo
