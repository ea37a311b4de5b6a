#include "common/long_options.h"

#include <getopt.h>

namespace tolvo {
namespace {

// Values getopt_long returns for long options: above every short option character.
constexpr int kFirstLongValue = 0x100;

std::string ShortOptions(const std::vector<LongOption>& options) {
    // ':' first: a missing value comes back as ':' instead of a message on stderr.
    std::string text = ":";
    for (const LongOption& option : options) {
        if (option.shortName == 0) continue;
        text += option.shortName;
        if (option.value == LongOption::Value::Required) text += ':';
        if (option.value == LongOption::Value::Optional) text += "::";
    }
    return text;
}

int HasArgument(LongOption::Value value) {
    switch (value) {
        case LongOption::Value::None:
            return no_argument;
        case LongOption::Value::Required:
            return required_argument;
        case LongOption::Value::Optional:
            return optional_argument;
    }
    return no_argument;
}

// The option as the user typed it, without an attached value.
std::string OptionWord(const char* argument) {
    const std::string word = argument == nullptr ? "" : argument;
    return word.substr(0, word.find('='));
}

int IndexOf(const std::vector<LongOption>& options, int returned) {
    if (returned >= kFirstLongValue) return returned - kFirstLongValue;
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i].shortName == returned) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

LongOption HelpOption() {
    return {"help", LongOption::Value::None, 'h'};
}

LongOption VersionOption() {
    return {"version", LongOption::Value::None, 'V'};
}

Result<ParsedOptions> ParseLongOptions(const std::vector<std::string>& arguments,
                                       const std::vector<LongOption>& options) {
    // getopt permutes argv: it works on copies, never on the caller's strings.
    std::vector<std::string> words = {"program"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<option> table;
    for (size_t i = 0; i < options.size(); ++i) {
        table.push_back({options[i].name.c_str(), HasArgument(options[i].value), nullptr,
                         kFirstLongValue + static_cast<int>(i)});
    }
    table.push_back({nullptr, 0, nullptr, 0});
    const std::string shortOptions = ShortOptions(options);
    const int argc = static_cast<int>(words.size());

    // getopt keeps its place in globals; 0 starts a new scan (glibc).
    optind = 0;
    opterr = 0;
    ParsedOptions parsed;
    for (;;) {
        int longIndex = -1;
        const int returned =
            getopt_long(argc, argv.data(), shortOptions.c_str(), table.data(), &longIndex);
        if (returned == -1) break;
        const char* typed = argv[optind - 1];
        if (returned == ':') return Error{OptionWord(typed) + " needs a value"};
        const int index = IndexOf(options, returned);
        if (returned == '?' || index < 0) {
            const std::string word = OptionWord(typed);
            // "--help=x": known, but it takes no value.
            std::string candidates;
            for (const LongOption& option : options) {
                if (word == "--" + option.name && option.value == LongOption::Value::None) {
                    return Error{word + " takes no value"};
                }
                if (word.size() > 2 && option.name.starts_with(word.substr(2))) {
                    candidates += (candidates.empty() ? "--" : ", --") + option.name;
                }
            }
            if (candidates.find(',') != std::string::npos) {
                return Error{"ambiguous option \"" + word + "\" (" + candidates + ")"};
            }
            if (optopt != 0 && !word.starts_with("--")) {
                return Error{"unknown option \"-" + std::string(1, static_cast<char>(optopt)) +
                             "\""};
            }
            return Error{"unknown option \"" + word + "\""};
        }
        GivenOption given{options[static_cast<size_t>(index)].name, std::nullopt};
        if (optarg != nullptr) given.value = optarg;
        parsed.options.push_back(std::move(given));
    }
    for (int i = optind; i < argc; ++i)
        parsed.operands.emplace_back(argv[static_cast<size_t>(i)]);
    return parsed;
}

}  // namespace tolvo
