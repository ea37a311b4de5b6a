#include "console/console_files.h"

#include <unistd.h>
#include <cerrno>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "common/port_files.h"
#include "common/text.h"
#include "common/xml_file.h"
#include "console/ports/run_control.h"

namespace tolvo::console {

namespace {

bool Skipped(const std::string& installFolder, int port, Sweep sweep) {
    return sweep == Sweep::StoppedPortsOnly && EngineRuns(installFolder, port);
}

// The port of a settings file by its ComPort; 0 when it names none of COM1 to COM24.
int PortOfSettingsFile(const std::string& path) {
    const Result<PortSettings> settings = LoadPortSettingsExact(path);
    if (!settings) return 0;
    return PortNumberOf(Trim(settings->comPort)).value_or(0);
}

}  // namespace

std::vector<std::string> DeletePortStartFlags(const std::string& installFolder, Sweep sweep) {
    std::vector<std::string> errors;
    for (int port = 1; port <= kLastPort; ++port) {
        if (Skipped(installFolder, port, sweep)) continue;
        if (!DeleteStartFlag(installFolder, "port" + PortKey(port))) {
            const int code = errno;
            errors.push_back("cannot delete " + StartFlagPathForPort(installFolder, port) + ": " +
                             SystemErrorText(code));
        }
    }
    return errors;
}

std::vector<std::string> ResetPortStatuses(const std::string& installFolder, Sweep sweep) {
    std::vector<std::string> errors;
    const std::string folder = ResolvePath(installFolder, "Settings");
    for (const std::string& name : ListXmlFiles(folder)) {
        const std::string path = folder + "/" + name;
        if (const int port = PortOfSettingsFile(path);
            port != 0 && Skipped(installFolder, port, sweep))
            continue;  // its engine runs and writes its own status
        const Status updated = UpdateXmlFile(
            path,
            [](pugi::xml_node root) {
                SetChildTexts(root, "Status", "Not Started", NameMatch::Exact);
            },
            Durability::Unflushed);
        if (!updated) errors.push_back(updated.error());
    }
    return errors;
}

std::vector<std::string> DeleteModemInfoFiles(const std::string& installFolder) {
    std::vector<std::string> errors;
    for (int port = 1; port <= kLastPort; ++port) {
        const std::string path = ResolvePath(installFolder, "ModemInfo/M" + PortKey(port) + ".xml");
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            const int code = errno;
            errors.push_back("cannot delete " + path + ": " + SystemErrorText(code));
        }
    }
    return errors;
}

Status CreateSettingsFolders(const std::string& installFolder) {
    return CreateFolders(installFolder, {"Settings", "SettingsFS", "ModemInfo"});
}

}  // namespace tolvo::console
