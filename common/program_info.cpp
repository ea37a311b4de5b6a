#include "common/program_info.h"

#include <cstdlib>
#include <iostream>

#include "common/text.h"

namespace tolvo {
namespace {

constexpr int kExitUsage = 2;

std::vector<std::string> ArgumentsOf(int argc, char** argv) {
    if (argc <= 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

std::string_view ProjectVersion() {
    return TOLVO_VERSION;
}

std::string VersionText(std::string_view program) {
    return std::string(program) + " (tolvoSMS) " + std::string(ProjectVersion()) + "\n";
}

std::string EnvironmentHelp() {
    return "Environment:\n"
           "  TOLVOSMS_HOME    the installation folder; without it, the folder that\n"
           "                   /etc/tolvoSMS/app-path names for an installed program, else the\n"
           "                   folder of the program\n"
           "  TOLVOSMS_ALERTS  \"stderr\": alerts go to standard error and syslog only, never to "
           "a\n"
           "                   desktop dialog\n";
}

bool IsOptionWord(std::string_view word) {
    return word.starts_with('-');
}

InfoRequest InfoRequestOf(std::string_view firstArgument) {
    if (firstArgument == "--help" || firstArgument == "-h") return InfoRequest::Help;
    if (firstArgument == "--version" || firstArgument == "-V") return InfoRequest::Version;
    return InfoRequest::None;
}

std::string UsageOf(std::string_view helpText) {
    const size_t end = helpText.find("\n\n");
    return std::string(helpText.substr(0, end == std::string_view::npos ? end : end + 1));
}

std::optional<int> AnswerLeadingOption(const std::vector<std::string>& arguments,
                                       const ProgramTexts& texts, std::ostream& out,
                                       std::ostream& err) {
    if (arguments.empty() || !IsOptionWord(arguments[0])) return std::nullopt;
    switch (InfoRequestOf(arguments[0])) {
        case InfoRequest::Help:
            out << texts.help << std::flush;
            return 0;
        case InfoRequest::Version:
            out << texts.version << std::flush;
            return 0;
        case InfoRequest::None:
            break;
    }
    return RefuseCommandLine("unknown option \"" + ShownText(arguments[0], 40) + "\"", texts, err);
}

int RefuseCommandLine(std::string_view problem, const ProgramTexts& texts, std::ostream& err) {
    err << texts.program << ": " << problem << "\n" << UsageOf(texts.help) << std::flush;
    return kExitUsage;
}

std::optional<int> AnswerInfoRequest(int argc, char** argv, std::string_view program,
                                     std::string_view helpText) {
    const ProgramTexts texts{program, std::string(helpText), VersionText(program)};
    return AnswerLeadingOption(ArgumentsOf(argc, argv), texts, std::cout, std::cerr);
}

bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

std::optional<int> RefuseWithoutDesktop(std::string_view program, std::ostream& err) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (EnvironmentSet(name)) return std::nullopt;
    }
    err << program << ": no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";
    return 1;
}

std::optional<int> AnswerArgumentlessProgram(int argc, char** argv, std::string_view program,
                                             std::string_view helpText) {
    const std::vector<std::string> arguments = ArgumentsOf(argc, argv);
    if (arguments.empty()) return std::nullopt;
    const ProgramTexts texts{program, std::string(helpText),
                             std::string(program) + " " + std::string(ProjectVersion()) + "\n"};
    if (const std::optional<int> answered =
            AnswerLeadingOption(arguments, texts, std::cout, std::cerr)) {
        return answered;
    }
    return RefuseCommandLine("no arguments but --help or --version", texts, std::cerr);
}

}  // namespace tolvo
