#include "tools/modem_sim/sim_config.h"

#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "common/long_options.h"
#include "common/text.h"

namespace tolvo::modem_sim {
namespace {

std::string TrimSpace(std::string_view text) {
    std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

Result<std::string> ReadConfigFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error{"cannot read config file " + path};
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().size() > 1024 * 1024) return Error{"config file " + path + " is too large"};
    return text.str();
}

// A new layer replaces the error-command and delay-command lists of the layers below it.
Status ApplyLayer(ModemSettings& settings, const SettingLines& lines, const std::string& where) {
    bool errorsCleared = false;
    bool delaysCleared = false;
    for (const auto& [key, value] : lines) {
        if (key == "error-command" && !std::exchange(errorsCleared, true)) {
            settings.errorCommands.clear();
        }
        if (key == "delay-command" && !std::exchange(delaysCleared, true)) {
            settings.commandDelays.clear();
        }
        Status applied = ApplySetting(settings, key, value);
        if (!applied) return Error{where + ": " + applied.error()};
    }
    return Ok();
}

struct RawOptions {
    std::vector<std::string> links;
    std::string logPath;
    std::string commandsPath;
    std::string injectDir;
    std::string configPath;
    SettingLines settings;
    bool help = false;
    bool version = false;
};

std::vector<LongOption> OptionTable() {
    using Value = LongOption::Value;
    std::vector<LongOption> table = {HelpOption(),
                                     VersionOption(),
                                     {"link", Value::Required},
                                     {"log", Value::Required},
                                     {"commands", Value::Required},
                                     {"inject", Value::Required},
                                     {"config", Value::Required}};
    // A flag setting stands alone (--no-answer) or takes its value attached (--no-answer=off).
    for (const std::string& key : SettingKeys()) {
        table.push_back({key, IsFlagSetting(key) ? Value::Optional : Value::Required});
    }
    return table;
}

Result<RawOptions> ReadOptions(const std::vector<std::string>& args) {
    Result<ParsedOptions> parsed = ParseLongOptions(args, OptionTable());
    if (!parsed) return Error{parsed.error()};
    if (!parsed->operands.empty()) {
        return Error{"unexpected argument \"" + parsed->operands.front() + "\""};
    }
    RawOptions raw;
    for (GivenOption& option : parsed->options) {
        const std::string& name = option.name;
        std::string value = option.value.value_or("on");
        if (name == "help") {
            raw.help = true;
        } else if (name == "version") {
            raw.version = true;
        } else if (name == "link") {
            raw.links.push_back(std::move(value));
        } else if (name == "log") {
            raw.logPath = std::move(value);
        } else if (name == "commands") {
            raw.commandsPath = std::move(value);
        } else if (name == "inject") {
            raw.injectDir = std::move(value);
        } else if (name == "config") {
            raw.configPath = std::move(value);
        } else {
            raw.settings.emplace_back(name, std::move(value));
        }
    }
    return raw;
}

Status CheckLinks(const std::vector<LinkConfig>& links) {
    if (links.empty()) return Error{"at least one --link PATH is needed"};
    std::set<std::string> keys;
    for (const LinkConfig& link : links) {
        if (link.key.empty()) return Error{"link \"" + link.path + "\" has no file name"};
        if (!keys.insert(link.key).second) {
            return Error{"two links share the name \"" + link.key +
                         "\" (the file name up to its first dot must differ)"};
        }
    }
    return Ok();
}

}  // namespace

std::string LinkKey(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(name.substr(0, name.find('.')));
}

Result<ConfigFile> ParseConfigText(std::string_view text) {
    ConfigFile file;
    SettingLines* current = &file.global;
    int lineNumber = 0;
    std::istringstream lines{std::string(text)};
    for (std::string raw; std::getline(lines, raw);) {
        ++lineNumber;
        std::string line = TrimSpace(raw);
        std::string where = "line " + std::to_string(lineNumber);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3) return Error{where + ": bad section head"};
            file.sections.emplace_back(TrimSpace(line.substr(1, line.size() - 2)), SettingLines{});
            current = &file.sections.back().second;
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string::npos) return Error{where + ": expected key = value"};
        std::string key = TrimSpace(line.substr(0, equals));
        if (key == "link" || key == "log" || key == "commands" || key == "inject" ||
            key == "config") {
            return Error{where + ": " + key + " belongs on the command line"};
        }
        current->emplace_back(key, TrimSpace(line.substr(equals + 1)));
    }
    return file;
}

