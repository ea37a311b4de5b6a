// The simulator's command line and its config file.
//
// Settings come in layers, each later one overriding the earlier ones:
//   built-in defaults < config file lines before the first section < command-line options
//   < the config file section [NAME] of one link.
// NAME is the link's key: its file name up to the first dot (/tmp/x/gsm1.tty -> "gsm1"), the
// same key that names the files of the inject folder.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "tools/modem_sim/modem_settings.h"

namespace tolvo::modem_sim {

using SettingLines = std::vector<std::pair<std::string, std::string>>;

struct ConfigFile {
    SettingLines global;
    std::vector<std::pair<std::string, SettingLines>> sections;  // in file order
};

struct LinkConfig {
    std::string path;  // as given on the command line
    std::string key;
    ModemSettings settings;
};

struct SimConfig {
    std::vector<LinkConfig> links;
    std::string logPath;       // empty = no log
    std::string commandsPath;  // empty = the commands received are not logged
    std::string injectDir;     // empty = no inject folder
    bool help = false;
    bool version = false;
};

// "gsm1" for "/tmp/x/gsm1.tty".
std::string LinkKey(std::string_view path);

// Lines "key = value", "[NAME]" section heads, blank lines and comments starting with '#'.
Result<ConfigFile> ParseConfigText(std::string_view text);

// args without the program name. Reads the --config file itself.
Result<SimConfig> ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace tolvo::modem_sim
