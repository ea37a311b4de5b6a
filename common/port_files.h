// The files of one port in the installation folder: settings and status, signal strength,
// modem identity, and the waits of the modem dialogue shared by all ports.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/xml_file.h"

namespace tolvo {

// Settings/Port<key>.xml, root `Settings`. Texts are trimmed.
struct PortSettings {
    bool exists = false;  // false when the file is missing: every field empty
    std::string comPort, status, baud, dataBits, stopBits, parity, ownNo, smsc, pin;
    std::string outMsgCnt;            // as written
    std::optional<long> outMsgCount;  // OutMsgCnt as a whole number, when it is one
    std::string msgValidity, longMsg, func, log, simph;
    // What a running engine does when its modem stops answering: "End" ends it as a failure;
    // anything else (the element is usually absent) waits for the modem to come back.
    std::string modemLost;
    // Delivery reports: "1" asks a status report of every part sent and keeps the message
    // references; anything else (the element is missing in older files) asks none.
    std::string dlvRpt;

    bool DeliveryReports() const { return dlvRpt == "1"; }
    // Seconds between two listings of the modem memory of a modem that announces new messages
    // (a listing finds what an announcement lost); absent: 60.
    std::string listEvery;
    // How often a send refused for a passing reason is tried again (`SendRetries`, as
    // written); see SendRetriesOf in the engine.
    std::string sendRetries;
};

std::string PortSettingsPath(const std::string& installFolder, std::string_view portKey);

// The engine's loader (`LoadComDetails`): element names compared upper-cased, unknown ones
// ignored, the later of two wins. The console reads with exact names.
Result<PortSettings> LoadComDetails(const std::string& path);
Result<PortSettings> LoadPortSettingsExact(const std::string& path);

// Sets `Status` of that port's settings file only; a file without `Status` keeps having none.
// Does nothing when the Settings folder does not exist. The engine matches the element name
// without regard to case, the console exactly. A status is display state written several times
// per cycle, so it is renamed into place without an fsync (the rename still replaces the file
// whole); the console's own settings changes go through UpdatePortSettings, which flushes.
Status UpdateStatus(const std::string& installFolder, std::string_view portKey,
                    std::string_view text, NameMatch match);

// Changes the texts of existing elements of a settings file (never adds one), under the lock.
Status UpdatePortSettings(const std::string& path,
                          const std::vector<std::pair<std::string, std::string>>& texts,
                          NameMatch match = NameMatch::Exact);

// Sets `DlvRpt` of a settings file to "1" or "0", under the lock; the element is added only
// when `on` and missing, so a file that never had it stays as it was while reports are off.
Status SetDeliveryReports(const std::string& path, bool on);

// SettingsFS/FS<port argument>.xml: every `FS` child set to `percent`. Nothing happens when the
// file does not exist.
Status UpdateFieldStrength(const std::string& installFolder, std::string_view portArgument,
                           long percent);
// The first `FS` of that file as a whole number; nothing when the file, the element or the
// number is missing.
std::optional<long> LoadFieldStrength(const std::string& installFolder,
                                      std::string_view portArgument);

struct ModemInfo {
    std::string name, model, revision, imei, network;  // MName, Model, Rev, IMEI, Net
};

// ModemInfo/M<ComPort>.xml: existing elements updated, or the file created with root `MInfo`
// and its five children. Fails when the ModemInfo folder is missing.
Status UpdateModemInfo(const std::string& installFolder, std::string_view comPort,
                       const ModemInfo& info);
Result<ModemInfo> LoadModemInfo(const std::string& installFolder, std::string_view comPort);

// ReadWriteTime.xml: `RD1` (the least time the modem dialogue gives a command to answer) and
// `RD2` (the SIM's wait after its PIN), in milliseconds. A missing file, element or number
// leaves 0. A value outside 0 to kMaxDialogueWaitMs (99999999999, -5) is set to the nearer
// end and named in `outOfRange`, so the engine can say so: no modem needs more than a minute,
// and a larger value would only hold the engine.
constexpr long kMaxDialogueWaitMs = 60000;
struct DialogueWaits {
    long rd1 = 0;
    long rd2 = 0;
    std::string outOfRange;  // "RD1 99999999999 ms set to 60000 ms", empty when all were sane
};
DialogueWaits LoadReadWriteTime(const std::string& installFolder);

}  // namespace tolvo
