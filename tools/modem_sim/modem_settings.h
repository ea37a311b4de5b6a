// What one simulated modem is and how it misbehaves: identity, SIM, memories and faults.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvo::modem_sim {

enum class SimLock { None, PinRequired, PukRequired };

struct ModemSettings {
    std::string manufacturer = "Tolvo";
    std::string model = "TS-1 GSM Modem";
    std::string revision = "1.0.0";
    std::string imei = "356938035643809";
    std::string operatorName = "Tolvo Net";
    int rssi = 20;  // +CSQ: 0..31, 99 = unknown
    SimLock simLock = SimLock::None;
    std::string pinCode = "0000";
    std::string pukCode = "12345678";
    int smSize = 30;  // 0 = the modem has no such memory
    int meSize = 100;
    bool echo = true;  // after power-on and after ATZ
    int latencyMs = 0;
    std::string smsc = "+4917000000";

    // Faults. Those marked (*) start only after `faultsAfter` commands were answered normally.
    bool noAnswer = false;                   // (*) silent: no echo, no answer
    std::vector<std::string> errorCommands;  // (*) commands answered with ERROR, e.g. "+CMGL"
    int cmgsError = 0;                       // (*) +CMS ERROR n after each PDU; 0 = off
    int garbageBytes = 0;                    // (*) n garbage bytes instead of each answer
    int faultsAfter = 0;
    int hangUpAfter = 0;  // the pty closes after this many commands; 0 = never
    // Answer an AT+CMGL that finds nothing with +CMS ERROR: 321, as some modems do.
    bool emptyListError = false;
    // Fault: AT+CMGL lists this many more entries after the stored ones, each a header and a
    // line of `cmglFloodWidth` hex digits, whatever the memory holds; 0 = off.
    int cmglFlood = 0;
    int cmglFloodWidth = 8000;
};

// Sets one setting by its option name ("manufacturer", "sm-size", "no-answer", ...).
// error-command adds to the list; the caller clears it when a new layer starts.
Status ApplySetting(ModemSettings& settings, std::string_view key, std::string_view value);

// True for the settings that take no value on the command line (flags).
bool IsFlagSetting(std::string_view key);

// One line per setting for --help.
std::string DescribeSettings();

}  // namespace tolvo::modem_sim
