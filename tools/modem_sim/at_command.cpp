#include "tools/modem_sim/at_command.h"

#include <cctype>

namespace tolvo::modem_sim {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool IsExtendedPrefix(char c) {
    return c == '+' || c == '^' || c == '$' || c == '%' || c == '*';
}

bool IsExtendedNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '!' || c == '%' || c == '-' ||
           c == '.' || c == '/' || c == ':' || c == '_';
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// Up to the first ';' that is not inside double quotes.
std::size_t ArgumentsEnd(std::string_view text) {
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ';' && !quoted) return i;
    }
    return text.size();
}

Result<AtCommand> TakeExtended(std::string_view& rest) {
    AtCommand command;
    std::size_t length = 1;
    while (length < rest.size() && IsExtendedNameChar(rest[length]))
        ++length;
    if (length == 1) return Error{"extended command without a name"};
    for (char c : rest.substr(0, length))
        command.name.push_back(Upper(c));
    rest.remove_prefix(length);
    if (rest.starts_with("=?")) {
        command.form = CommandForm::Test;
        rest.remove_prefix(2);
    } else if (rest.starts_with("?")) {
        command.form = CommandForm::Query;
        rest.remove_prefix(1);
    } else if (rest.starts_with("=")) {
        command.form = CommandForm::Set;
        rest.remove_prefix(1);
        std::size_t end = ArgumentsEnd(rest);
        command.arguments = std::string(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    rest = SkipBlanks(rest);
    if (rest.starts_with(";")) {
        rest.remove_prefix(1);
    } else if (!rest.empty()) {
        return Error{"unexpected text after " + command.name};
    }
    return command;
}

Result<AtCommand> TakeBasic(std::string_view& rest) {
    AtCommand command;
    std::size_t length = rest.front() == '&' ? 2 : 1;
    if (length > rest.size() || !std::isalpha(static_cast<unsigned char>(rest[length - 1]))) {
        return Error{"bad basic command"};
    }
    for (char c : rest.substr(0, length))
        command.name.push_back(Upper(c));
    rest.remove_prefix(length);
    if (command.name == "D") {  // dial: the rest of the line is its number
        command.arguments = std::string(rest);
        rest = {};
        return command;
    }
    if (command.name == "S") {
        std::size_t digits = 0;
        while (digits < rest.size() && IsDigit(rest[digits]))
            ++digits;
        command.name += std::string(rest.substr(0, digits));
        rest.remove_prefix(digits);
        if (rest.starts_with("?")) {
            command.form = CommandForm::Query;
            rest.remove_prefix(1);
            return command;
        }
        if (!rest.starts_with("=")) return Error{"bad S register command"};
        command.form = CommandForm::Set;
        rest.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits]))
        ++digits;
    command.arguments = std::string(rest.substr(0, digits));
    rest.remove_prefix(digits);
    if (rest.starts_with(";")) rest.remove_prefix(1);
    return command;
}

}  // namespace

std::string AtCommand::Text() const {
    std::string text = name;
    switch (form) {
        case CommandForm::Action:
            text += arguments;
            break;
        case CommandForm::Query:
            text += "?";
            break;
        case CommandForm::Set:
            text += "=" + arguments;
            break;
        case CommandForm::Test:
            text += "=?";
            break;
    }
    for (char& c : text)
        c = Upper(c);
    return text;
}

bool HasAtPrefix(std::string_view line) {
    line = SkipBlanks(line);
    return line.size() >= 2 && Upper(line[0]) == 'A' && Upper(line[1]) == 'T';
}

Result<std::vector<AtCommand>> SplitCommands(std::string_view line) {
    std::string_view rest = SkipBlanks(line);
    if (!HasAtPrefix(rest)) return Error{"no AT prefix"};
    rest.remove_prefix(2);
    std::vector<AtCommand> commands;
    while (!(rest = SkipBlanks(rest)).empty()) {
        Result<AtCommand> command =
            IsExtendedPrefix(rest.front()) ? TakeExtended(rest) : TakeBasic(rest);
        if (!command) return Error{command.error()};
        commands.push_back(std::move(*command));
    }
    return commands;
}

bool ParseNumber(std::string_view text, int low, int high, int& value) {
    if (text.empty() || text.size() > 6) return false;
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    if (number < low || number > high) return false;
    value = number;
    return true;
}

std::vector<std::string> SplitArguments(std::string_view arguments) {
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    auto finish = [&] {
        std::size_t begin = current.find_first_not_of(' ');
        std::size_t end = current.find_last_not_of(' ');
        std::string trimmed =
            begin == std::string::npos ? "" : current.substr(begin, end - begin + 1);
        if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"') {
            trimmed = trimmed.substr(1, trimmed.size() - 2);
        }
        parts.push_back(trimmed);
        current.clear();
    };
    for (char c : arguments) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            finish();
        } else {
            current.push_back(c);
        }
    }
    finish();
    return parts;
}

}  // namespace tolvo::modem_sim
