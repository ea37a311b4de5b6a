// Starting and stopping port engines: the console never talks to an engine, it starts the
// process, deletes the start flag file to stop it, and reads what the engine writes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvo::console {

// The highest port number the console handles; every sweep runs over ports 1 to kMaxPort.
constexpr int kMaxPort = 24;
// "Ru&n All" starts no more engines than this.
constexpr int kRunAllLimit = 8;

// The port number of a port key: "COM" and one or two digits ("COM07" gives 7). Empty for a
// number outside 1 to kMaxPort and for anything after the digits: the key names files
// ("ModemInfo/M" + key + ".xml"), so "COM1/../x" must not pass as port 1.
std::optional<int> PortNumberOf(std::string_view portKey);
// An error that names the key unless PortNumberOf accepts it.
Status CheckPortKey(std::string_view portKey);

// "portCOM" + n, the engine argument of port n; the routing engine's is kRoutingArgument.
std::string EngineArgument(int port);
inline constexpr std::string_view kRoutingArgument = "PORTCOM0";

// The engine executable tolvoGSM in the installation folder, found without regard to case;
// empty when there is none.
std::string EnginePath(const std::string& installFolder);

// Starts `<install>/tolvoGSM <argument>` without waiting for it.
Status StartEngine(const std::string& installFolder, std::string_view argument);

// True when the start flag of port n (1 to kMaxPort; 0 for the routing engine) exists.
bool PortFlagExists(const std::string& installFolder, int port);
// True while an engine of port n (0: the routing engine) holds its lock, whatever its flag
// says: a killed engine leaves its flag behind, and an engine asked to stop runs on until it
// sees its flag gone. When the lock cannot be asked, the flag decides, as it did before locks.
bool EngineRuns(const std::string& installFolder, int port);
bool AnyPortFlagLeft(const std::string& installFolder);

// Deletes a start flag file; fails with the reason when it is still there afterwards.
Status DeleteFlag(const std::string& installFolder, std::string_view argument);

// Deletes ModemInfo/M<port key>.xml when it exists; a key PortNumberOf refuses is an error.
Status DeleteModemInfo(const std::string& installFolder, std::string_view portKey);

// `CheckExeFile`: true when some process has an executable name containing "tolvoGSM",
// compared without regard to case; false when the process list cannot be read.
bool CheckExeFile();

// Waits `wait` while the window keeps painting and answering: an event loop, never a sleep.
void WaitWithEvents(std::chrono::milliseconds wait);

}  // namespace tolvo::console