Result<SimConfig> ParseCommandLine(const std::vector<std::string>& args) {
    Result<RawOptions> raw = ReadOptions(args);
    if (!raw) return Error{raw.error()};
    SimConfig config;
    config.help = raw->help;
    config.version = raw->version;
    if (config.help || config.version) return config;
    config.logPath = raw->logPath;
    config.commandsPath = raw->commandsPath;
    config.injectDir = raw->injectDir;

    ConfigFile file;
    if (!raw->configPath.empty()) {
        Result<std::string> text = ReadConfigFile(raw->configPath);
        if (!text) return Error{text.error()};
        Result<ConfigFile> parsed = ParseConfigText(*text);
        if (!parsed) return Error{raw->configPath + ": " + parsed.error()};
        file = std::move(*parsed);
    }
    ModemSettings common;
    Status applied = ApplyLayer(common, file.global, raw->configPath);
    if (applied) applied = ApplyLayer(common, raw->settings, "command line");
    if (!applied) return Error{applied.error()};

    for (const std::string& path : raw->links) {
        config.links.push_back(LinkConfig{path, LinkKey(path), common});
    }
    Status linksOk = CheckLinks(config.links);
    if (!linksOk) return Error{linksOk.error()};
    for (const auto& [name, lines] : file.sections) {
        LinkConfig* target = nullptr;
        for (LinkConfig& link : config.links) {
            if (link.key == name) target = &link;
        }
        if (target == nullptr) {
            return Error{raw->configPath + ": section [" + name + "] names no --link"};
        }
        Status section = ApplyLayer(target->settings, lines, raw->configPath + " [" + name + "]");
        if (!section) return Error{section.error()};
    }
    return config;
}

std::string UsageText() {
    return "usage: modem_sim --link PATH [--link PATH ...] [--log FILE] [--commands FILE]\n"
           "                 [--inject DIR] [--config FILE] [SETTINGS]\n"
           "       modem_sim --help | --version\n"
           "Plays one GSM modem per link on a pseudo-terminal until SIGTERM, SIGINT or SIGHUP,\n"
           "then removes its links. Options may be abbreviated while unambiguous.\n"
           "  --help, -h                    this text\n"
           "  --version, -V                 the version\n"
           "  --link PATH                   symlink to create to a modem's pseudo-terminal\n"
           "  --log FILE                    JSON line for every PDU accepted by AT+CMGS\n"
           "  --commands FILE               JSON line for every command line received\n"
           "  --inject DIR                  NAME.*.pdu / NAME.*.txt files become received "
           "messages\n"
           "  --config FILE                 settings for all modems and [NAME] sections per "
           "link\n"
           "Settings (command line: for every modem; --key=value also works):\n" +
           DescribeSettings() +
           "\n"
           "Exit status: 0 stopped by a signal; 1 a link or the log could not be made; 2 a bad\n"
           "command line or config file.\n"
           "\n"
           "Files:\n"
           "  --config FILE   read: \"key = value\" lines for every modem, then [NAME] sections\n"
           "                  for the link whose file name up to its first dot is NAME\n"
           "  --inject DIR    read, then deleted: NAME.*.txt (sender on the first line, the text\n"
           "                  after it), NAME.*.pdu and NAME.*.raw become messages in the memory\n"
           "                  of modem NAME; a file that is no message is renamed FILE.rejected\n"
           "  --log FILE      written: one JSON line per PDU sent\n"
           "  --link PATH     created: a symbolic link to the modem's pseudo-terminal\n"
           "\n"
           "Environment: none is read (TOLVOSMS_HOME and TOLVOSMS_ALERTS are the gateway's).\n";
}

}  // namespace tolvo::modem_sim
