// The console's sweeps over the files of every port in the installation folder: at start-up,
// at the first load of the main window and at Shutdown.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace tolvo::console {

// The highest port number the console handles; every sweep runs over ports 1 to 24.
constexpr int kLastPort = 24;

// Which ports a sweep touches. At start-up the console must not stop a gateway whose engines a
// service manager runs (or an earlier console left running on purpose): it clears only what
// engines that are gone left behind. Shutdown stops them all.
enum class Sweep {
    EveryPort,
    StoppedPortsOnly,  // ports whose engine holds no lock (common/engine_lock.h)
};

// Deletes StartportCOM1.sch to StartportCOM24.sch where they exist, so engines left from an
// earlier run stop; the routing engine's StartportCOM0.sch is not touched. The flags that
// could not be deleted, one error each.
std::vector<std::string> DeletePortStartFlags(const std::string& installFolder,
                                              Sweep sweep = Sweep::EveryPort);

// Sets every `Status` (exact name) of every Settings/*.xml to "Not Started" (with
// StoppedPortsOnly, of those whose ComPort's engine is not running). A missing Settings folder
// changes nothing. One error per file that could not be rewritten; the others are rewritten
// all the same.
std::vector<std::string> ResetPortStatuses(const std::string& installFolder,
                                           Sweep sweep = Sweep::EveryPort);

// Deletes ModemInfo/MCOM1.xml to MCOM24.xml where they exist.
std::vector<std::string> DeleteModemInfoFiles(const std::string& installFolder);

// Settings, SettingsFS and ModemInfo, each made only when missing.
Status CreateSettingsFolders(const std::string& installFolder);

}  // namespace tolvo::console
