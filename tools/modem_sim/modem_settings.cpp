#include "tools/modem_sim/modem_settings.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "common/text.h"

namespace tolvo::modem_sim {
namespace {

Result<int> ParseRange(std::string_view key, std::string_view value, long low, long high) {
    long number = 0;
    if (!ParseWholeNumber(value, number) || number < low || number > high) {
        return Error{std::string(key) + ": expected a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", got \"" + std::string(value) + "\""};
    }
    return static_cast<int>(number);
}

Result<bool> ParseSwitch(std::string_view key, std::string_view value) {
    for (std::string_view yes : {"on", "yes", "true", "1"}) {
        if (EqualsIgnoreCase(value, yes)) return true;
    }
    for (std::string_view no : {"off", "no", "false", "0"}) {
        if (EqualsIgnoreCase(value, no)) return false;
    }
    return Error{std::string(key) + ": expected on or off, got \"" + std::string(value) + "\""};
}

Result<SimLock> ParseSimLock(std::string_view value) {
    if (EqualsIgnoreCase(value, "none")) return SimLock::None;
    if (EqualsIgnoreCase(value, "required")) return SimLock::PinRequired;
    if (EqualsIgnoreCase(value, "puk")) return SimLock::PukRequired;
    return Error{"pin: expected none, required or puk, got \"" + std::string(value) + "\""};
}

Result<PinFormat> ParsePinFormat(std::string_view value) {
    if (EqualsIgnoreCase(value, "any")) return PinFormat::Any;
    if (EqualsIgnoreCase(value, "quoted")) return PinFormat::Quoted;
    return Error{"pin-format: expected any or quoted, got \"" + std::string(value) + "\""};
}

// "CMD MS": the command as error-command takes it, a blank, the delay in milliseconds.
Result<CommandDelay> ParseCommandDelay(std::string_view key, std::string_view value) {
    const std::string text = Trim(value);
    const std::size_t blank = text.find_last_of(' ');
    if (blank == std::string::npos) {
        return Error{std::string(key) + ": expected a command and milliseconds, got \"" +
                     std::string(value) + "\""};
    }
    std::string command = UpperCase(Trim(text.substr(0, blank)));
    if (command.starts_with("AT")) command.erase(0, 2);
    if (command.empty()) return Error{std::string(key) + ": empty command"};
    Result<int> ms = ParseRange(key, text.substr(blank + 1), 0, 600000);
    if (!ms) return Error{ms.error()};
    return CommandDelay{command, *ms};
}

// A printable text without line breaks: it ends up inside modem answers.
Status CheckText(std::string_view key, std::string_view value) {
    for (char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '"') {
            return Error{std::string(key) + ": control characters and quotes are not allowed"};
        }
    }
    return Ok();
}

// "0,0x20,65": whole numbers (decimal or 0x hex) from low to high, separated by commas.
Result<std::vector<int>> ParseList(std::string_view key, std::string_view value, long low,
                                   long high) {
    std::vector<int> numbers;
    const std::string text = Trim(value);
    if (text.empty()) return numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = Trim(text.substr(start, comma - start));
        long number = 0;
        const bool hex = item.size() > 2 && (item[1] == 'x' || item[1] == 'X') && item[0] == '0';
        bool ok = false;
        if (hex) {
            char* end = nullptr;
            number = std::strtol(item.c_str() + 2, &end, 16);
            ok = end != nullptr && *end == '\0';
        } else {
            ok = ParseWholeNumber(item, number);
        }
        if (!ok || number < low || number > high) {
            return Error{std::string(key) + ": expected whole numbers from " + std::to_string(low) +
                         " to " + std::to_string(high) + " separated by commas, got \"" +
                         std::string(value) + "\""};
        }
        numbers.push_back(static_cast<int>(number));
        start = comma + 1;
    }
    return numbers;
}

using Setter = std::function<Status(ModemSettings&, std::string_view key, std::string_view)>;

Setter TextSetter(std::string ModemSettings::*field) {
    return [field](ModemSettings& s, std::string_view key, std::string_view value) -> Status {
        Status checked = CheckText(key, value);
        if (!checked) return checked;
        s.*field = std::string(value);
        return Ok();
    };
}

Setter NumberSetter(int ModemSettings::*field, long low, long high) {
    return [=](ModemSettings& s, std::string_view key, std::string_view value) -> Status {
        Result<int> number = ParseRange(key, value, low, high);
        if (!number) return Error{number.error()};
        s.*field = *number;
        return Ok();
    };
}

Setter ListSetter(std::vector<int> ModemSettings::*field, long low, long high, bool nonEmpty) {
    return [=](ModemSettings& s, std::string_view key, std::string_view value) -> Status {
        Result<std::vector<int>> numbers = ParseList(key, value, low, high);
        if (!numbers) return Error{numbers.error()};
        if (nonEmpty && numbers->empty()) return Error{std::string(key) + ": empty list"};
        s.*field = *numbers;
        return Ok();
    };
}

