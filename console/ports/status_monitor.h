// What the console shows of running ports: the status list, the signal strength and the
// modem information, read from the files the engines write.
#pragma once

#include <string>
#include <vector>

#include "common/port_files.h"
#include "common/result.h"

namespace tolvo::console {

struct StatusRow {
    std::string port;    // trimmed ComPort
    std::string status;  // trimmed Status
};

// A status that says the port works while no engine of the port runs (by its lock): the last
// word of an engine that was killed or crashed. "Not Started..." and an empty status say
// nothing of the kind; nor does a port key outside COM1 to COM24.
bool EngineGone(const std::string& installFolder, const StatusRow& row);
// What the "Status" column shows for a port whose engine is gone.
std::string GoneStatusText(const std::string& lastStatus);

struct StatusList {
    std::vector<StatusRow> rows;
    std::vector<std::string> errors;  // one per settings file that could not be read
};

// `LoadStatus`: one row per Settings/*.xml in listing order, names compared upper-cased
// (COMPORT adds a row, STATUS fills the row just added). No Settings folder: no rows.
StatusList LoadStatus(const std::string& installFolder);

// `LoadFieldStrength`: the FS of SettingsFS/FSPort<key>.xml. No file: no value, and no error.
// An FS that is not a whole number is an error that names the file.
struct FieldStrength {
    bool found = false;
    long value = 0;
};
Result<FieldStrength> LoadFieldStrength(const std::string& installFolder,
                                        const std::string& portKey);

// `LoadModemInfo`: ModemInfo/M<key>.xml, names compared upper-cased. No file: no value.
struct ModemInfoFile {
    bool found = false;
    ModemInfo info;
};
Result<ModemInfoFile> LoadModemInfo(const std::string& installFolder, const std::string& portKey);

// The text of the "Modem Information" frame; the network line only when there is a network.
std::string ModemText(const ModemInfo& info);
// When the port has no modem information file.
std::string ModemNotStartedText(const std::string& portKey);

// The signal bar: the value it can show, its colour (red up to 33, amber to 66, green from
// 67) and, for values the engine stores but the bar cannot show, a word instead.
struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};
struct SignalBar {
    int value = 0;     // 0 to 100
    Rgb colour{};      //
    std::string text;  // empty: the bar shows its value; else "no signal" or "unknown"
};
SignalBar SignalBarFor(long strength);

}  // namespace tolvo::console
