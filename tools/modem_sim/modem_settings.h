// What one simulated modem is and how it misbehaves: identity, SIM, memories and faults.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tolvo::modem_sim {

enum class SimLock { None, PinRequired, PukRequired };

// Where the status reports of messages sent with TP-SRR go: into the receive memory (listed
// by AT+CMGL, announced with +CDSI), as +CDS indications, or nowhere.
enum class ReportRoute { Off, Memory, Indication };

// How AT+CPIN= must give its codes: any form, or only as quoted strings (TS 27.007 <pin> is a
// string; strict modems refuse AT+CPIN=1234 and take AT+CPIN="1234").
enum class PinFormat { Any, Quoted };

// The answers to commands starting with `command` (as error-command matches) come `ms` later
// than the others: a SIM that takes seconds over AT+CPIN?, say.
struct CommandDelay {
    std::string command;
    int ms = 0;
    bool operator==(const CommandDelay&) const = default;
};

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
    PinFormat pinFormat = PinFormat::Any;
    int smSize = 30;  // 0 = the modem has no such memory
    int meSize = 100;
    bool echo = true;   // after power-on and after ATZ
    int cmee = 0;       // AT+CMEE after power-on and ATZ (a profile that keeps it)
    int simBusyMs = 0;  // the SIM answers "busy" for this long after the first command
    int latencyMs = 0;
    std::string smsc = "+4917000000";
    std::vector<CommandDelay> commandDelays;  // not a fault: from the first command on

    // Faults. Those marked (*) start only after `faultsAfter` commands were answered normally.
    bool noAnswer = false;                   // (*) silent: no echo, no answer
    std::vector<std::string> errorCommands;  // (*) commands answered with ERROR, e.g. "+CMGL"
    int cmgsError = 0;                       // (*) +CMS ERROR n after each PDU; 0 = off
    int cmgsErrorCount = 0;       // cmgs-error refuses this many PDUs, then none; 0 = every one
    int cmgsErrorEvery = 0;       // cmgs-error refuses only every Nth PDU received; 0 or 1 = each
    bool silentAfterPdu = false;  // (*) a PDU is sent, but no final result comes
    int garbageBytes = 0;         // (*) n garbage bytes instead of each answer
    int faultsAfter = 0;
    int faultsFor = 0;    // the faults (*) strike for this many commands only; 0 = for good
    int hangUpAfter = 0;  // the pty closes after this many commands; 0 = never
    // Answer an AT+CMGL that finds nothing with +CMS ERROR: 321, as some modems do.
    bool emptyListError = false;
    // Fault: AT+CMGL lists this many more entries after the stored ones, each a header and a
    // line of `cmglFloodWidth` hex digits, whatever the memory holds; 0 = off.
    int cmglFlood = 0;
    int cmglFloodWidth = 8000;

    // Status reports of the parts sent with TP-SRR, counted 1, 2, 3... per modem: the TP-ST
    // and the delay of part n are entry (n-1) mod size of their lists; parts named in
    // reportLose get none.
    ReportRoute reportRoute = ReportRoute::Memory;
    std::vector<int> reportStatuses{0};
    std::vector<int> reportDelaysMs{0};
    std::vector<int> reportLose;
    // AT+CNMI is refused: the modem announces nothing a client asks for.
    bool cnmiRefused = false;
    // Fault: stored messages are never announced (+CMTI), whatever AT+CNMI asked.
    bool dropAnnouncements = false;
    // Fault: the modem starts again after this many commands (as after AT+CFUN=1,1): it loses
    // its settings (announcements off, text mode, the profile's echo and error mode), keeps its
    // memories and says RDY; 0 = never.
    int resetAfter = 0;
};

// Sets one setting by its option name ("manufacturer", "sm-size", "no-answer", ...).
// error-command and delay-command add to their lists; the caller clears a list when a new
// layer sets it.
Status ApplySetting(ModemSettings& settings, std::string_view key, std::string_view value);

// True for the settings that take no value on the command line (flags).
bool IsFlagSetting(std::string_view key);

// Every setting's option name, in the order of --help.
std::vector<std::string> SettingKeys();

// One line per setting for --help.
std::string DescribeSettings();

}  // namespace tolvo::modem_sim