Setter SwitchSetter(bool ModemSettings::*field) {
    return [field](ModemSettings& s, std::string_view key, std::string_view value) -> Status {
        Result<bool> on = ParseSwitch(key, value);
        if (!on) return Error{on.error()};
        s.*field = *on;
        return Ok();
    };
}

struct SettingEntry {
    const char* key;
    const char* argument;
    const char* help;
    bool flag;
    Setter set;
};

const std::vector<SettingEntry>& Entries() {
    static const std::vector<SettingEntry> entries = {
        {"manufacturer", "TEXT", "answer of AT+CGMI", false,
         TextSetter(&ModemSettings::manufacturer)},
        {"model", "TEXT", "answer of AT+CGMM", false, TextSetter(&ModemSettings::model)},
        {"revision", "TEXT", "answer of AT+CGMR", false, TextSetter(&ModemSettings::revision)},
        {"imei", "TEXT", "answer of AT+CGSN", false, TextSetter(&ModemSettings::imei)},
        {"operator", "TEXT", "operator name of AT+COPS?", false,
         TextSetter(&ModemSettings::operatorName)},
        {"rssi", "N", "signal of AT+CSQ (0..31, 99 unknown)", false,
         NumberSetter(&ModemSettings::rssi, 0, 99)},
        {"pin", "none|required|puk", "SIM lock at start", false,
         [](ModemSettings& s, std::string_view, std::string_view value) -> Status {
             Result<SimLock> lock = ParseSimLock(value);
             if (!lock) return Error{lock.error()};
             s.simLock = *lock;
             return Ok();
         }},
        {"pin-code", "TEXT", "the PIN AT+CPIN= accepts", false,
         TextSetter(&ModemSettings::pinCode)},
        {"puk-code", "TEXT", "the PUK AT+CPIN= accepts", false,
         TextSetter(&ModemSettings::pukCode)},
        {"pin-format", "any|quoted", "quoted: AT+CPIN= takes only quoted codes", false,
         [](ModemSettings& s, std::string_view, std::string_view value) -> Status {
             Result<PinFormat> format = ParsePinFormat(value);
             if (!format) return Error{format.error()};
             s.pinFormat = *format;
             return Ok();
         }},
        {"sm-size", "N", "slots of the SIM memory SM (0 = none)", false,
         NumberSetter(&ModemSettings::smSize, 0, 1000)},
        {"me-size", "N", "slots of the phone memory ME (0 = none)", false,
         NumberSetter(&ModemSettings::meSize, 0, 1000)},
        {"echo", "on|off", "command echo after power-on and ATZ", false,
         SwitchSetter(&ModemSettings::echo)},
        {"cmee", "0|1|2", "AT+CMEE after power-on and ATZ, as a modem whose profile keeps it",
         false, NumberSetter(&ModemSettings::cmee, 0, 2)},
        {"sim-busy-for", "MS",
         "the SIM is busy (+CME ERROR: 14) for MS milliseconds after the first command", false,
         NumberSetter(&ModemSettings::simBusyMs, 0, 3600000)},
        {"latency", "MS", "delay of every answer in milliseconds", false,
         NumberSetter(&ModemSettings::latencyMs, 0, 600000)},
        {"smsc", "NUMBER", "service centre of AT+CSCA? and of received messages", false,
         TextSetter(&ModemSettings::smsc)},
        {"delay-command", "'CMD MS'",
         "answer commands starting so MS milliseconds late, e.g. '+CPIN? 2000' (repeatable)", false,
         [](ModemSettings& s, std::string_view key, std::string_view value) -> Status {
             Result<CommandDelay> delay = ParseCommandDelay(key, value);
             if (!delay) return Error{delay.error()};
             s.commandDelays.push_back(*delay);
             return Ok();
         }},
        {"no-answer", "", "fault: the modem stays silent", true,
         SwitchSetter(&ModemSettings::noAnswer)},
        {"error-command", "CMD",
         "fault: answer ERROR to commands starting so, e.g. +CMGL (repeatable)", false,
         [](ModemSettings& s, std::string_view key, std::string_view value) -> Status {
             std::string command = UpperCase(Trim(value));
             if (command.starts_with("AT")) command.erase(0, 2);
             if (command.empty()) return Error{std::string(key) + ": empty command"};
             s.errorCommands.push_back(command);
             return Ok();
         }},
        {"cmgs-error", "N", "fault: +CMS ERROR N after each PDU of AT+CMGS", false,
         NumberSetter(&ModemSettings::cmgsError, 0, 555)},
        {"cmgs-error-count", "N", "cmgs-error refuses N PDUs, then none (0: every one)", false,
         NumberSetter(&ModemSettings::cmgsErrorCount, 0, 1000000)},
        {"cmgs-error-every", "N", "cmgs-error refuses only every Nth PDU (0: each)", false,
         NumberSetter(&ModemSettings::cmgsErrorEvery, 0, 1000000)},
        {"silent-after-pdu", "", "fault: a PDU of AT+CMGS is sent, but its result never comes",
         true, SwitchSetter(&ModemSettings::silentAfterPdu)},
        {"garbage", "N", "fault: N garbage bytes instead of each echo and answer", false,
         NumberSetter(&ModemSettings::garbageBytes, 0, 65536)},
        {"faults-after", "N", "the faults above start after N commands", false,
         NumberSetter(&ModemSettings::faultsAfter, 0, 1000000)},
        {"faults-for", "N", "the faults above last N commands, then stop (0: for good)", false,
         NumberSetter(&ModemSettings::faultsFor, 0, 1000000)},
        {"hangup-after", "N", "fault: the pty closes after N commands", false,
         NumberSetter(&ModemSettings::hangUpAfter, 0, 1000000)},
        {"empty-list-error", "", "answer an empty AT+CMGL with +CMS ERROR: 321", true,
         SwitchSetter(&ModemSettings::emptyListError)},
        {"cmgl-flood", "N", "fault: AT+CMGL lists N more entries than the memory holds", false,
         NumberSetter(&ModemSettings::cmglFlood, 0, 10000000)},
        {"cmgl-flood-width", "N", "hex digits of each PDU line of cmgl-flood (default 8000)", false,
         NumberSetter(&ModemSettings::cmglFloodWidth, 2, 1000000)},
        {"report-to", "memory|cds|off",
         "status reports of parts sent with TP-SRR: into the memory (+CDSI), as +CDS, or none",
         false,
         [](ModemSettings& s, std::string_view key, std::string_view value) -> Status {
             if (EqualsIgnoreCase(value, "memory")) {
                 s.reportRoute = ReportRoute::Memory;
             } else if (EqualsIgnoreCase(value, "cds")) {
                 s.reportRoute = ReportRoute::Indication;
             } else if (EqualsIgnoreCase(value, "off")) {
                 s.reportRoute = ReportRoute::Off;
             } else {
                 return Error{std::string(key) + ": expected memory, cds or off, got \"" +
                              std::string(value) + "\""};
             }
             return Ok();
         }},
        {"report-status", "ST,ST,...",
         "TP-ST of the status reports, part by part, repeating (0 delivered, 0x20.. temporary, "
         "0x40.. permanent)",
         false, ListSetter(&ModemSettings::reportStatuses, 0, 255, true)},
        {"report-delay", "MS,MS,...",
         "milliseconds from a part's acceptance to its status report, part by part, repeating",
         false, ListSetter(&ModemSettings::reportDelaysMs, 0, 3600000, true)},
        {"report-lose", "N,N,...", "parts (1, 2, ... counted per modem) whose report is lost",
         false, ListSetter(&ModemSettings::reportLose, 1, 1000000000, false)},
        {"cnmi-refused", "", "AT+CNMI is answered with ERROR", true,
         SwitchSetter(&ModemSettings::cnmiRefused)},
        {"drop-announcements", "", "fault: stored messages are never announced with +CMTI", true,
         SwitchSetter(&ModemSettings::dropAnnouncements)},
        {"reset-after", "N",
         "fault: the modem starts again after N commands, losing its settings (says RDY)", false,
         NumberSetter(&ModemSettings::resetAfter, 0, 1000000)},
    };
    return entries;
}

const SettingEntry* FindEntry(std::string_view key) {
    for (const SettingEntry& entry : Entries()) {
        if (key == entry.key) return &entry;
    }
    return nullptr;
}

}  // namespace

Status ApplySetting(ModemSettings& settings, std::string_view key, std::string_view value) {
    const SettingEntry* entry = FindEntry(key);
    if (entry == nullptr) return Error{"unknown setting \"" + std::string(key) + "\""};
    return entry->set(settings, key, value);
}

bool IsFlagSetting(std::string_view key) {
    const SettingEntry* entry = FindEntry(key);
    return entry != nullptr && entry->flag;
}

std::vector<std::string> SettingKeys() {
    std::vector<std::string> keys;
    for (const SettingEntry& entry : Entries())
        keys.emplace_back(entry.key);
    return keys;
}

std::string DescribeSettings() {
    std::string text;
    for (const SettingEntry& entry : Entries()) {
        std::string option = "  --" + std::string(entry.key) + " " + entry.argument;
        option.resize(std::max<std::size_t>(option.size() + 1, 32), ' ');
        text += option + entry.help + "\n";
    }
    return text;
}

}  // namespace tolvo::modem_sim
