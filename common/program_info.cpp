#include "common/program_info.h"

#include <cstdio>

namespace tolvo {

std::string_view ProjectVersion() {
    return TOLVO_VERSION;
}

std::string VersionText(std::string_view program) {
    return std::string(program) + " (tolvoSMS) " + std::string(ProjectVersion()) + "\n";
}

std::string EnvironmentHelp() {
    return "Environment:\n"
           "  TOLVOSMS_HOME    the installation folder; without it, the folder of the program\n"
           "  TOLVOSMS_ALERTS  \"stderr\": alerts go to standard error and syslog only, never to "
           "a\n"
           "                   desktop dialog\n";
}

InfoRequest InfoRequestOf(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return InfoRequest::None;
    if (arguments[0] == "--help") return InfoRequest::Help;
    if (arguments[0] == "--version") return InfoRequest::Version;
    return InfoRequest::None;
}

std::optional<int> AnswerInfoRequest(int argc, char** argv, std::string_view program,
                                     std::string_view helpText) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string text;
    switch (InfoRequestOf(arguments)) {
        case InfoRequest::Help:
            text = helpText;
            break;
        case InfoRequest::Version:
            text = VersionText(program);
            break;
        case InfoRequest::None:
            return std::nullopt;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

std::optional<int> AnswerArgumentlessProgram(int argc, char** argv, std::string_view program,
                                             std::string_view usage) {
    if (argc <= 1) return std::nullopt;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string text;
    switch (InfoRequestOf(arguments)) {
        case InfoRequest::Help:
            text = usage;
            break;
        case InfoRequest::Version:
            text = std::string(program) + " " + std::string(ProjectVersion()) + "\n";
            break;
        case InfoRequest::None:
            std::fprintf(stderr, "%.*s: no arguments but --help or --version\n%.*s",
                         static_cast<int>(program.size()), program.data(),
                         static_cast<int>(usage.size()), usage.data());
            return 2;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace tolvo
